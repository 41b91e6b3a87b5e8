#pragma once
// One path segment of an address built from outside text (a channel from a preferences file).
#include <string>
#include <string_view>

namespace updating {

// `text` with every byte but A-Z a-z 0-9 '-' '.' '_' '~' written as "%XX" (upper-case hex), so
// that it stays one segment: no '/', '?', '#', space or control byte passes. A segment made only
// of dots ("." or "..") has its dots encoded too, so that it is never a dot segment.
[[nodiscard]] std::string percentEncodeSegment(std::string_view text);

}  // namespace updating
