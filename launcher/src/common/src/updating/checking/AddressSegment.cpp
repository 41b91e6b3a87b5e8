/*
 * Encodes outside text as a single path segment, choosing the set of kept bytes by whether the
 * text consists of dots alone.
 */
#include "updating/checking/AddressSegment.h"

#include "net/PercentEncoding.h"

#include <algorithm>

namespace updating {

namespace {

bool isUnreservedButDot(unsigned char c) {
    return c != '.' && orvane::net::isUnreservedByte(c);
}

}  // namespace

std::string percentEncodeSegment(std::string_view text) {
    // all_of() is true for empty text, hence the first test. ".." becomes "%2E%2E", but "1.2"
    // keeps its dot.
    const bool onlyDots = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '.'; });
    return orvane::net::percentEncode(text, onlyDots ? isUnreservedButDot : orvane::net::isUnreservedByte);
}

}  // namespace updating
