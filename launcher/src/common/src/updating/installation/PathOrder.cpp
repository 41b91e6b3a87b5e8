/*
 * Computes a sorting permutation for paths by turning each one into a flat byte key and sorting
 * small entries that view those keys. pathOrder runs sortChunk over each index range, on several
 * threads when a ParallelChunks is given, then merges the sorted ranges and returns only the
 * original indices. The key texts live inside the call, so no entry may outlast it.
 */
#include "updating/installation/PathOrder.h"

#include "utils/support/ThreadAnnotations.h"

#include <algorithm>
#include <deque>
#include <cstdint>
#include <string>
#include <string_view>

namespace updating {

namespace {

using orvane::filesystem::path;

// Byte 0 ends a part and byte 1 starts an escape, so neither may stand for itself in a key.
bool needsEscape(char c) {
    return static_cast<unsigned char>(c) <= 1;
}

void appendPart(std::string& keys, const std::string& part) {
    if (std::none_of(part.begin(), part.end(), needsEscape)) {
        keys += part;
    } else {
        for (const char c : part) {
            if (needsEscape(c)) {
                keys += '\x01';
                keys += static_cast<char>(c + 1);
            } else {
                keys += c;
            }
        }
    }
    // The terminator is the lowest byte in a key, so "a" then "b" (61 00 62 00) sorts before "ab"
    // (61 62 00).
    keys += '\0';
}

// The first 8 bytes of a key, big-endian, zero-padded: ordered as the keys are, or equal.
std::uint64_t headOf(std::string_view key) {
    // "ab" gives 0x6162000000000000. Padding can make a short key tie with a longer one that goes
    // on with zeros, so equal heads still need the full comparison.
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i)
        head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return head;
}

struct Entry {
    std::uint64_t head = 0;
    std::size_t depth = 0;
    std::size_t index = 0;
    std::string_view key;
};

}  // namespace

std::vector<std::size_t> pathOrder(const std::vector<const path*>& paths, DepthOrder depth, ParallelChunks* parallel) {
    const auto byKey = [](const Entry& a, const Entry& b) {
        if (a.head != b.head) return a.head < b.head;
        return a.key < b.key;  // char_traits<char> compares bytes as unsigned char
    };
    const auto less = [depth, byKey](const Entry& a, const Entry& b) {
        if (depth == DepthOrder::Ignored || a.depth == b.depth) return byKey(a, b);
        return depth == DepthOrder::ShallowFirst ? a.depth < b.depth : a.depth > b.depth;
    };

    // Each chunk flattens its paths into a key text of its own and sorts its entries.
    std::vector<Entry> entries(paths.size());
    // Guards keyTexts and chunks, which all the chunks append to. entries needs no lock, as each
    // chunk writes only its own index range.
    util::Mutex mutex;
    std::deque<std::string> keyTexts;  // never moved once made: entries view them
    std::vector<std::pair<std::size_t, std::size_t>> chunks;
    const auto sortChunk = [&](std::size_t begin, std::size_t end) {
        std::string* keys;
        {
            util::MutexLock lock(mutex);
            keys = &keyTexts.emplace_back();
            chunks.emplace_back(begin, end);
        }
        // Offsets, not pointers, because the text may be reallocated while it grows past the
        // estimate.
        std::vector<std::size_t> ends;
        ends.reserve(end - begin);
        std::size_t estimate = 0;
        for (std::size_t i = begin; i < end; ++i)
            estimate += paths[i]->root.size() + 1 + paths[i]->components.size() * 8;
        keys->reserve(estimate);
        for (std::size_t i = begin; i < end; ++i) {
            appendPart(*keys, paths[i]->root);
            for (const std::string& component : paths[i]->components)
                appendPart(*keys, component);
            ends.push_back(keys->size());
        }
        // Views are taken once the text no longer grows.
        std::size_t from = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const std::string_view key(keys->data() + from, ends[i - begin] - from);
            entries[i] = Entry{headOf(key), paths[i]->components.size(), i, key};
            from = ends[i - begin];
        }
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                  entries.begin() + static_cast<std::ptrdiff_t>(end), less);
    };
    if (parallel)
        parallel->forEach(paths.size(), sortChunk);
    else if (!paths.empty())
        sortChunk(0, paths.size());

    // Sorted runs merged pairwise until one is left.
    std::sort(chunks.begin(), chunks.end());
    // Chunks register in whatever order they take the lock; sorting them puts neighbouring ranges
    // side by side, as inplace_merge needs. [0,4), [4,7), [7,10) become [0,7), [7,10) and then
    // [0,10).
    while (chunks.size() > 1) {
        std::vector<std::pair<std::size_t, std::size_t>> merged;
        for (std::size_t i = 0; i + 1 < chunks.size(); i += 2) {
            const auto at = [&](std::size_t offset) { return entries.begin() + static_cast<std::ptrdiff_t>(offset); };
            std::inplace_merge(at(chunks[i].first), at(chunks[i].second), at(chunks[i + 1].second), less);
            merged.emplace_back(chunks[i].first, chunks[i + 1].second);
        }
        if (chunks.size() % 2) merged.push_back(chunks.back());
        chunks = std::move(merged);
    }

    std::vector<std::size_t> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries)
        order.push_back(entry.index);
    return order;
}

}  // namespace updating
