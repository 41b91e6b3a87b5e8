#include "LogLines.h"

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "utils/logging/LogSystem.h"

namespace logtest {

std::optional<ParsedLine> parseLine(const std::string& line) {
    static const std::regex pattern(
        R"(^\[([A-Za-z]+): \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{9}: ([A-Za-z0-9+/]{11}=): ([^()]*)\((\d+)\)\] ([\s\S]*)$)");
    std::smatch m;
    if (!std::regex_match(line, m, pattern))
        return std::nullopt;
    return ParsedLine{m[1], m[2], m[3], static_cast<unsigned>(std::stoul(m[4])), m[5]};
}

std::vector<std::string> fileLines(const std::string& path, bool* complete) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    if (complete)
        *complete = text.empty() || text.back() == '\n';
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string>& captureLines() {
    static auto* lines = new std::vector<std::string>();
    lines->clear();
    logging::setSink([](std::string_view line) { lines->emplace_back(line); });
    return *lines;
}

} // namespace logtest
