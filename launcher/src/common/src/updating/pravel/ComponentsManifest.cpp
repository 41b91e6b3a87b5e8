/*
 * Turns manifest text into a map of releases in three passes: read the JSON, check the SHA-1
 * texts, lower their case. Problems from the read and the checks gather in one context, so a
 * single call reports all it found before it gives up.
 */
#include "updating/pravel/ComponentsManifest.h"

#include "updating/shared/ManifestErrors.h"
#include "updating/shared/Sha1Text.h"
#include "utils/reflection/Json.h"

namespace updating::pravel {

std::optional<remote::Releases> parseComponentsFromRawManifest(const std::string& text) {
    remote::registerTypes();
    reflection::json::ErrorContext context([] { return std::string("PravelComponentReleasesManifest"); });
    remote::Releases releases;
    if (reflection::json::readText(releases, text, context)) {
        // Without a SHA-1 text the release package could never be fetched.
        for (const auto& [name, release] : releases) {
            // The child context supplies the location, for example "[core].manifest.sha1" for the
            // release keyed "core".
            reflection::json::ErrorContext sha1(context, [&name = name] { return "[" + name + "].manifest.sha1"; });
            remote::checkSha1Text(release.manifest.sha1, sha1);
        }
    }
    if (context.hasErrors()) {
        reportManifestErrors(context, "Error parsing pravel manifest: ");
        return std::nullopt;
    }
    for (auto& [name, release] : releases)
        remote::lowerSha1Text(release.manifest.sha1);
    return releases;
}

}  // namespace updating::pravel
