// Input: one version text, or two split at the first newline. Parsing fails with Parse_error
// only; a parsed version's canonical text parses to an equal version of equal precedence and
// prints the same again; comparing two versions is antisymmetric.
#include "utils/semver/SemVersion.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using SemVersion::Parsed_version;

std::optional<Parsed_version> tryParse(const std::string& text) {
    try {
        return SemVersion::Semver200_parser().parse(text);
    } catch (const SemVersion::Parse_error&) {
        return std::nullopt;
    }
}

void checkRoundTrip(const std::string& text, const Parsed_version& version) {
    const std::string printed = SemVersion::toString(version);
    const std::optional<Parsed_version> again = tryParse(printed);
    if (!again || !(*again == version) || SemVersion::Semver200_comparator::compare(*again, version) != 0 ||
        SemVersion::toString(*again) != printed) {
        std::fprintf(stderr, "'%s' printed as '%s' does not parse back the same\n", text.c_str(), printed.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string first = input.substr(0, newline);
    const std::optional<Parsed_version> a = tryParse(first);
    if (a) checkRoundTrip(first, *a);
    if (newline == std::string::npos) return 0;
    const std::string second = input.substr(newline + 1);
    const std::optional<Parsed_version> b = tryParse(second);
    if (!b) return 0;
    checkRoundTrip(second, *b);
    using SemVersion::Semver200_comparator;
    if (!a) return 0;
    if (Semver200_comparator::compare(*a, *b) != -Semver200_comparator::compare(*b, *a) ||
        Semver200_comparator::compare(*a, *a) != 0)
        std::abort();
    return 0;
}
