#pragma once
// Outside text written into a request address: every byte outside a kept set becomes "%XX"
// (upper-case hex). The usual set is the URI unreserved one (A-Z a-z 0-9 - . _ ~); a caller
// that must not keep one of those (a segment of dots) passes a narrower set.
#include <string>
#include <string_view>

namespace orvane::net {

// True for the bytes an address may carry as they are.
using KeptByte = bool (*)(unsigned char byte);

// A-Z a-z 0-9 '-' '.' '_' '~'.
[[nodiscard]] bool isUnreservedByte(unsigned char byte);

// `text` with every byte that `kept` refuses written as "%XX". "" stays "".
[[nodiscard]] std::string percentEncode(std::string_view text, KeptByte kept = isUnreservedByte);

}  // namespace orvane::net
