/*
 * Checks and lowers SHA-1 texts by ASCII ranges alone, so the locale has no influence.
 */
#include "updating/shared/Sha1Text.h"

namespace updating::remote {

namespace {

// Plain ranges: std::isxdigit is a call per character, and these run once per planned file.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLowerHexLetter(char c) {
    return c >= 'a' && c <= 'f';
}

bool isUpperHexLetter(char c) {
    return c >= 'A' && c <= 'F';
}

}  // namespace

bool isSha1Text(std::string_view text) {
    // The length is tested first, so an empty text is refused instead of passing a loop that never
    // runs.
    if (text.size() != 40) return false;
    for (const char c : text)
        if (!isDigit(c) && !isLowerHexLetter(c) && !isUpperHexLetter(c)) return false;
    return true;
}

bool isLowerSha1Text(std::string_view text) {
    if (text.size() != 40) return false;
    for (const char c : text)
        if (!isDigit(c) && !isLowerHexLetter(c)) return false;
    return true;
}

void checkSha1Text(std::string_view text, reflection::json::ErrorContext& at) {
    // The problem is only recorded; control returns to the caller either way.
    if (!isSha1Text(text)) at.addError("Expected 40 hexadecimal digits");
}

void lowerSha1Text(std::string& text) {
    // Digits and other characters stay as they are: 'F' - 'A' + 'a' gives 'f'.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace updating::remote
