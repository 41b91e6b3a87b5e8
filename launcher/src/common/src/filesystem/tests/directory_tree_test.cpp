/*
 * Checks the tree operations built on a filesystem: removing one entry or a whole tree, creating a
 * chain of folders, and asking whether a path could be written. Each is called with a filesystem
 * and a path, returns a bool and reports through an error_code, which is often preset to a stale
 * value to show that success clears it. The tests set up a real tree, run the operation and probe
 * the result with lstat, so that links count as entries of their own. Failures come from
 * permission bits or from a faulty_filesystem.
 */
#include "filesystem/directory_tree.h"

#include "fs_test_helpers.h"
#include "faulty_filesystem.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

namespace {

using namespace fstest;

const std::error_code cleared;

class DirectoryTree : public ::testing::Test {
protected:
    fs::posix_filesystem fsys;
    Folder dir;
};

TEST_F(DirectoryTree, RemoveIfExists) {
    dir.link("nowhere", "dangling");
    dir.mkdir("full");
    dir.write("full/x", "x");
    dir.write("file", "x");
    struct Case {
        std::string name;
        bool result;
        std::error_code ec;
        bool gone;
    };
    // Absence counts as success, and "file/below" is absent too, since nothing can lie below a
    // regular file. The dangling link is an entry that has to go, and a folder that is not empty
    // is refused.
    const Case cases[] = {
        {"missing", true, cleared, true},        {"dangling", true, cleared, true},   {"file", true, cleared, true},
        {"full", false, errc(ENOTEMPTY), false}, {"file/below", true, cleared, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec = stale();
        EXPECT_EQ(fs::remove_if_exists(fsys, dir.at(c.name), ec), c.result);
        EXPECT_EQ(ec, c.ec);
        EXPECT_EQ(present(dir.native(c.name)), !c.gone);
    }
}

TEST_F(DirectoryTree, RemoveAllNeverFollowsLinks) {
    Folder outside;
    outside.write("keep", "keep");
    outside.mkdir("sub");
    outside.write("sub/keep", "keep");

    dir.mkdir("tree");
    dir.mkdir("tree/a");
    dir.mkdir("tree/a/b");
    dir.write("tree/a/b/file", "x");
    dir.write("tree/top", "x");
    dir.link(outside.path(), "tree/a/link_to_dir");
    dir.link(outside.native("keep"), "tree/link_to_file");
    dir.link("nowhere", "tree/dangling");
    // A fifo has to be removed without being opened: opening one for reading waits until a writer
    // appears.
    ASSERT_EQ(::mkfifo(dir.native("tree/a/fifo").c_str(), 0644), 0);

    std::error_code ec = stale();
    EXPECT_TRUE(fs::remove_all(fsys, dir.at("tree"), ec));
    EXPECT_EQ(ec, cleared);
    EXPECT_FALSE(present(dir.native("tree")));
    EXPECT_EQ(testsupport::TempDir::read(outside.native("keep")), "keep");
    EXPECT_EQ(testsupport::TempDir::read(outside.native("sub/keep")), "keep");

    // The root itself a link to a directory: only the link goes.
    dir.link(outside.path(), "root_link");
    EXPECT_TRUE(fs::remove_all(fsys, dir.at("root_link"), ec));
    EXPECT_FALSE(present(dir.native("root_link")));
    EXPECT_TRUE(present(outside.native("sub/keep")));

    ec = stale();
    EXPECT_TRUE(fs::remove_all(fsys, dir.at("missing"), ec));
    EXPECT_EQ(ec, cleared);
}

TEST_F(DirectoryTree, ANameHoldingNulIsRefusedNotTruncated) {
    // "tree/..\0" would reach the system as "tree/..", the folder above: remove_all would list
    // that folder, meet "tree" again and recurse without end.
    dir.mkdir("tree");
    dir.write("tree/keep", "keep");
    fs::path p = dir.at("tree");
    // The explicit length 3 keeps the NUL; a plain string literal would end before it. The
    // component is appended directly, so no parsing of a path can change it.
    p.components.push_back(std::string("..\0", 3));
    for (auto* op : {&fs::remove_all, &fs::remove_if_exists, &fs::create_directories}) {
        std::error_code ec;
        EXPECT_FALSE(op(fsys, p, ec));
        EXPECT_EQ(ec, errc(EINVAL));
    }
    EXPECT_EQ(testsupport::TempDir::read(dir.native("tree/keep")), "keep");
}

// Removing a file needs write permission on its folder, not on the file. Mode 0555 still lets the
// folder be listed, so the failure comes at the removal of "stuck".
TEST_F(DirectoryTree, RemoveAllStopsAtTheFirstFailure) {
    RUN_UNPRIVILEGED();
    // A file in a read-only subdirectory cannot be removed.
    dir.mkdir("tree");
    dir.mkdir("tree/locked");
    dir.write("tree/locked/stuck", "x");
    ::chmod(dir.native("tree/locked").c_str(), 0555);

    std::error_code ec;
    EXPECT_FALSE(fs::remove_all(fsys, dir.at("tree"), ec));
    EXPECT_EQ(ec, errc(EACCES));
    EXPECT_TRUE(present(dir.native("tree/locked/stuck")));
    EXPECT_TRUE(present(dir.native("tree")));
    ::chmod(dir.native("tree/locked").c_str(), 0755);
}

TEST_F(DirectoryTree, RemoveAllKeepsWhatWasAlreadyRemoved) {
    // The same as above through an injected failure, so it also runs where privileges stay.
    dir.mkdir("tree");
    dir.mkdir("tree/sub");
    for (const char* name : {"tree/sub/a", "tree/sub/b", "tree/sub/c"})
        dir.write(name, "x");
    struct : faulty_filesystem {
        bool remove(const fs::path& p, std::error_code& ec) override {
            // removes counts the calls made so far, so the flag is set for the second one only. A
            // third call would succeed again, and carrying on after the failure would show in the
            // counts below.
            fail_remove = removes == 1;  // the second removal fails
            return faulty_filesystem::remove(p, ec);
        }
    } faulty;
    std::error_code ec;
    EXPECT_FALSE(fs::remove_all(faulty, dir.at("tree"), ec));
    EXPECT_EQ(ec, errc(EPERM));
    // The order of the listing decides which file goes first, so only the number left can be
    // checked.
    int left = 0;
    for (const char* name : {"tree/sub/a", "tree/sub/b", "tree/sub/c"})
        left += present(dir.native(name));
    EXPECT_EQ(left, 2);
    EXPECT_EQ(faulty.removes, 2);  // nothing more was tried after the failure
    EXPECT_TRUE(present(dir.native("tree/sub")));
}

TEST_F(DirectoryTree, CreateDirectories) {
    dir.mkdir("real");
    dir.link(dir.native("real"), "link");
    dir.write("f", "x");
    struct Case {
        fs::path target;
        bool result;
        std::error_code ec;
        std::vector<std::string> created, absent;
    };
    // "x/../y" is reduced by its text first, so "x" is never created. A link to a folder is
    // followed on the way, unlike in remove_all, and a regular file on the way gives ENOTDIR.
    const Case cases[] = {
        {dir.at("real"), true, cleared, {"real"}, {}},
        {dir.at("a/b/c"), true, cleared, {"a/b/c"}, {}},
        {dir.at("x/../y"), true, cleared, {"y"}, {"x"}},
        {dir.at("link/through"), true, cleared, {"real/through"}, {}},
        {dir.at("f/b"), false, errc(ENOTDIR), {}, {"f/b"}},
        {dir.at("f/b/c"), false, errc(ENOTDIR), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.string());
        std::error_code ec = stale();
        EXPECT_EQ(fs::create_directories(fsys, c.target, ec), c.result);
        EXPECT_EQ(ec, c.ec);
        for (const auto& name : c.created)
            EXPECT_EQ(fsys.status(dir.at(name), ec).type, fs::file_type::directory) << name;
        for (const auto& name : c.absent)
            EXPECT_FALSE(present(dir.native(name))) << name;
    }

    // A relative path lands below the working directory.
    std::error_code ec;
    // The working directory belongs to the whole process, so it is put back before the result is
    // checked; the EXPECT in between does not leave the test early.
    fs::path before = fsys.current_path(ec);
    ASSERT_TRUE(fsys.set_current_path(dir.at("real"), ec));
    EXPECT_TRUE(fs::create_directories(fsys, "r1/r2/./r3", ec));
    ASSERT_TRUE(fsys.set_current_path(before, ec));
    EXPECT_TRUE(present(dir.native("real/r1/r2/r3")));
}

// An entry that cannot be queried is not taken for a missing one: remove_if_exists and remove_all
// report EACCES here, where a missing path would have been a success.
TEST_F(DirectoryTree, AFailingStatusQueryStopsWithItsError) {
    RUN_UNPRIVILEGED();
    dir.mkdir("locked");
    dir.write("locked/file", "x");
    ::chmod(dir.native("locked").c_str(), 0);
    std::error_code ec;
    EXPECT_FALSE(fs::create_directories(fsys, dir.at("locked/x/y"), ec));
    EXPECT_EQ(ec, errc(EACCES));
    // Cleared between the calls so that each EACCES is known to come from its own operation.
    ec.clear();
    EXPECT_FALSE(fs::remove_if_exists(fsys, dir.at("locked/file"), ec));
    EXPECT_EQ(ec, errc(EACCES));
    ec.clear();
    EXPECT_FALSE(fs::remove_all(fsys, dir.at("locked/file"), ec));
    EXPECT_EQ(ec, errc(EACCES));
    ::chmod(dir.native("locked").c_str(), 0755);
    // Checked after the mode is restored, because lstat fails below a folder of mode 0 and
    // present() would call the file absent.
    EXPECT_TRUE(present(dir.native("locked/file")));
    EXPECT_FALSE(present(dir.native("locked/x")));
}

TEST_F(DirectoryTree, IsWritableOrCreatable) {
    dir.mkdir("open");
    std::error_code ec;
    // Neither "missing" nor "deeper" exists, so the answer rests on "open", the nearest folder
    // that does.
    EXPECT_TRUE(fs::is_writable_or_creatable(fsys, dir.at("open/missing/deeper"), ec));
    EXPECT_TRUE(fs::is_writable_or_creatable(fsys, dir.at("open"), ec));
}

TEST_F(DirectoryTree, IsWritableOrCreatableBelowReadOnly) {
    RUN_UNPRIVILEGED();
    dir.mkdir("ro");
    ::chmod(dir.native("ro").c_str(), 0555);
    std::error_code ec;
    // The same question below a folder of mode 0555: "missing" could not be created in it, so the
    // answer is no.
    EXPECT_FALSE(fs::is_writable_or_creatable(fsys, dir.at("ro/missing/deeper"), ec));
    ::chmod(dir.native("ro").c_str(), 0755);
}

}  // namespace
