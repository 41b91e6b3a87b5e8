/*
 * Decides whether a text may serve as an https address by running a chain of checks, where the
 * first failure refuses it. The scheme and the bytes of the whole text come first, then
 * extractHost names the host, and the authority is cut out again here for what extractHost
 * tolerates: a second '@', unusual host characters and a port beyond the range.
 */
#include "net/HttpsAddress.h"

#include <algorithm>
#include <string>

#include "net/NetRequest.h"
#include "net/PercentEncoding.h"

namespace orvane::net {

namespace {

constexpr std::string_view kScheme = "https://";

bool isSpaceOrControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
}

bool isHostName(std::string_view host) {
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return isUnreservedByte(static_cast<unsigned char>(c)); });
}

bool isIpv6Text(std::string_view host) {
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    });
}

// The authority's port digits (extractHost checked that only digits follow the ':').
bool portInRange(std::string_view authority) {
    // The search for the port's ':' starts at the closing bracket, because an IPv6 address has
    // colons of its own: in "[::1]:8443" it finds the one before 8443.
    const size_t close = authority.rfind(']');
    const size_t colon = authority.find(':', close == std::string_view::npos ? 0 : close);
    if (colon == std::string_view::npos) return true;
    const std::string_view digits = authority.substr(colon + 1);
    // Leading zeros do not count towards the length: "00443" leaves three digits and passes. With
    // five digits left, text order equals numeric order, so "65536" fails. An empty or all-zero
    // port leaves no digits and passes.
    const size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    return digits.size() - first <= 5 && (digits.size() - first < 5 || digits.substr(first) <= "65535");
}

}  // namespace

bool isAcceptedHttpsAddress(std::string_view address) {
    if (!address.starts_with(kScheme) || std::any_of(address.begin(), address.end(), isSpaceOrControl)) return false;
    const std::string host = extractHost(address);
    if (host.empty()) return false;
    std::string_view authority = address.substr(kScheme.size());
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        if (authority.find('@', at + 1) != std::string_view::npos) return false;
        authority.remove_prefix(at + 1);
    }
    const bool bracketed = authority.starts_with('[');
    if (!(bracketed ? isIpv6Text(host) : isHostName(host))) return false;
    return portInRange(authority);
}

}  // namespace orvane::net
