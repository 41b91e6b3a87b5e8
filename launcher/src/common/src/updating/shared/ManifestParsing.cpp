/*
 * Reads a release package in three steps: map the JSON onto the model, check the result for
 * safety, lower its SHA-1 texts. Each step runs only when the one before it left no error, so the
 * checks never see a half-read package.
 */
#include "updating/shared/ManifestParsing.h"

#include "updating/shared/ManifestErrors.h"
#include "updating/shared/PackageSafety.h"
#include "utils/reflection/Json.h"

namespace updating::remote {

namespace {

void checkPart(ReleasePackage& package, reflection::json::ErrorContext& context) {
    checkPackageSafety(package, context);
    if (context.hasErrors()) return;
    for (auto& [name, entry] : package.files)
        for (auto& [kind, download] : entry.downloads)
            lowerSha1Text(download.sha1);
}

}  // namespace

template <class T>
std::optional<T> parseManifestPart(const std::string& text) {
    registerTypes();
    reflection::json::ErrorContext context([] { return std::string("parseManifestPart"); });
    T part;
    if (reflection::json::readText(part, text, context)) checkPart(part, context);
    // Errors of the read and of the checks land in the same context, so this one test covers both.
    if (context.hasErrors()) {
        reportManifestErrors(context, "Error parsing manifest: ");
        return std::nullopt;
    }
    return part;
}

// A further part type needs an instantiation here and a checkPart overload of its own.
template std::optional<ReleasePackage> parseManifestPart<ReleasePackage>(const std::string& text);

std::optional<ReleasePackage> parseReleasePackage(const std::string& text) {
    return parseManifestPart<ReleasePackage>(text);
}

}  // namespace updating::remote
