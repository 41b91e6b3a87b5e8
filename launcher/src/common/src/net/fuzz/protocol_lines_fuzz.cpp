// The input as the fields of a request (host, a header, a cookie; split at 0xff bytes). Either
// the request is refused before sending (getProtocolLineFault), or every header line and every
// cookie-file line it yields is one line: no CR, LF or NUL, and a cookie line has its seven
// tab-separated fields.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/CurlTransfer.h"
#include "net/NetRequest.h"

namespace {

bool breaksLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos;
}

std::vector<std::string> fields(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xff)
            out.emplace_back();
        else
            out.back().push_back(static_cast<char>(data[i]));
    }
    out.resize(std::max<std::size_t>(out.size(), 5));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> f = fields(data, size);
    orvane::net::NetRequest request(orvane::net::NetRequest::GET, "https://fuzz.test/", "");
    request.host = f[0];
    request.headers[f[1]] = f[2];
    request.cookies[f[3]] = f[4];

    // Header lines are filtered whether or not the request is refused.
    for (const std::string& line : request.getHeaderLines())
        if (breaksLine(line)) std::abort();

    const bool refused = !request.getProtocolLineFault().empty();
    const bool spoiled = breaksLine(f[0]) || breaksLine(f[1]) || breaksLine(f[2]) || breaksLine(f[3]) ||
                         breaksLine(f[4]) || f[3].find('\t') != std::string::npos ||
                         f[4].find('\t') != std::string::npos || f[0].find('\t') != std::string::npos;
    if (spoiled && !refused) std::abort();
    if (refused) return 0;

    const std::string lines = orvane::net::cookieLines(request);
    if (lines.find_first_of(std::string_view("\r\0", 2)) != std::string::npos) std::abort();
    const std::size_t count = lines.empty() ? 0 : std::count(lines.begin(), lines.end(), '\n') + 1;
    if (count != (f[3].empty() ? 0u : 1u)) std::abort();
    if (count == 1 && std::count(lines.begin(), lines.end(), '\t') != 6) std::abort();
    return 0;
}
