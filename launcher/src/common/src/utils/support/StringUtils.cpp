/*
 * Works on text one byte at a time, with two folding rules side by side. toLower and toUpper go
 * through foldAscii, which masks bytes from 0x80 up, while iequals and CaseInsensitiveLess go
 * through foldLower, which keeps such bytes distinct. Two texts can therefore match after toLower
 * and still be unequal to iequals.
 */
#include "utils/support/StringUtils.h"

#include <algorithm>
#include <cctype>

namespace util {

namespace {

int foldLower(char c) {
    // The cast must come first: tolower is undefined for negative values other than EOF, and a
    // signed char from 0x80 up is negative.
    return std::tolower(static_cast<unsigned char>(c));
}

template <class Fold>
std::string foldAscii(const std::string& text, Fold fold) {
    // Filled with '*' up front, so the bytes that the loop passes over are already masked.
    std::string out(text.size(), '*');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) out[i] = static_cast<char>(fold(byte));
    }
    return out;
}

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string toLower(const std::string& text) {
    return foldAscii(text, [](int c) { return std::tolower(c); });
}

std::string toUpper(const std::string& text) {
    return foldAscii(text, [](int c) { return std::toupper(c); });
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldLower(a[i]) != foldLower(b[i])) return false;
    }
    return true;
}

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = static_cast<signed char>(foldLower(a[i]));
        const int y = static_cast<signed char>(foldLower(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return prefix.size() <= text.size() && text.substr(0, prefix.size()) == prefix;
}

std::string trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::uint8_t> toBytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string fromBytes(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> splitQuoted(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    bool quoted = false;
    for (const char c : text) {
        if (c == ' ' && !quoted) {
            // A moved-from string holds an unspecified value, so the clear below is what makes the
            // next piece start empty.
            pieces.push_back(std::move(current));
            current.clear();
            continue;
        }
        if (c == '"') quoted = !quoted;
        current.push_back(c);
    }
    // Runs even when nothing follows the last blank, so "a b " ends in an empty piece; an unclosed
    // quote keeps the rest together.
    pieces.push_back(std::move(current));
    return pieces;
}

}  // namespace util
