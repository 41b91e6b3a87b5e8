#include "updating/installation/PathOrder.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace updating {

namespace {

using orvane::filesystem::path;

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
    keys += '\0';
}

// The first 8 bytes of a key, big-endian, zero-padded: ordered as the keys are, or equal.
std::uint64_t headOf(std::string_view key) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i)
        head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return head;
}

struct Entry {
    std::uint64_t head;
    std::size_t depth;
    std::size_t index;
    std::string_view key;
};

}  // namespace

std::vector<std::size_t> pathOrder(const std::vector<const path*>& paths, DepthOrder depth) {
    std::vector<std::size_t> ends;
    ends.reserve(paths.size());
    std::string keys;
    std::size_t estimate = 0;
    for (const path* p : paths)
        estimate += p->root.size() + 1 + p->components.size() * 8;
    keys.reserve(estimate);
    for (const path* p : paths) {
        appendPart(keys, p->root);
        for (const std::string& component : p->components)
            appendPart(keys, component);
        ends.push_back(keys.size());
    }

    // Views are taken once `keys` no longer grows.
    std::vector<Entry> entries;
    entries.reserve(paths.size());
    std::size_t begin = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string_view key(keys.data() + begin, ends[i] - begin);
        entries.push_back(Entry{headOf(key), paths[i]->components.size(), i, key});
        begin = ends[i];
    }
    const auto byKey = [](const Entry& a, const Entry& b) {
        if (a.head != b.head) return a.head < b.head;
        return a.key < b.key;  // char_traits<char> compares bytes as unsigned char
    };
    switch (depth) {
    case DepthOrder::Ignored:
        std::sort(entries.begin(), entries.end(), byKey);
        break;
    case DepthOrder::ShallowFirst:
        std::sort(entries.begin(), entries.end(),
                  [&](const Entry& a, const Entry& b) { return a.depth != b.depth ? a.depth < b.depth : byKey(a, b); });
        break;
    case DepthOrder::DeepFirst:
        std::sort(entries.begin(), entries.end(),
                  [&](const Entry& a, const Entry& b) { return a.depth != b.depth ? a.depth > b.depth : byKey(a, b); });
        break;
    }

    std::vector<std::size_t> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries)
        order.push_back(entry.index);
    return order;
}

}  // namespace updating
