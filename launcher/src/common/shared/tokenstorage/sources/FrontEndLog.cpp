/*
 * Installs four callbacks that forward only the message text; the file and line passed by the
 * backend are ignored. They capture nothing, so they stay valid for as long as the backend keeps
 * them.
 */
#include "FrontEndLog.h"

#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

#undef TUNDREL_LOG_FILE
// Undefined first so that an earlier definition cannot clash.
#define TUNDREL_LOG_FILE "SecureTokenStorage"

namespace io {

void logToFrontEnd(SecureTokenStorageBackend& backend) {
    backend.logCallback1 = [](const char*, std::size_t, const char* message) { LOGGING_LOG(Info) << message; };
    backend.logCallback2 = [](const char*, std::size_t, const char* message) {
        SENTRY_LOG(Warning, CardellServices) << message;
    };
    backend.logCallback3 = [](const char*, std::size_t, const char* message) {
        SENTRY_LOG(Error, CardellServices) << message;
    };
    backend.logCallback4 = [](const char*, std::size_t, const char* message) { SENTRY_REPORT(Error) << message; };
}

}  // namespace io
