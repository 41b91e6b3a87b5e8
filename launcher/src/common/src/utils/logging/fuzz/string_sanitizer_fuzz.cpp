// The string sanitizer never leaves a registered secret in its output (placeholders "...").
#include <cstdlib>

#include "SecretInput.h"
#include "utils/logging/StringSanitizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzinput::SecretInput input = fuzzinput::parseSecretInput(data, size);
    util::StringSanitizer sanitizer;  // a private table: the process-wide one would keep growing
    for (const std::string& secret : input.secrets)
        sanitizer.add(secret);
    const std::string out = sanitizer.sanitize(input.text);
    for (const std::string& secret : input.secrets)
        if (out.find(secret) != std::string::npos) std::abort();
    return 0;
}
