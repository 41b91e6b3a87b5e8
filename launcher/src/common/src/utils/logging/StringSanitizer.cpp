/*
 * Holds the secrets in one mutex-guarded table and passes text through the shared replacement
 * routines. That replacement expects priority order, so add inserts each entry at its sorted
 * position rather than sorting on use. The lock is held for the whole pass, so a concurrent add
 * cannot change the table midway.
 */
#include "utils/logging/StringSanitizer.h"

#include <algorithm>

#include "utils/support/NoDestructor.h"

namespace util {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (text.empty() || from.empty()) return;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Skips the inserted text; otherwise replacing "a" by "aa" would never end.
        pos += to.size();
        if (pos >= text.size()) break;
    }
}

std::weak_ptr<StringSanitizer> StringSanitizer::getInstance() {
    // Never destroyed: text logged past main is still sanitized.
    static util::NoDestructor<std::shared_ptr<StringSanitizer>> instance(std::make_shared<StringSanitizer>());
    return *instance;
}

void StringSanitizer::add(const std::string& secret, std::optional<std::string> placeholder) {
    util::MutexLock lock(mutex_);
    if (secret.empty()) return;
    std::string replacement = placeholder ? std::move(*placeholder) : std::string("...");
    // The order ties only on identical secrets, so an existing entry for this secret can only be
    // at the position found.
    auto at = std::lower_bound(table_.begin(), table_.end(), secret,
                               [](const SecretEntry& e, const std::string& s) { return secretPrecedes(e.secret, s); });
    if (at != table_.end() && at->secret == secret)
        at->placeholder = std::move(replacement);
    else
        table_.insert(at, SecretEntry{secret, std::move(replacement)});
}

std::string StringSanitizer::sanitize(const std::string& text) const {
    if (text.empty()) return {};
    util::MutexLock lock(mutex_);
    return replaceSecrets(text, table_);
}

void StringSanitizer::appendSanitized(std::string& out, std::string_view text) const {
    if (text.empty()) return;
    util::MutexLock lock(mutex_);
    // Text without a secret is appended directly, without building a temporary string.
    if (containsAnySecret(text, table_))
        out += replaceSecrets(text, table_);
    else
        out.append(text);
}

}  // namespace util
