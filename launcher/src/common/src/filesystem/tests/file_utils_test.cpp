/*
 * Runs read_file and write_file on a real temporary folder, first as they are and then with chosen
 * operations failing. Neither function takes a filesystem argument, so the FaultyWrites fixture
 * swaps the global instance for a faulty_filesystem, whose public fields a test sets before the
 * call, and installs a plain posix_filesystem afterwards. A failed write is judged by its error
 * code, by the captured log lines and by what is left in the folder.
 */
#include "filesystem/file_utils.h"

#include "faulty_filesystem.h"
#include "filesystem/base_filesystem.h"
#include "filesystem/posix_filesystem.h"
#include "fs_test_helpers.h"
#include "log_capture.h"
#include "unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = orvane::filesystem;
using ::testing::HasSubstr;

TEST(ReadFile, ContentMissingEmptyAndNotRegular) {
    fstest::Folder dir;
    std::string content = "old";
    std::error_code ec = std::make_error_code(std::errc::io_error);

    // Absence is no error: the call returns false and clears the leftover io_error, so a caller
    // has to look at ec to tell a missing file from a failed read.
    EXPECT_FALSE(fs::read_file(dir.at("missing"), content, ec));
    EXPECT_FALSE(ec);

    dir.write("empty", "");
    EXPECT_TRUE(fs::read_file(dir.at("empty"), content, ec));
    EXPECT_FALSE(ec);
    EXPECT_EQ(content, "");

    // The length 5 carries the bytes past the NUL; built from the bare literal, the string would
    // stop after "a".
    const std::string bytes("a\0b\xff\n", 5);
    dir.write("data", bytes);
    EXPECT_TRUE(fs::read_file(dir.at("data"), content, ec));
    EXPECT_EQ(content, bytes);

    dir.mkdir("sub");
    EXPECT_FALSE(fs::read_file(dir.at("sub"), content, ec));
    EXPECT_EQ(ec, std::error_code(EISDIR, std::generic_category()));
    EXPECT_FALSE(fs::read_file(fs::path("/dev/null"), content, ec));
    EXPECT_EQ(ec, std::error_code(EINVAL, std::generic_category()));
}

TEST(ReadFile, UnreadableDirectoryGivesEacces) {
    RUN_UNPRIVILEGED();
    fstest::Folder dir;
    dir.mkdir("locked");
    dir.write("locked/file", "x");
    // Without search permission on the folder the file cannot be reached, which must not pass for
    // a missing file. The mode is put back at the end so that the folder can be entered again.
    ASSERT_EQ(::chmod(dir.native("locked").c_str(), 0), 0);
    std::string content;
    std::error_code ec;
    EXPECT_FALSE(fs::read_file(dir.at("locked/file"), content, ec));
    EXPECT_EQ(ec, std::error_code(EACCES, std::generic_category()));
    ::chmod(dir.native("locked").c_str(), 0755);
}

TEST(WriteFile, CreatesTruncatesAndFailsWithoutLogOnOpen) {
    testsupport::LogCapture logs;
    fstest::Folder dir;
    std::error_code ec;

    EXPECT_FALSE(fs::write_file("x", dir.at("missing/file"), ec));
    EXPECT_EQ(ec, std::error_code(ENOTDIR, std::generic_category()));
    EXPECT_TRUE(logs.take().empty());

    EXPECT_TRUE(fs::write_file("", dir.at("new"), ec));
    EXPECT_FALSE(ec);
    EXPECT_TRUE(fstest::present(dir.native("new")));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("new")), "");

    dir.write("long", "a much longer old content");
    EXPECT_TRUE(fs::write_file("new", dir.at("long"), ec));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("long")), "new");
    EXPECT_TRUE(logs.take().empty());
}

class FaultyWrites : public ::testing::Test {
protected:
    void SetUp() override {
        faulty = new fstest::faulty_filesystem;
        fs::set_filesystem(faulty);
    }
    void TearDown() override { fs::set_filesystem(new fs::posix_filesystem); }
    // Kept only to set the fault fields of the installed instance; not to be used once TearDown
    // has installed another one.
    fstest::faulty_filesystem* faulty = nullptr;
    testsupport::LogCapture logs;
    fstest::Folder dir;
};

TEST_F(FaultyWrites, WriteFailureIsLoggedAndKeepsTheOldFile) {
    dir.write("f.txt", "old");
    faulty->writes_before_failure = 0;
    // The close fails as well, so the cleanup meets a second error. ec keeps the first one, ENOSPC
    // (28), and EIO (5) shows up only in the second log line.
    faulty->fail_close = true;
    std::error_code ec;
    EXPECT_FALSE(fs::write_file("data", dir.at("f.txt"), ec));
    EXPECT_EQ(ec, std::error_code(ENOSPC, std::generic_category()));
    const auto lines = logs.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0],
                ::testing::MatchesRegex(
                    R"(\[Error: .*file_utils\.cpp\([0-9]+\)\] Error: generic:28 while writing file: /\.\.\./f\.txt)"));
    EXPECT_THAT(lines[1], HasSubstr("] Error: generic:5 while closing file while handling error: generic:28"));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("f.txt")), "old");
    EXPECT_FALSE(fstest::present(dir.native("f.txt.savefile0")));
}

TEST_F(FaultyWrites, CloseOrFlushFailureIsAFailureAndKeepsTheOldFile) {
    // A full disk may only show at the flush or the close: the old content must survive it.
    const std::string old(100, 'o');
    for (bool fault_sync : {false, true}) {
        SCOPED_TRACE(fault_sync ? "sync_file" : "close");
        dir.write("f.txt", old);
        faulty->fail_close = !fault_sync;
        faulty->fail_sync_file = fault_sync;
        std::error_code ec;
        EXPECT_FALSE(fs::write_file("data", dir.at("f.txt"), ec));
        EXPECT_EQ(ec, std::error_code(EIO, std::generic_category()));
        const auto lines = logs.take();
        // A failure at this stage is logged once, where the failed write above also logged the
        // close that failed after it.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_THAT(lines[0], HasSubstr("] Error: generic:5 while saving file: /.../f.txt"));
        EXPECT_EQ(testsupport::TempDir::read(dir.native("f.txt")), old);
        EXPECT_FALSE(fstest::present(dir.native("f.txt.savefile0")));
    }
}

}  // namespace
