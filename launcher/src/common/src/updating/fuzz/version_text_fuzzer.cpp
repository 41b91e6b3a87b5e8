// Arbitrary bytes as a version text: parseSemanticVersion never throws, and a version it gives,
// printed canonically, reads back as the same version.
#include "updating/shared/SemanticVersioning.h"
#include "utils/logging/LogSystem.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        logging::close();
        return true;
    }();
    (void)quiet;
    try {
        const auto version = parseSemanticVersion(std::string_view(reinterpret_cast<const char*>(data), size));
        if (!version) return 0;
        const auto again = parseSemanticVersion(SemVersion::toString(*version));
        if (!again || !(*again == *version)) std::abort();
    } catch (...) {
        std::abort();
    }
    return 0;
}
