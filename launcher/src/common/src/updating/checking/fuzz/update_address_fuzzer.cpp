// Arbitrary bytes as a channel and as an access query with a file address (split at the first
// NUL): the encoded segment holds only unreserved bytes and "%XX", is no dot segment and decodes
// back to the channel; the manifest address keeps the container as its start; the access query
// comes first in the file address's query and every non-empty piece of the old query follows.
#include "updating/checking/AddressSegment.h"
#include "updating/checking/ManifestDownload.h"
#include "utils/logging/LogSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void checkSegment(const std::string& channel) {
    const std::string encoded = updating::percentEncodeSegment(channel);
    if (encoded == "." || encoded == "..") std::abort();
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            if (i + 2 >= encoded.size()) std::abort();
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0) std::abort();
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                   c == '_' || c == '~') {
            decoded.push_back(c);
        } else {
            std::abort();
        }
    }
    if (decoded != channel) std::abort();
}

void checkAccessQuery(const std::string& query, const std::string& url) {
    UpdateEntry entry;
    entry.accessQuery = query;
    const std::string result = UpdateTools::appendAccessQuery(entry, url);
    if (query.empty() || query.front() == '?') {
        if (result != url) std::abort();
        return;
    }
    const std::string base = url.substr(0, url.find('?'));
    if (result.compare(0, base.size() + 1 + query.size(), base + "?" + query) != 0) std::abort();
    std::string rest = url.find('?') == std::string::npos ? std::string() : url.substr(url.find('?') + 1);
    std::string expected = base + "?" + query;
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find('&', start), rest.size());
        if (end > start) expected += "&" + rest.substr(start, end - start);
        start = end + 1;
    }
    if (result != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        logging::close();
        return true;
    }();
    (void)quiet;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string first = input.substr(0, split);
    const std::string second = split == std::string::npos ? std::string() : input.substr(split + 1);
    try {
        checkSegment(first);
        checkAccessQuery(first, second);
        const UpdateTools::ContainerKey key{"https://c.invalid/box", first};
        const std::string manifest = UpdateTools::getManifestUrl(key, "launcher", second);
        if (!second.empty() && manifest.rfind("https://c.invalid/box/v2/products/launcher/", 0) != 0) std::abort();
    } catch (...) {
        std::abort();
    }
    return 0;
}
