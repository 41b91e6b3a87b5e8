#pragma once
// Secrets of the service answers and requests (tokens, access queries) are registered where they
// arrive, with the log sanitizer and the crash-report disallow list, so that no log line,
// breadcrumb or event carries them.
#include <string>

namespace io::cardellservices::impl {

// Empty texts are ignored.
void registerSecret(const std::string& secret);

}  // namespace io::cardellservices::impl
