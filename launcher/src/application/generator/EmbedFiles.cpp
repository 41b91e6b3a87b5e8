/*
 * Moves text between files and strings in binary mode, so no byte is translated on the way, and
 * cuts or formats it for generators. The functions share no state.
 */
#include "application/generator/EmbedFiles.h"

#include <fstream>
#include <sstream>

namespace embed {

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // At the last field tab is npos, and npos - start exceeds what is left, so substr stops at
        // the line's end.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

bool forEachLine(const std::string& file, const std::function<void(int number, const std::string& line)>& each) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Empty lines are counted though not passed on, so the number still fits the file.
        ++number;
        if (!line.empty()) each(number, line);
    }
    return true;
}

std::optional<std::string> readWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file gives "", not nullopt: only a failed open does.
    text << in.rdbuf();
    return text.str();
}

bool writeWhole(const std::string& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out.flush());
}

std::string byteElements(const std::string& content) {
    std::ostringstream out;
    // The inner cast keeps bytes above 127 positive (0xC3 gives 195); the outer one prints a
    // number, not a character.
    for (std::size_t i = 0; i < content.size(); ++i)
        out << (i % 24 == 0 ? "\n    " : "") << static_cast<unsigned>(static_cast<unsigned char>(content[i])) << ",";
    return out.str();
}

}  // namespace embed
