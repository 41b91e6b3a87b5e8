// Reads arbitrary bytes as a discovery answer for every service and both environments. The walk
// must return without throwing, and an address it gives must be an accepted https address: no
// blank or control byte anywhere, and a host.
#include "cardellservices/Discovery.h"
#include "cardellservices/Service.h"

#include "net/HttpsAddress.h"
#include "net/NetRequest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (int service = 0; service <= 5; ++service) {
        const auto name = io::cardellservices::serviceName(static_cast<io::cardellservices::Service>(service));
        for (const char* environment : {"prod", "stage"}) {
            const auto address = io::cardellservices::impl::readDiscoveredServiceUri(body, name, environment);
            if (address && (!orvane::net::isAcceptedHttpsAddress(*address) || !address->starts_with("https://") ||
                            orvane::net::extractHost(*address).empty() ||
                            address->find_first_of(std::string("\0\r\n\t ", 5)) != std::string::npos)) {
                std::fprintf(stderr, "property broken: a non-https address was accepted\n");
                std::abort();
            }
        }
    }
    return 0;
}
