// Arbitrary bytes as a components releases manifest: the reader never crashes, every accepted
// release names its package by 40 lower-case hexadecimal digits, and accepted releases, written
// as JSON, read back to the same releases. The writer leaves an empty map out,
// so an empty manifest has no written form to read; and it replaces bytes that are not UTF-8 in
// its own way (two such keys may become one), so the round trip is asked of ASCII texts only.
#include "updating/pravel/ComponentsManifest.h"
#include "utils/logging/LogSystem.h"
#include "utils/reflection/Json.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        logging::close();  // drop the reports instead of keeping them in memory
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto releases = updating::pravel::parseComponentsFromRawManifest(text);
    if (!releases || releases->empty()) return 0;
    for (const auto& [name, release] : *releases) {
        if (release.manifest.sha1.size() != 40) std::abort();
        for (const char c : release.manifest.sha1)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
    }
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return 0;
    if (text.find("\\u") != std::string::npos) return 0;
    const std::string written = reflection::json::writeText(*releases);
    const auto again = updating::pravel::parseComponentsFromRawManifest(written);
    if (!again || reflection::json::writeText(*again) != written) std::abort();
    return 0;
}
