// Crash-report scrubbing never leaves a disallowed string (nor its doubled-backslash form).
#include <cstdlib>

#include "SecretInput.h"
#include "utils/sentry/Client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzinput::SecretInput input = fuzzinput::parseSecretInput(data, size);
    sentry::Client client("fuzz@1");  // a private list: nothing installed process-wide
    for (const std::string& secret : input.secrets)
        client.addToDisallowList(secret);
    const std::string out = client.scrub(input.text);
    for (const std::string& secret : client.disallowed())
        if (out.find(secret) != std::string::npos) std::abort();
    return 0;
}
