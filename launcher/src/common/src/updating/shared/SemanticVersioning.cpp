#include "updating/shared/SemanticVersioning.h"

#include "utils/sentry/BreadcrumbLog.h"

#include <exception>
#include <string>

std::optional<SemVersion::Version> parseSemanticVersion(std::string_view text) {
    if (text.empty()) {
        SENTRY_LOG(Error, Parsing) << "Unable to parse empty version string";
        return std::nullopt;
    }
    const std::string copy(text);
    // Any failure of the parser, not only Parse_error, is a refused text: a caller expects a
    // value or none.
    try {
        return SemVersion::Semver200_parser().parse(copy);
    } catch (const std::exception& e) {
        SENTRY_LOG(Error, Parsing) << "Unable to parse version string (" << copy << "): " << e.what();
    }
    return std::nullopt;
}
