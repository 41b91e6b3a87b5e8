#include "updating/pravel/ComponentsManifest.h"

#include "updating/shared/ManifestErrors.h"
#include "utils/reflection/Json.h"

namespace updating::pravel {

std::optional<remote::Releases> parseComponentsFromRawManifest(const std::string& text) {
    remote::registerTypes();
    reflection::json::ErrorContext context([] { return std::string("PravelComponentReleasesManifest"); });
    remote::Releases releases;
    if (!reflection::json::readText(releases, text, context)) {
        reportManifestErrors(context, "Error parsing pravel manifest: ");
        return std::nullopt;
    }
    return releases;
}

}  // namespace updating::pravel
