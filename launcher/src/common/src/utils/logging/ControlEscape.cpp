/*
 * Finds and rewrites control bytes, with one predicate behind both functions so that the check and
 * the rewriting cannot disagree.
 */
#include "utils/logging/ControlEscape.h"

#include "utils/support/Encoding.h"

#include <algorithm>

namespace logging {

namespace {

// The byte is unsigned, so 0xC3 from UTF-8 is 195 and not a negative number below 0x20. Record
// leaves DEL alone.
bool isEscaped(unsigned char c, ControlEscaping how) {
    if (how == ControlEscaping::Record) return c < 0x20 && c != '\t';
    return c < 0x20 || c == 0x7f;
}

}  // namespace

bool hasControlToEscape(std::string_view text, ControlEscaping how) {
    return std::any_of(text.begin(), text.end(),
                       [how](char c) { return isEscaped(static_cast<unsigned char>(c), how); });
}

std::string escapeControls(std::string_view text, ControlEscaping how) {
    const bool namedLineEnds = how == ControlEscaping::Record;
    std::string out;
    // A hex escape adds three bytes, so the spare room covers two.
    out.reserve(text.size() + 8);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!isEscaped(c, how)) {
            out += ch;
        } else if (namedLineEnds && c == '\n') {
            out += "\\n";
        } else if (namedLineEnds && c == '\r') {
            out += "\\r";
        } else {
            out += "\\x";
            out += util::toHex(&c, 1);
        }
    }
    return out;
}

}  // namespace logging
