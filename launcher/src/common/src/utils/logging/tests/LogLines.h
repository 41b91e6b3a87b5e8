#pragma once
// Helpers of the logging tests: the line header pattern, file lines.
#include <optional>
#include <string>
#include <vector>

namespace logtest {

struct ParsedLine {
    std::string level;
    std::string tag;
    std::string file;
    unsigned line = 0;
    std::string text;
};

// Splits "[Level: YYYY-MM-DD HH:MM:SS.nnnnnnnnn: <tag>: file(line)] text"; nullopt when the
// header does not have exactly that shape.
std::optional<ParsedLine> parseLine(const std::string& line);

// The lines of a file, without their "\n"; `complete` is false when the last line lacks one.
std::vector<std::string> fileLines(const std::string& path, bool* complete = nullptr);

}  // namespace logtest
