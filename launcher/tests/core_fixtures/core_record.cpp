#include "core_record.h"

#include <fstream>

namespace coretest {

namespace {

std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: out += text[i];
        }
    }
    return out;
}

} // namespace

std::vector<Event> readRecord(const std::string& file) {
    std::vector<Event> events;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        Event event;
        size_t start = 0;
        while (true) {
            size_t tab = line.find('\t', start);
            event.push_back(unescaped(line.substr(start, tab - start)));
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
        events.push_back(std::move(event));
    }
    return events;
}

std::vector<Event> eventsNamed(const std::vector<Event>& events, const std::string& name) {
    std::vector<Event> found;
    for (const Event& event : events) {
        if (!event.empty() && event[0] == name) {
            found.push_back(event);
        }
    }
    return found;
}

std::vector<std::string> eventNames(const std::vector<Event>& events) {
    std::vector<std::string> names;
    for (const Event& event : events) {
        names.push_back(event.empty() ? std::string() : event[0]);
    }
    return names;
}

} // namespace coretest
