/*
 * Replaces secrets in rounds: claimOccurrences marks what to replace in the current text, and
 * replaceSecrets rebuilds the text from those claims while tracking where placeholders now lie.
 * Those ranges feed the next round, which leaves alone what lies wholly inside one of them. The
 * loop ends when a round claims nothing, or gives up at a limit on rounds or size.
 */
#include "utils/logging/SecretReplacer.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace util {

namespace {

// Half-open byte range: end is one past the last byte, so end - begin is the length.
struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct Claim {
    Range range;
    std::size_t entry = 0;
};

// The range must fit in a single placeholder; one that spans two adjacent placeholders does not
// count and is claimed again.
bool insideOne(const std::vector<Range>& ranges, Range r) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const Range& p) { return p.begin <= r.begin && r.end <= p.end; });
}

// One round: each entry in turn claims its free occurrences; those wholly inside a placeholder
// of the previous round (`kept`) are left alone.
std::vector<Claim> claimOccurrences(std::string_view text, std::span<const SecretEntry> entries,
                                    const std::vector<Range>& kept) {
    std::vector<Claim> claims;
    std::vector<bool> taken(text.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& secret = entries[i].secret;
        if (secret.empty()) continue;
        for (std::size_t pos = text.find(secret); pos != std::string_view::npos; pos = text.find(secret, pos)) {
            const Range r{pos, pos + secret.size()};
            const bool free =
                std::none_of(taken.begin() + static_cast<std::ptrdiff_t>(r.begin),
                             taken.begin() + static_cast<std::ptrdiff_t>(r.end), [](bool t) { return t; });
            if (!free || insideOne(kept, r)) {
                // Moves on by one byte, not by the secret's length, because a free occurrence may
                // begin inside the rejected one.
                ++pos;
                continue;
            }
            std::fill(taken.begin() + static_cast<std::ptrdiff_t>(r.begin),
                      taken.begin() + static_cast<std::ptrdiff_t>(r.end), true);
            claims.push_back({r, i});
            pos = r.end;
        }
    }
    // Claims were gathered entry by entry, while the rebuild walks the text once from the front
    // and needs them by position. They never overlap, so begin alone settles the order.
    std::sort(claims.begin(), claims.end(),
              [](const Claim& a, const Claim& b) { return a.range.begin < b.range.begin; });
    return claims;
}

}  // namespace

bool containsAnySecret(std::string_view text, std::span<const SecretEntry> entries) {
    return std::any_of(entries.begin(), entries.end(), [&](const SecretEntry& e) {
        return !e.secret.empty() && text.find(e.secret) != std::string_view::npos;
    });
}

bool secretPrecedes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a.compare(b) > 0;  // char_traits<char> compares bytes unsigned
}

std::string replaceSecrets(std::string_view text, std::span<const SecretEntry> entries) {
    if (text.empty() || !containsAnySecret(text, entries)) return std::string(text);

    std::vector<std::optional<std::string>> placeholders(entries.size());
    auto placeholderOf = [&](std::size_t i) -> const std::string& {
        // Computed on first use and kept for later rounds. The recursion ends because each level
        // sees only the entries after i.
        if (!placeholders[i]) placeholders[i] = replaceSecrets(entries[i].placeholder, entries.subspan(i + 1));
        return *placeholders[i];
    };

    // Replacing a secret by a shorter placeholder shrinks the text, so well-chosen placeholders
    // settle in fewer rounds than the text has bytes.
    const std::size_t maxRounds = text.size() + 2;
    // Bounds growth when placeholders keep recreating secrets: a 10-byte text gets at most 12
    // rounds and 4136 bytes.
    const std::size_t maxSize = 4 * text.size() + 4096;
    std::string current(text);
    std::vector<Range> kept;  // placeholders in `current`
    for (std::size_t round = 0; round < maxRounds && current.size() <= maxSize; ++round) {
        const std::vector<Claim> claims = claimOccurrences(current, entries, kept);
        if (claims.empty()) return current;
        std::string next;
        std::vector<Range> nextKept;
        std::size_t at = 0;
        auto copyUpTo = [&](std::size_t end) {
            // Unclaimed text; what survives of earlier placeholders stays one.
            for (const Range& p : kept) {
                // Clips the placeholder to the copied stretch and shifts it to its place in
                // `next`. For "...xx" with placeholder [0,3) and a claim on [1,5), the part [0,1)
                // survives as a range of its own.
                const std::size_t b = std::max(p.begin, at), e = std::min(p.end, end);
                if (b < e) nextKept.push_back({next.size() + (b - at), next.size() + (e - at)});
            }
            next.append(current, at, end - at);
            at = end;
        };
        for (const Claim& c : claims) {
            copyUpTo(c.range.begin);
            const std::string& placeholder = placeholderOf(c.entry);
            nextKept.push_back({next.size(), next.size() + placeholder.size()});
            next += placeholder;
            at = c.range.end;
        }
        copyUpTo(current.size());
        current = std::move(next);
        kept = std::move(nextKept);
    }
    const std::string fallback = "...";
    // The fallback text could itself contain a registered secret, such as a single dot; then
    // nothing is returned.
    return containsAnySecret(fallback, entries) ? std::string() : fallback;
}

}  // namespace util
