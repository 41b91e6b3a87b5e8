/*
 * Sorts mapping errors into ignorable and counted ones, logging each as it goes; the closing event
 * comes last, after the breadcrumbs that explain it.
 */
#include "utils/sentry/JsonErrors.h"

#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

namespace sentry {

bool reportJsonErrors(reflection::json::ErrorContext& context, const std::string& typeName, int maxReported) {
    if (!context.hasErrors()) return true;
    bool failed = false;
    for (const auto& [path, message] : context.errors()) {
        if (message == "Unknown key") {
            SENTRY_LOG(Warning, Parsing) << typeName << ": " << path << ": " << message;
        } else if (maxReported > 0) {
            // With maxReported 2 and five counted errors, two leave breadcrumbs and three only log
            // lines. Unknown keys do not use up the allowance.
            --maxReported;
            failed = true;
            SENTRY_LOG(Error, Parsing) << typeName << ": " << path << ": " << message;
        } else {
            failed = true;
            LOGGING_LOG(Error) << typeName << ": " << path << ": " << message;
        }
    }
    if (!failed) return true;
    ReportLog(Level::Error, __FILE__, __LINE__).self() << "Failed json parsing";
    return false;
}

}  // namespace sentry
