/*
 * Shortens paths for log text by walking a table of prefixes, sorted so that the first match is
 * the deepest one, and putting the alias in place of the matched text. Without a match it keeps
 * only the last component. The mutex covers the table in both add and sanitize; the fallback text
 * needs no table and is built after the lock is released.
 */
#include "utils/logging/PathSanitizer.h"

#include "utils/support/NoDestructor.h"

namespace util {

using orvane::filesystem::path;

bool PathSanitizer::Order::operator()(const path& a, const path& b) const {
    // Puts /a/b ahead of /a, so the more specific alias wins.
    if (a.components.size() != b.components.size()) return a.components.size() > b.components.size();
    return a.compare(b) < 0;
}

PathSanitizer& PathSanitizer::getInstance() {
    static util::NoDestructor<PathSanitizer> instance;  // never destroyed: used past main
    return *instance;
}

void PathSanitizer::add(const path& prefix, const std::string& alias) {
    util::MutexLock lock(mutex_);
    table_[prefix] = alias;
}

std::string PathSanitizer::sanitize(const path& p) {
    if (p.empty()) return {};
    {
        util::MutexLock lock(mutex_);
        for (const auto& [prefix, alias] : table_) {
            if (prefix.components.size() > p.components.size()) continue;
            bool matches = true;
            // Whole components are compared, so a prefix component "u" does not match "user".
            for (std::size_t i = 0; i < prefix.components.size() && matches; ++i)
                matches = prefix.components[i] == p.components[i];
            if (!matches) continue;
            std::string text = p.string();
            const std::size_t n = std::min(prefix.string().size(), text.size());
            return text.replace(0, n, alias);
        }
    }
    // "/" + "..." + "/" + last component; the root-only path stays "/".
    path result = path::from_portable_string("/" + p.root);
    result /= path(std::string("..."));
    result /= path(p.components.empty() ? p.root : p.components.back());
    return result.string();
}

}  // namespace util
