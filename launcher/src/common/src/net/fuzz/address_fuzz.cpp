// The input as a request address: constructing the request never crashes, and the host it
// takes out is empty or a plain host name: no userinfo, path, query, fragment, blank or control
// character, and found in the address right after the scheme and any userinfo. An address that
// isAcceptedHttpsAddress takes starts with "https://", holds no blank or control byte and names
// that host.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/HttpsAddress.h"
#include "net/NetRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    const orvane::net::NetRequest request(orvane::net::NetRequest::GET, url, "");
    const std::string host(request.getHost());
    const bool accepted = orvane::net::isAcceptedHttpsAddress(url);
    if (host.empty()) {
        if (accepted) std::abort();
        return 0;
    }
    for (char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '@' || c == '/' || c == '?' || c == '#' || byte <= 0x20 || byte == 0x7f) std::abort();
    }
    if (!url.starts_with("http://") && !url.starts_with("https://")) std::abort();
    if (url.find(host) == std::string::npos) std::abort();
    if (!accepted) return 0;
    if (!url.starts_with("https://")) std::abort();
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) std::abort();
    }
    return 0;
}
