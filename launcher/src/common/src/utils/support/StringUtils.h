#pragma once
// Byte-wise text helpers. Folding uses the C library's tolower/toupper/isspace on single bytes, so
// in the C and UTF-8 locales only A-Z and a-z fold. Nothing here keeps state.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// Same length; bytes below 0x80 folded, every byte from 0x80 to 0xFF becomes '*'.
std::string toLower(const std::string& text);
std::string toUpper(const std::string& text);

// Same length and every byte pair equal after tolower.
bool iequals(std::string_view a, std::string_view b);

struct CaseInsensitiveEqual {
    bool operator()(std::string_view a, std::string_view b) const { return iequals(a, b); }
};

// Lexicographic order of the folded bytes taken as signed 8-bit values (bytes 0x80-0xFF sort
// before 0x00-0x7F); a proper prefix is less. Equivalence under it is exactly iequals.
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

bool startsWith(std::string_view text, std::string_view prefix);
// Without leading and trailing isspace bytes.
std::string trim(std::string_view text);

std::vector<std::uint8_t> toBytes(const std::string& text);
std::string fromBytes(const std::vector<std::uint8_t>& bytes);

// Splits at blanks (0x20) outside double quotes; quotes stay in their piece, empty pieces are
// kept ("" gives one empty piece, "a  b" gives "a", "", "b").
std::vector<std::string> splitQuoted(std::string_view text);

}  // namespace util
