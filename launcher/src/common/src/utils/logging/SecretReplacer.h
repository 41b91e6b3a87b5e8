#pragma once
// util::replaceSecrets: the one replacement of registered secrets by their placeholders, shared
// by the log sanitizer and the crash-report scrubber.
//
// Entries are given in priority order: longest secret first, among equally long secrets the
// byte-wise greater one first (secretPrecedes). Each entry in turn claims its occurrences in the
// text that overlap no earlier claim, left to right; a secret that contains a shorter one is
// therefore replaced whole, whatever order the two were registered in. Every claim becomes its
// entry's placeholder, itself passed through the entries after that one.
//
// Placeholders never reveal a secret together with the text around them: when the result holds
// an occurrence that is not wholly inside one placeholder (a secret that begins with the tail of
// its placeholder, "..xx" in "..xxxx" becoming "...xx"), the result is scanned again the same
// way until none is left. Only a placeholder chosen to contain a secret keeps it. When the
// rounds do not settle (placeholders longer than the secrets they keep recreating), the result
// is a bare "...".
#include <span>
#include <string>
#include <string_view>

namespace util {

struct SecretEntry {
    std::string secret;  // empty entries are skipped
    std::string placeholder;
};

// True when `a` goes before `b` in the priority order.
bool secretPrecedes(std::string_view a, std::string_view b);

// True when a non-empty secret of `entries` occurs in `text` (else replaceSecrets copies it as is).
bool containsAnySecret(std::string_view text, std::span<const SecretEntry> entries);

// A copy of `text` with the secrets of `entries` (in priority order) replaced.
std::string replaceSecrets(std::string_view text, std::span<const SecretEntry> entries);

}  // namespace util
