/*
 * Compares pathOrder with a plain sort that uses path::compare, for each of the three depth
 * orders. Paths are built from a root and components directly, so names can hold bytes that are
 * awkward in a written path. The indexes that pathOrder returns are turned back into paths, and
 * both results are compared as lists of text. Hand-picked names come first, then random trees
 * sorted with and without ParallelChunks, and last sortByPath, which reorders whole items.
 */
#include "updating/installation/PathOrder.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using orvane::filesystem::path;
using updating::DepthOrder;
using updating::pathOrder;

// Fills in the fields directly, so no parsing of separators comes between the test and the
// components it wants.
path make(std::string root, std::vector<std::string> components) {
    path p;
    p.root = std::move(root);
    p.components = std::move(components);
    return p;
}

// What pathOrder must give: a plain sort with path::compare.
std::vector<path> reference(std::vector<path> paths, DepthOrder depth) {
    // Depth decides first unless it is ignored. Paths with equally many components fall back to
    // compare, so all three orders agree within one depth.
    std::sort(paths.begin(), paths.end(), [depth](const path& a, const path& b) {
        if (depth != DepthOrder::Ignored && a.components.size() != b.components.size())
            return depth == DepthOrder::ShallowFirst ? a.components.size() < b.components.size()
                                                     : a.components.size() > b.components.size();
        return a.compare(b) < 0;
    });
    return paths;
}

// pathOrder takes pointers and gives back positions in that list, so the input must stay in place
// until the copies are made. The at() call throws if a returned index is out of range.
std::vector<path> sorted(const std::vector<path>& paths, DepthOrder depth,
                         updating::ParallelChunks* parallel = nullptr) {
    std::vector<const path*> pointers;
    for (const path& p : paths)
        pointers.push_back(&p);
    std::vector<path> out;
    for (const std::size_t index : pathOrder(pointers, depth, parallel))
        out.push_back(paths.at(index));
    return out;
}

// The root stands in brackets to keep it apart from the components: root "/" with "a" gives
// "[/]/a", while no root gives "[]/a".
std::vector<std::string> texts(const std::vector<path>& paths) {
    std::vector<std::string> out;
    for (const path& p : paths) {
        std::string text = "[" + p.root + "]";
        for (const std::string& component : p.components)
            text += "/" + component;
        out.push_back(text);
    }
    return out;
}

// Strings with a zero byte are given with their length, because construction from a bare literal
// would stop at that byte and turn "a\0b" into "a".
TEST(PathOrder, NamesThatArePrefixesAndBytesAtTheEdgesSortAsPathCompare) {
    // Names chosen where a flat text order goes wrong: a prefix against a longer name, the
    // separator byte values 0 and 1 inside names, bytes above 127, eight-byte heads that tie.
    const std::vector<path> paths = {
        make("", {}),
        make("", {"a"}),
        make("", {"a", "z"}),
        make("", {"a-b"}),
        make("", {"ab"}),
        make("", {"a", "b", "c"}),
        make("", {std::string("a\0b", 3)}),
        make("", {std::string("a\0", 2)}),
        make("", {"a", std::string(1, '\0')}),
        make("", {std::string("a\x01", 2)}),
        make("", {"a\x02"}),
        make("", {"a\xff"}),
        make("", {"\xff"}),
        make("", {"abcdefgh"}),
        make("", {"abcdefghi"}),
        make("", {"abcdefgh", "i"}),
        make("", {"abcdefg", "hi"}),
        make("/", {}),
        make("/", {"a"}),
        make("C", {"a"}),
        make("/x", {}),
    };
    for (const DepthOrder depth : {DepthOrder::Ignored, DepthOrder::ShallowFirst, DepthOrder::DeepFirst}) {
        SCOPED_TRACE(static_cast<int>(depth));
        EXPECT_EQ(texts(sorted(paths, depth)), texts(reference(paths, depth)));
        // The same paths in reverse must give the same result, which shows that the order does not
        // come from the input's arrangement.
        std::vector<path> reversed(paths.rbegin(), paths.rend());
        EXPECT_EQ(texts(sorted(reversed, depth)), texts(reference(paths, depth)));
    }
}

TEST(PathOrder, RandomTreesSortAsPathCompare) {
    const std::vector<std::string> names = {"a", "b", "ab", "a-b", "abcdefgh", std::string("a\0", 2), "\x01", "\xfe"};
    // The fixed seed makes a failing round repeatable, and the trace below names that round.
    std::mt19937 random(7);
    // Chunks of a single path and up: every way of merging sorted runs.
    updating::ParallelChunks parallel(1 << 20, 1);
    for (int round = 0; round < 200; ++round) {
        std::vector<path> paths;
        // Gives 0 to 39 candidates, so empty and single-path lists occur as well. Each path gets 0
        // to 4 components, and about one in eight has a root.
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            path p;
            if (random() % 8 == 0) p.root = "/";
            const int depth = static_cast<int>(random() % 5);
            for (int d = 0; d < depth; ++d)
                p.components.push_back(names[random() % names.size()]);
            // Paths equal to an earlier one are dropped, which leaves one right order for each
            // list. The list can therefore be shorter than count.
            if (std::none_of(paths.begin(), paths.end(), [&](const path& q) { return q.compare(p) == 0; }))
                paths.push_back(p);
        }
        for (const DepthOrder depth : {DepthOrder::Ignored, DepthOrder::ShallowFirst, DepthOrder::DeepFirst}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " depth " << static_cast<int>(depth));
            ASSERT_EQ(texts(sorted(paths, depth)), texts(reference(paths, depth)));
            // One ParallelChunks serves all rounds, so reuse with changing list sizes is tested as
            // well.
            ASSERT_EQ(texts(sorted(paths, depth, &parallel)), texts(reference(paths, depth)));
        }
    }
}

TEST(PathOrder, SortByPathMovesTheItems) {
    // As flat text "a-b" would come before "a/z", since '-' is a lower byte than '/'. Compared by
    // component, "a" is a prefix of "a-b", so "a/z" goes first and the expected numbers are 4, 2,
    // 3, 1.
    std::vector<std::pair<path, int>> items = {{path("b"), 1}, {path("a/z"), 2}, {path("a-b"), 3}, {path("a"), 4}};
    updating::sortByPath(items, [](const auto& item) -> const path& { return item.first; });
    std::vector<int> order;
    for (const auto& item : items)
        order.push_back(item.second);
    EXPECT_EQ(order, (std::vector<int>{4, 2, 3, 1}));
    std::vector<std::pair<path, int>> none;
    updating::sortByPath(none, [](const auto& item) -> const path& { return item.first; });
    EXPECT_TRUE(none.empty());
}

}  // namespace
