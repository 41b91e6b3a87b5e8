/*
 * Exercises copy_file and copy_file_checked: the source is copied to "<target>.tmp" beside the
 * target and renamed over it, so the target holds either its old or its complete new content. The
 * fixture supplies a source of 100000 bytes, an old target and a faulty_filesystem that fails
 * nothing until told to. The tests then break single steps, plant links or leftovers at the
 * temporary's name, or reject the copy through a check, and look at the target and the temporary
 * afterwards.
 */
#include "fs_test_helpers.h"
#include "faulty_filesystem.h"
#include "filesystem/checked_copy.h"

#include <gtest/gtest.h>

namespace {

using namespace fstest;

class CopyFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Large enough to need more than one block, which the failure after the first block relies
        // on.
        source = std::string(100000, 's');
        dir.write("source", source);
        dir.write("target", "old target");
    }
    void expect_target_untouched() {
        EXPECT_EQ(testsupport::TempDir::read(dir.native("target")), "old target");
        EXPECT_FALSE(present(dir.native("target.tmp")));
    }

    faulty_filesystem fsys;
    Folder dir;
    std::string source;
};

TEST_F(CopyFile, ReplacesTheTargetInOneRename) {
    // A second hard link to the target's inode. If the copy wrote into the existing file, the new
    // content would show up under "old" as well.
    ASSERT_EQ(::link(dir.native("target").c_str(), dir.native("old").c_str()), 0);
    // The source gets the opposite mode of the request, 0644 for an executable copy and 0755 for a
    // plain one, so the execute bits on the target can come only from the argument.
    for (bool executable : {true, false}) {
        SCOPED_TRACE(executable);
        ::chmod(dir.native("source").c_str(), executable ? 0644 : 0755);
        std::error_code ec = stale();
        ASSERT_TRUE(fsys.copy_file(dir.at("source"), dir.at("target"), executable, ec));
        EXPECT_EQ(ec, std::error_code());
        EXPECT_EQ(testsupport::TempDir::read(dir.native("target")), source);
        EXPECT_EQ(mode_of(dir.native("target")) & 0111, executable ? 0111u : 0u);
        EXPECT_FALSE(present(dir.native("target.tmp")));
    }
    // A new file was renamed into place: the old inode still holds the old content.
    EXPECT_EQ(testsupport::TempDir::read(dir.native("old")), "old target");

    std::error_code ec;
    // An empty source has no block to write, yet the target must still be created.
    dir.write("empty", "");
    ASSERT_TRUE(fsys.copy_file(dir.at("empty"), dir.at("new"), false, ec));
    EXPECT_TRUE(present(dir.native("new")));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("new")), "");
}

TEST_F(CopyFile, FailuresLeaveTheTargetAndNoTemporary) {
    struct Case {
        const char* what;
        void (*arrange)(faulty_filesystem&);
        std::error_code expected;
    };
    // With writes_before_failure at 1 the first block is written and the second gets ENOSPC, which
    // leaves a partly filled temporary to clean up; at 0 the temporary is still empty.
    const Case cases[] = {
        {"write fails after one block", [](faulty_filesystem& f) { f.writes_before_failure = 1; }, errc(ENOSPC)},
        {"first write fails", [](faulty_filesystem& f) { f.writes_before_failure = 0; }, errc(ENOSPC)},
        {"close fails", [](faulty_filesystem& f) { f.fail_close = true; }, errc(EIO)},
        {"rename fails", [](faulty_filesystem& f) { f.fail_rename = true; }, errc(EXDEV)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        faulty_filesystem faulty;
        c.arrange(faulty);
        std::error_code ec;
        EXPECT_FALSE(faulty.copy_file(dir.at("source"), dir.at("target"), true, ec));
        EXPECT_EQ(ec, c.expected);
        expect_target_untouched();
    }
}

TEST_F(CopyFile, RealFailuresOfTheSystem) {
    std::error_code ec;
    EXPECT_FALSE(fsys.copy_file(dir.at("missing"), dir.at("target"), false, ec));
    EXPECT_EQ(ec, errc(ENOENT));
    expect_target_untouched();

    // Reading a directory fails in fread: a read error, not a short file.
    dir.mkdir("a_directory");
    EXPECT_FALSE(fsys.copy_file(dir.at("a_directory"), dir.at("target"), false, ec));
    EXPECT_EQ(ec, errc(EIO));
    expect_target_untouched();

    // The source is fine here; ENOENT comes from the folder of the target, which does not exist.
    EXPECT_FALSE(fsys.copy_file(dir.at("source"), dir.at("missing/target"), false, ec));
    EXPECT_EQ(ec, errc(ENOENT));
}

TEST_F(CopyFile, APlantedLinkAtTheTemporaryNameIsNeverFollowed) {
    Folder outside;
    outside.write("victim", "outside content");
    dir.link(outside.native("victim"), "target.tmp");

    std::error_code ec;
    ASSERT_TRUE(fsys.copy_file(dir.at("source"), dir.at("target"), false, ec));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("target")), source);
    EXPECT_EQ(testsupport::TempDir::read(outside.native("victim")), "outside content");
    EXPECT_EQ(mode_of(outside.native("victim")) & 0111, 0u);
    EXPECT_FALSE(present(dir.native("target.tmp")));

    // A link to a file that does not exist yet must not create it either.
    dir.link(outside.native("created"), "target.tmp");
    // Run again with a dangling link: creating the temporary through it would make the file
    // "created" in the other folder.
    ASSERT_TRUE(fsys.copy_file(dir.at("source"), dir.at("target"), false, ec));
    EXPECT_FALSE(present(outside.native("created")));
}

TEST_F(CopyFile, ALinkThatCannotBeRemovedIsRefused) {
    Folder outside;
    outside.write("victim", "outside content");
    dir.link(outside.native("victim"), "target.tmp");
    fsys.fail_remove = true;

    std::error_code ec;
    EXPECT_FALSE(fsys.copy_file(dir.at("source"), dir.at("target"), false, ec));
    // The caller gets EEXIST for the name that is still taken, not the EPERM of the failed
    // removal.
    EXPECT_EQ(ec, errc(EEXIST));
    // expect_target_untouched does not fit here: it demands that "target.tmp" be absent, but the
    // planted link could not be removed and is still there.
    EXPECT_EQ(testsupport::TempDir::read(dir.native("target")), "old target");
    EXPECT_EQ(testsupport::TempDir::read(outside.native("victim")), "outside content");
}

// A regular file left at the temporary's name must neither block the copy nor leave its bytes in
// the result.
TEST_F(CopyFile, AStaleTemporaryIsReplaced) {
    dir.write("target.tmp", "left over by a crash");
    std::error_code ec;
    ASSERT_TRUE(fsys.copy_file(dir.at("source"), dir.at("target"), false, ec));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("target")), source);
    EXPECT_FALSE(present(dir.native("target.tmp")));
}

// Sees the copied bytes and accepts them or not.
struct RecordingCheck : fs::copy_check {
    explicit RecordingCheck(bool verdict) : verdict(verdict) {}
    void absorb(const char* data, std::size_t size) override {
        seen.append(data, size);
        ++blocks;
    }
    // Sets the error only when it rejects; the copy passes that code on to its caller.
    bool accept(std::error_code& ec) override {
        if (!verdict) ec = errc(EBADMSG);
        return verdict;
    }
    bool verdict;
    std::string seen;
    int blocks = 0;
};

TEST_F(CopyFile, ACheckSeesEveryWrittenByteAndARejectionKeepsTheTarget) {
    for (bool verdict : {false, true}) {
        SCOPED_TRACE(verdict);
        RecordingCheck check(verdict);
        std::error_code ec;
        // With blocks of 40000 bytes the 100000 bytes arrive as 40000, 40000 and 20000, hence
        // three calls of absorb. A rejected copy has been seen in full too, because the verdict
        // comes after the last block.
        EXPECT_EQ(fs::copy_file_checked(fsys, dir.at("source"), dir.at("target"), false, 40000, &check, ec), verdict);
        EXPECT_EQ(check.seen, source);
        EXPECT_EQ(check.blocks, 3);
        EXPECT_FALSE(present(dir.native("target.tmp")));
        if (!verdict) {
            EXPECT_EQ(ec, errc(EBADMSG));
            expect_target_untouched();
        } else {
            EXPECT_EQ(testsupport::TempDir::read(dir.native("target")), source);
        }
    }
}

}  // namespace
