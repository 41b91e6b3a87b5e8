/*
 * Turns the record file back into events and answers questions about them. readRecord() cuts each
 * line at its tabs and passes the pieces through unescaped(); eventsNamed() and eventNames() work
 * on its result, and waitForEvent() repeats the whole read and the name filter after a wake-up. No
 * state is kept between calls, so a file that has grown is seen by reading it again.
 */
#include "core_record.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace coretest {

namespace {

std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept. Otherwise it forms a pair
        // with the next character, so a\\tb becomes a, one backslash, t, b, with no tab in it.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<Event> readRecord(const std::string& file) {
    std::vector<Event> events;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        Event event;
        size_t start = 0;
        while (true) {
            size_t tab = line.find('\t', start);
            // Cut first and unescape afterwards, so that a tab inside an argument is not taken for
            // a separator. For the last field tab is npos, and substr() trims the huge count to
            // the rest of the line; an empty line gives one empty field.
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
        // An event without fields still gets an entry, so positions match those in events.
        names.push_back(event.empty() ? std::string() : event[0]);
    }
    return names;
}

bool waitForEvent(const std::string& file, const std::string& name, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const std::string folder = file.substr(0, file.rfind('/') == std::string::npos ? 0 : file.rfind('/'));
    // Armed before the first look, so no write between the two is missed.
    if (watch < 0 || ::inotify_add_watch(watch, folder.empty() ? "." : folder.c_str(),
                                         IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        if (watch >= 0) ::close(watch);
        return false;
    }
    bool found = false;
    for (;;) {
        found = !eventsNamed(readRecord(file), name).empty();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Checked after the look, so even a zero timeout reads the file once.
        if (found || left.count() <= 0) break;
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        // The notifications' content does not matter; they are emptied so that the next poll()
        // sleeps until a new change.
        char events[4096];
        while (::read(watch, events, sizeof events) > 0) {
        }
    }
    ::close(watch);
    if (!found)
        std::fprintf(stderr, "core record: waited %lld ms for the event \"%s\" in %s; it did not come\n",
                     static_cast<long long>(timeout.count()), name.c_str(), file.c_str());
    return found;
}

}  // namespace coretest
