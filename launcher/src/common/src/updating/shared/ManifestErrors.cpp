/*
 * Writes out the errors a manifest reader has gathered; the prefix tells which kind of manifest
 * they came from.
 */
#include "updating/shared/ManifestErrors.h"

#include "utils/sentry/ReportLog.h"

namespace updating {

void reportManifestErrors(const reflection::json::ErrorContext& context, std::string_view prefix) {
    for (const auto& [location, message] : context.errors())
        SENTRY_REPORT(Error) << std::string(prefix) << location << ": " << message;
}

}  // namespace updating
