#pragma once
// updating::sortByPath: sorts many paths into orvane::filesystem::path::compare order (optionally
// grouped by depth first) without comparing path objects. Each path is flattened once into a key
// whose plain byte order is the path order:
//
//   root, then each component, each escaped (byte 0 -> 01 01, byte 1 -> 01 02) and ended by 00
//
// so a name that is a prefix of another sorts first, as in path::compare. The sort then works on
// an 8-byte head of the key held beside each entry and reads the rest of a key only on a tie.
#include "filesystem/path.h"
#include "updating/installation/ParallelChunks.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace updating {

enum class DepthOrder {
    Ignored,       // path order alone
    ShallowFirst,  // fewer components first, path order among equal counts
    DeepFirst,     // more components first, path order among equal counts
};

// The indices of `paths` in the order asked for; equal paths keep no particular order. With
// `parallel`, chunks of the paths are flattened and sorted on its threads, then merged.
[[nodiscard]] std::vector<std::size_t> pathOrder(const std::vector<const orvane::filesystem::path*>& paths,
                                                 DepthOrder depth = DepthOrder::Ignored,
                                                 ParallelChunks* parallel = nullptr);

// Sorts `items` by the path `pathOf(item)` returns (a reference into the item or beyond it).
template <class T, class PathOf>
void sortByPath(std::vector<T>& items, PathOf pathOf, DepthOrder depth = DepthOrder::Ignored,
                ParallelChunks* parallel = nullptr) {
    std::vector<const orvane::filesystem::path*> paths;
    paths.reserve(items.size());
    for (const T& item : items)
        paths.push_back(&pathOf(item));
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const std::size_t index : pathOrder(paths, depth, parallel))
        sorted.push_back(std::move(items[index]));
    items = std::move(sorted);
}

}  // namespace updating
