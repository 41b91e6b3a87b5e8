/*
 * Checks the recursive directory iterator against real directory trees built in temporary folders.
 * The main test compares its walk with an independent one made from readdir and lstat, so names
 * and order must both match. The others cover roots that yield nothing, copies that share one
 * position, and a subdirectory that cannot be opened.
 */
#include "filesystem/recursive_directory_iterator.h"

#include "fs_test_helpers.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>

namespace {

using namespace fstest;

const std::error_code cleared;

// Names of a directory in the order readdir gives them, "." and ".." left out.
std::vector<std::string> readdir_order(const std::string& native) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(native.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// The expected depth-first pre-order walk, entering real directories only.
void expected_walk(const std::string& native, const std::string& prefix, std::vector<std::string>& out) {
    // Comparing order works only while the tree stays unchanged between this walk and the
    // iterator's, since readdir promises no sorting.
    for (const std::string& name : readdir_order(native)) {
        std::string full = native + "/" + name;
        out.push_back(prefix + name);
        struct stat st {};
        // lstat reports a link itself, so link_to_dir is listed but not entered; stat would
        // descend and add must_not_appear.
        if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) expected_walk(full, prefix + name + "/", out);
    }
}

std::vector<std::string> walk(const fs::path& root, std::error_code& ec) {
    std::vector<std::string> seen;
    const std::size_t skip = root.components.size();
    // A failed step can leave the iterator on its entry instead of at the end, so the error code
    // must also stop the loop.
    for (fs::recursive_directory_iterator it(root, ec), end; it != end && !ec; ++it) {
        fs::path entry = *it;
        // Dropping the root's components makes walks from different roots comparable: with a root
        // of 3 components, the 5 of root/a/x become a/x.
        entry.components.erase(entry.components.begin(), entry.components.begin() + static_cast<std::ptrdiff_t>(skip));
        entry.root.clear();
        seen.push_back(entry.string());
        EXPECT_EQ(it->components.size(), entry.components.size() + skip);
    }
    return seen;
}

TEST(RecursiveDirectoryIterator, WalksDepthFirstWithoutFollowingLinks) {
    Folder outside;
    outside.write("must_not_appear", "x");
    Folder dir;
    dir.mkdir("a");
    dir.write("a/x", "x");
    dir.mkdir("a/empty");
    dir.mkdir("a/deep");
    dir.mkdir("a/deep/er");
    dir.write("a/deep/er/leaf", "x");
    dir.write("b", "x");
    dir.link(outside.path(), "link_to_dir");
    dir.link("nowhere", "dangling");
    ASSERT_EQ(::mkfifo(dir.native("a/fifo").c_str(), 0644), 0);

    std::vector<std::string> expected;
    expected_walk(dir.path(), "", expected);
    // Ten entries: a with x, empty, deep, deep/er, deep/er/leaf and fifo below it, then b and the
    // two links. This guards against an expected list cut short by a failed opendir.
    ASSERT_EQ(expected.size(), 10u);

    std::error_code ec = stale();
    EXPECT_EQ(walk(dir.at(), ec), expected);
    EXPECT_EQ(ec, cleared);

    // A root that is itself a link to a directory is opened through the link.
    Folder other;
    other.link(dir.path(), "root_link");
    EXPECT_EQ(walk(other.at("root_link"), ec), expected);
    EXPECT_EQ(ec, cleared);
}

TEST(RecursiveDirectoryIterator, RootsThatGiveNothing) {
    Folder dir;
    dir.mkdir("empty");
    dir.write("file", "x");
    struct Case {
        std::string name;
        std::error_code ec;
    };
    const Case cases[] = {{"empty", cleared}, {"file", errc(ENOTDIR)}, {"missing", errc(ENOENT)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec = stale();
        fs::recursive_directory_iterator it(dir.at(c.name), ec);
        EXPECT_TRUE(it.at_end());
        EXPECT_TRUE(it == fs::recursive_directory_iterator());
        EXPECT_EQ(ec, c.ec);
        EXPECT_EQ(it.directory(), dir.at(c.name));
        ++it;  // stays at the end
        EXPECT_TRUE(it.at_end());
    }
}

TEST(RecursiveDirectoryIterator, CopiesShareTheWalk) {
    Folder dir;
    dir.write("one", "x");
    dir.write("two", "x");
    std::error_code ec;
    fs::recursive_directory_iterator it(dir.at(), ec);
    fs::recursive_directory_iterator copy = it;
    fs::path first = *it;
    ++copy;
    // Advancing the copy moved the original too. With two files, the next increment through either
    // one uses up the walk for both.
    EXPECT_NE(*it, first);
    ++it;
    EXPECT_TRUE(it.at_end());
    EXPECT_TRUE(copy.at_end());
}

TEST(RecursiveDirectoryIterator, UnreadableSubdirectoryStopsOnItsEntry) {
    // Root ignores permission bits, so mode 0 would not block opening the directory.
    RUN_UNPRIVILEGED();
    Folder dir;
    dir.mkdir("locked");
    dir.write("locked/hidden", "x");
    ::chmod(dir.native("locked").c_str(), 0);

    std::error_code ec;
    fs::recursive_directory_iterator it(dir.at(), ec);
    ASSERT_FALSE(it.at_end());
    ASSERT_EQ(*it, dir.at("locked"));
    // Construction only lists the entry; the attempt to open it comes with this increment, which
    // reports EACCES and keeps the position.
    ++it;
    EXPECT_EQ(ec, errc(EACCES));
    ASSERT_FALSE(it.at_end());
    EXPECT_EQ(*it, dir.at("locked"));
    ::chmod(dir.native("locked").c_str(), 0755);
}

}  // namespace
