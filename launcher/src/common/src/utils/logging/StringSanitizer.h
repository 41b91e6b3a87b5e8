#pragma once
// util::StringSanitizer: the process-wide table of secret texts and their placeholders, applied
// to every piece of text streamed into a log record.
//
// Replacement as util::replaceSecrets (SecretReplacer.h) does it: longest secret first, among
// equally long secrets the byte-wise greater one first; a secret that contains a shorter one is
// replaced whole, a placeholder is searched by the entries after its own, and no secret is left
// in the text outside a placeholder that was chosen to contain it.
//
// Calling pattern: take the weak reference, lock it, and use the text unchanged when it yields
// nothing (the instance itself is never destroyed, so that does not happen in practice):
//
//     if (auto s = util::StringSanitizer::getInstance().lock()) text = s->sanitize(text);
//
// Thread-safe: the instance's mutex guards the table for add and for one whole sanitize pass.
// Entries are never removed.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/logging/SecretReplacer.h"
#include "utils/support/ThreadAnnotations.h"

namespace util {

// Replaces every occurrence of `from` in `text` by `to`, left to right; the search goes on behind
// the inserted text. An empty text or an empty `from` changes nothing.
void replaceAll(std::string& text, const std::string& from, const std::string& to);

class StringSanitizer : public std::enable_shared_from_this<StringSanitizer> {
public:
    // Creates the instance on the first call; never destroyed, so never expired.
    static std::weak_ptr<StringSanitizer> getInstance();

    // Registers `secret` (ignored when empty) with `placeholder`, "..." when none is given.
    // Registering a secret again replaces its placeholder.
    void add(const std::string& secret, std::optional<std::string> placeholder = std::nullopt) EXCLUDES(mutex_);

    // A copy of `text` with every registered secret replaced. An empty text returns at once,
    // without taking the lock.
    std::string sanitize(const std::string& text) const EXCLUDES(mutex_);
    // Appends what sanitize(text) gives to `out`; a text without any secret is appended as it is.
    void appendSanitized(std::string& out, std::string_view text) const EXCLUDES(mutex_);

    StringSanitizer() = default;
    StringSanitizer(const StringSanitizer&) = delete;
    StringSanitizer& operator=(const StringSanitizer&) = delete;

private:
    mutable util::Mutex mutex_;
    std::vector<SecretEntry> table_ GUARDED_BY(mutex_);  // in priority order
};

}  // namespace util
