/*
 * Checks what inspecting a component folder on disk records: folders, files with hash, flag and
 * size, and links by their text. The tests build real trees, inspect them and compare the result,
 * the error code and the log. The error code and `valid` are checked apart, because an inspection
 * can refuse a tree without any system error. The later tests pass in a Sha1Cacher or a cache file
 * to see which files are hashed again.
 */
#include "updating/installation/InstallationInspection.h"
#include "updating/installation/Sha1Cacher.h"

#include "TestTree.h"
#include "log_capture.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

namespace {

using installationtest::CountingHasher;
using installationtest::TestTree;
using orvane::filesystem::path;
using testsupport::LogCapture;
using updating::fromInspectedFolder;
using updating::fromInspectedFolderInternal;
using updating::ReleaseContents;

// Keeps the order of the set, so the expected lists below also test PathLess.
std::vector<std::string> namesOf(const std::set<path, updating::PathLess>& paths) {
    std::vector<std::string> names;
    for (const path& p : paths)
        names.push_back(p.portable_string());
    return names;
}

TEST(InstallationInspection, MissingFolderIsLoggedTwiceWithEnoent) {
    TestTree tree;
    LogCapture log;
    std::error_code ec;
    const ReleaseContents contents = fromInspectedFolder(tree / "missing", ec);
    EXPECT_EQ(ec, std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_FALSE(contents.valid);
    EXPECT_TRUE(contents.directories.empty() && contents.files.empty() && contents.links.empty());
    const std::string message = ec.message();
    // The log gives the path in a shortened form, so the expected text does not depend on where
    // the temporary tree lies.
    EXPECT_TRUE(log.contains("symlink_status failed with path /.../missing error: " + message));
    EXPECT_TRUE(log.contains("Failed to iterate over the /.../missing directory: " + message));
}

TEST(InstallationInspection, EmptyFolderHoldsOnlyItself) {
    TestTree tree;
    // Starts with an error set, so that the check below proves a successful inspection clears it.
    std::error_code ec = std::make_error_code(std::errc::io_error);
    const ReleaseContents contents = fromInspectedFolder(tree.root(), ec);
    EXPECT_FALSE(ec);
    EXPECT_TRUE(contents.valid);
    // The inspected folder is recorded under the empty relative path.
    EXPECT_EQ(namesOf(contents.directories), std::vector<std::string>{""});
    EXPECT_TRUE(contents.files.empty() && contents.links.empty() && contents.sources.empty());
}

TEST(InstallationInspection, RecordsFoldersFilesAndLinksWithoutFollowingLinks) {
    TestTree outside;
    outside.file("elsewhere/secret", "not part of the component");
    TestTree tree;
    tree.file("bin/tool", "tool", 0700);
    // Mode 0614 gives execute permission to the group but not to the owner, and the file is
    // expected as not executable.
    tree.file("bin/group-exec", "g", 0614);
    tree.file("lib/deep/a.so", std::string(100000, 'l'), 0644);
    tree.file("empty", "");
    tree.folder("share/empty-folder");
    tree.link("current", "lib");
    // Following this link would bring elsewhere/secret into the result and break the file count
    // below.
    tree.link("out", outside / "elsewhere");
    tree.link("bin/dangling", "../nothing");
    std::error_code ec;
    const ReleaseContents contents = fromInspectedFolder(tree.root(), ec);
    EXPECT_FALSE(ec);
    EXPECT_TRUE(contents.valid);
    // Shallower folders come first, so share precedes lib/deep.
    EXPECT_EQ(namesOf(contents.directories),
              (std::vector<std::string>{"", "bin", "lib", "share", "lib/deep", "share/empty-folder"}));
    ASSERT_EQ(contents.files.size(), 4u);
    for (const auto& [name, executable] : std::map<std::string, bool>{
             {"bin/tool", true}, {"bin/group-exec", false}, {"lib/deep/a.so", false}, {"empty", false}}) {
        SCOPED_TRACE(name);
        const updating::FileEntry& entry = contents.files.at(name);
        EXPECT_EQ(entry.sha1, tree.sha1sum(name));
        EXPECT_EQ(entry.executable, executable);
        EXPECT_EQ(entry.size, testsupport::TempDir::read(tree / name).size());
    }
    ASSERT_EQ(contents.links.size(), 3u);
    // Links are expected with the text they store, whether relative, absolute or leading nowhere.
    EXPECT_EQ(contents.links.at("current").string(), "lib");
    EXPECT_EQ(contents.links.at("out").string(), outside / "elsewhere");
    EXPECT_EQ(contents.links.at("bin/dangling").string(), "../nothing");
    EXPECT_TRUE(contents.sources.empty());
}

TEST(InstallationInspection, FifoStopsTheWalkWithoutBeingOpened) {
    TestTree tree;
    for (int i = 0; i < 20; ++i)
        tree.file("f" + std::to_string(i), std::to_string(i));
    // Opening a FIFO for reading normally blocks until a writer appears, so an attempt to hash it
    // would hang the test.
    tree.fifo("pipe");
    LogCapture log;
    std::error_code ec;
    const ReleaseContents contents = fromInspectedFolder(tree.root(), ec);
    EXPECT_FALSE(ec);
    EXPECT_FALSE(contents.valid);
    // The expected line ends in a backslash and the letter n, two characters rather than a line
    // break.
    EXPECT_TRUE(log.contains("/.../pipe is something we can't handle yet\\n"));
    EXPECT_FALSE(contents.files.count("pipe"));
    // Which files were recorded before the walk stopped is left open; those present must carry the
    // right hash.
    for (const auto& [name, entry] : contents.files)
        EXPECT_EQ(entry.sha1, tree.sha1sum(name.string()));
}

TEST(InstallationInspection, UnreadableFileIsKeptWithAnEmptyHash) {
    // Permission bits do not keep root from reading, so mode 0000 has an effect only for an
    // ordinary user.
    RUN_UNPRIVILEGED();
    TestTree tree;
    tree.file("readable", "r");
    tree.file("locked", "l", 0000);
    LogCapture log;
    std::error_code ec;
    const ReleaseContents contents = fromInspectedFolder(tree.root(), ec);
    EXPECT_FALSE(ec);
    // One unreadable file does not spoil the whole description: it stays listed, with an empty
    // hash in place of a real one.
    EXPECT_TRUE(contents.valid);
    EXPECT_EQ(contents.files.at("locked").sha1, "");
    EXPECT_EQ(contents.files.at("readable").sha1, tree.sha1sum("readable"));
    EXPECT_TRUE(log.contains("couldn't get file hash for /.../locked"));
}

TEST(InstallationInspection, FolderThatIsALinkIsNotWalkedThrough) {
    TestTree real;
    real.file("inside", "x");
    TestTree tree;
    tree.link("component", real.root());
    LogCapture log;
    std::error_code ec;
    const ReleaseContents contents = fromInspectedFolder(tree / "component", ec);
    // The refusal shows only in `valid` and the log, as no system call failed.
    EXPECT_FALSE(ec);
    EXPECT_FALSE(contents.valid);
    EXPECT_TRUE(contents.files.empty());
    EXPECT_TRUE(log.contains("/.../component is a symbolic link"));
}

TEST(InstallationInspection, LimitsStopARunawayTree) {
    TestTree tree;
    for (int i = 0; i < 10; ++i)
        tree.file("f" + std::to_string(i), "x");
    tree.folder("a/b/c/d");
    struct Case {
        updating::InspectionLimits limits;
        const char* line;
    };
    // The tree has 10 files and 4 folders, 14 entries, which is over the limit of 5. In the second
    // case a and a/b are within 2 levels and a/b/c is the first beyond them, so the log names c.
    const Case cases[] = {
        {{5, 64}, "more than 5 entries"},
        {{1000, 2}, "/.../c lies deeper than 2 folders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        // A new cacher for each case keeps one inspection from affecting the next.
        Sha1Cacher cacher;
        std::error_code ec;
        const ReleaseContents contents = fromInspectedFolderInternal(tree.root(), cacher, ec, c.limits);
        EXPECT_FALSE(ec);
        EXPECT_FALSE(contents.valid);
        EXPECT_TRUE(log.contains(c.line));
    }
}

TEST(InstallationInspection, UnchangedFilesComeFromTheCacheAndAChangedOneIsHashedAgain) {
    TestTree tree;
    // The remainder picks the folder, so file 3 is d3/f3 and file 4 is d4/f4, the two looked at
    // below.
    for (int i = 0; i < 300; ++i)
        tree.file("d" + std::to_string(i % 7) + "/f" + std::to_string(i), std::to_string(i));
    CountingHasher hasher;
    Sha1Cacher cacher(std::nullopt, hasher);
    std::error_code ec;
    const ReleaseContents first = fromInspectedFolderInternal(tree.root(), cacher, ec);
    ASSERT_TRUE(first.valid);
    EXPECT_EQ(first.files.size(), 300u);
    EXPECT_EQ(hasher.count(), 300);

    tree.file("d3/f3", "changed");
    tree.touchLater("d3/f3");
    const ReleaseContents second = fromInspectedFolderInternal(tree.root(), cacher, ec);
    ASSERT_TRUE(second.valid);
    // The hasher counts over both runs: 300 files the first time and one more for the changed
    // file.
    EXPECT_EQ(hasher.count(), 301) << "only the changed file is read again";
    EXPECT_EQ(second.files.at("d3/f3").sha1, tree.sha1sum("d3/f3"));
    EXPECT_EQ(second.files.at("d4/f4"), first.files.at("d4/f4"));
}

TEST(InstallationInspection, CacheFileFormWritesOneLinePerFile) {
    TestTree tree;
    tree.file("a", "1");
    tree.file("b/c", "2");
    // The cache lies in a tree of its own, so that writing it adds no file to the folder being
    // inspected.
    TestTree cacheDir;
    const path cache(cacheDir / "sha1.cache");
    std::error_code ec;
    const ReleaseContents contents = fromInspectedFolder(tree.root(), cache, ec);
    ASSERT_TRUE(contents.valid);
    const std::string text = testsupport::TempDir::read(cache.string());
    // The space after the hash shows that the hash field ends there; what follows on the line is
    // not checked.
    EXPECT_NE(text.find("a /#// " + tree.sha1sum("a") + " "), std::string::npos) << text;
    EXPECT_NE(text.find("b/c /#// " + tree.sha1sum("b/c") + " "), std::string::npos) << text;
    // The second inspection starts with the cache file in place and must give the same entries as
    // the first.
    EXPECT_EQ(fromInspectedFolder(tree.root(), cache, ec).files, contents.files);
}

}  // namespace
