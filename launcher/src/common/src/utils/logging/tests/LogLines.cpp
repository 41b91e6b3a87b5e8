/*
 * Takes log files and log lines apart for the tests: fileLines cuts a file at its line ends, and
 * parseLine splits one such line into header fields and text.
 */
#include "LogLines.h"

#include <regex>

#include "temp_dir.h"

namespace logtest {

std::optional<ParsedLine> parseLine(const std::string& line) {
    // Eight hash bytes in base64 are eleven digits and one "=". The text part uses [\s\S] so that
    // it would match even a raw line end.
    static const std::regex pattern(
        R"(^\[([A-Za-z]+): \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{9}: ([A-Za-z0-9+/]{11}=): ([^()]*)\((\d+)\)\] ([\s\S]*)$)");
    std::smatch m;
    if (!std::regex_match(line, m, pattern)) return std::nullopt;
    return ParsedLine{m[1], m[2], m[3], static_cast<unsigned>(std::stoul(m[4])), m[5]};
}

std::vector<std::string> fileLines(const std::string& path, bool* complete) {
    const std::string text = testsupport::TempDir::read(path);
    // An empty file counts as complete, as it has no unfinished line.
    if (complete) *complete = text.empty() || text.back() == '\n';
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace logtest
