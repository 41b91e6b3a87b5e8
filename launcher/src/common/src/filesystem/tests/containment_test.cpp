/*
 * Checks the rules that keep a path inside a folder. relative_below and overlaps are given nothing
 * but two paths and decide by their components, while join_without_links also asks the filesystem
 * about the folders on the way, so its tests build a small tree with links. The tables pair inputs
 * with the exact result or error.
 */
#include "filesystem/containment.h"

#include "fs_test_helpers.h"
#include "filesystem/posix_filesystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace {

using namespace fstest;

TEST(Containment, RelativeBelowIsLexical) {
    struct Case {
        const char* folder;
        const char* file;
        std::optional<std::string> relative;  // its native text
    };
    const Case cases[] = {
        {"/a/b", "/a/b/c/d", "c/d"},
        {"/a/b", "/a/b/./c/../e", "e"},
        {"/a/b/", "/a/b/c", "c"},
        {"/a/./b", "/a/b/c", "c"},
        {"a/b", "a/b/c", "c"},
        {"/a/b", "/a/b", std::nullopt},       // the folder itself
        {"/a/b", "/a/bc/d", std::nullopt},    // a longer name, not a folder below
        {"/a/b", "/a/b/../c", std::nullopt},  // leaves the folder again
        {"/a/b", "/a", std::nullopt},
        {"/a/b", "a/b/c", std::nullopt},  // other root
        {"", "c", "c"},
        {"/", "/x/y", "x/y"},
    };
    for (const Case& c : cases) {
        const std::optional<fs::path> got = fs::relative_below(fs::path(c.folder), fs::path(c.file));
        ASSERT_EQ(got.has_value(), c.relative.has_value()) << c.folder << " " << c.file;
        if (got) {
            // A result with a root would be absolute and no longer relative to the folder.
            EXPECT_TRUE(got->root.empty()) << c.file;
            EXPECT_EQ(got->string(), *c.relative) << c.folder << " " << c.file;
        }
    }
}

TEST(Containment, OverlapsEitherWay) {
    struct Case {
        const char* a;
        const char* b;
        bool overlapping;
    };
    // "/t/./s/.." reduces to "/t" before the comparison. "/ts" only shares leading characters with
    // "/t", and "t" differs from "/t" by its root.
    const Case cases[] = {
        {"/t", "/t", true},   {"/t", "/t/s", true},    {"/t/s", "/t", true}, {"/t/./s/..", "/t", true},
        {"/t", "/ts", false}, {"/t/a", "/t/b", false}, {"t", "/t", false},   {"/", "/anything", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fs::overlaps(fs::path(c.a), fs::path(c.b)), c.overlapping) << c.a << " " << c.b;
}

class JoinWithoutLinks : public ::testing::Test {
protected:
    // Built anew for each test. The target of "base/l" is relative and resolves from "base", so it
    // stays inside; "base/m" leads out.
    void SetUp() override {
        // base/d/e, base/f (a file), base/l -> d, base/m -> <outside>
        for (const char* d : {"base", "base/d", "base/d/e", "outside"})
            dir.mkdir(d);
        std::ofstream(dir.native("base/f")) << "x";
        dir.link("d", "base/l");
        dir.link(dir.native("outside"), "base/m");
    }
    fs::posix_filesystem fsys;
    Folder dir;
};

// Only the components before the last are checked: "l", "m" and "f" are accepted as final names
// although they are links or a file. Folders that do not exist yet are no obstacle either.
TEST_F(JoinWithoutLinks, ARealFolderOnTheWayOrNoneYet) {
    for (const char* name : {"new", "d/e/new", "d/missing/deeper/new", "l", "m", "f"}) {
        std::error_code ec = stale();
        const fs::path joined = fs::join_without_links(fsys, dir.at("base"), fs::path(name), ec);
        EXPECT_FALSE(ec) << name << ": " << ec.message();
        EXPECT_EQ(joined, dir.at("base") / name) << name;
    }
}

TEST_F(JoinWithoutLinks, RefusesALinkOrAFileOnTheWayAndNamesThatLeave) {
    struct Case {
        const char* name;
        std::error_code error;
    };
    // Links are refused even when they stay inside, as "l" does. "d/../m/new" gives EINVAL and not
    // ELOOP: the ".." is refused as a name, before the link matters.
    const Case cases[] = {
        {"l/new", errc(ELOOP)},   {"m/new", errc(ELOOP)},        {"d/../m/new", errc(EINVAL)},
        {"f/new", errc(ENOTDIR)}, {"/etc/passwd", errc(EINVAL)}, {"../outside/x", errc(EINVAL)},
        {"", errc(EINVAL)},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        const fs::path joined = fs::join_without_links(fsys, dir.at("base"), fs::path(c.name), ec);
        EXPECT_EQ(ec, c.error) << c.name;
        EXPECT_TRUE(joined.empty()) << c.name;
    }
}

}  // namespace
