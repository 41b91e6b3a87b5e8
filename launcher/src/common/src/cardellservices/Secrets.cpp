/*
 * Hands a secret first to the log sanitizer, if that still exists, then to the crash-report
 * disallow list, which gets it either way.
 */
#include "cardellservices/Secrets.h"

#include "utils/logging/StringSanitizer.h"
#include "utils/sentry/Client.h"

namespace io::cardellservices::impl {

void registerSecret(const std::string& secret) {
    if (secret.empty()) return;
    if (auto sanitizer = util::StringSanitizer::getInstance().lock()) sanitizer->add(secret);
    (void)sentry::addToDisallowList(secret);
}

}  // namespace io::cardellservices::impl
