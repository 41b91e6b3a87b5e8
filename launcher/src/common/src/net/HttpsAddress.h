#pragma once
// The check of an address that a service answer hands over (a discovered service, a container,
// a release package, a file) before it becomes the base or the whole of a request.
//
//   "https://auth.test", "https://u:p@auth.test:8443/x?q#f", "https://[::1]/"   accepted
//   "http://auth.test", "HTTPS://auth.test", "https://", "https://:443/"      refused
//   any space, control byte (CR, LF, NUL, DEL, ...) anywhere                    refused
//   "https://a@b@c/", "https://%61uth/", "https://auth:99999/", "https://a;b/" refused
//
// The host is the one extractHost (NetRequest.h) names, which for every accepted address is the
// host libcurl connects to: "https://auth#x@other" and "https://auth?x@other" name "auth".
#include <string_view>

namespace orvane::net {

// Accepted: "https://", the whole address free of spaces and control bytes, at most one '@'
// before the path, a host of letters, digits, '-', '.', '_' and '~' (or a bracketed IPv6
// address of hexadecimal digits, ':' and '.'), and a port, when given, of at most 65535.
[[nodiscard]] bool isAcceptedHttpsAddress(std::string_view address);

}  // namespace orvane::net
