#include "temp_dir.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Folders and files whose permissions the test took away go with the rest.
TEST(TempDir, RemovesEntriesWithPermissionsTakenAway) {
    RUN_UNPRIVILEGED();  // as root every permission is ignored anyway
    std::string top;
    {
        testsupport::TempDir dir;
        top = dir.path();
        ASSERT_EQ(::mkdir((dir / "closed").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((dir / "closed/inner").c_str(), 0700), 0);
        dir.write("closed/inner/file", "x");
        ASSERT_EQ(::mkdir((dir / "readonly").c_str(), 0700), 0);
        dir.write("readonly/file", "x");
        dir.write("unreadable", "x");
        ASSERT_EQ(::chmod((dir / "unreadable").c_str(), 0), 0);
        ASSERT_EQ(::chmod((dir / "closed/inner").c_str(), 0), 0);
        ASSERT_EQ(::chmod((dir / "closed").c_str(), 0), 0);
        ASSERT_EQ(::chmod((dir / "readonly").c_str(), 0555), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(top))) << top;
}

// Links are removed, never followed: what they point at keeps its content and its mode.
TEST(TempDir, LeavesTheTargetsOfLinksAlone) {
    testsupport::TempDir outside;
    const std::string file = outside.write("file", "kept");
    ASSERT_EQ(::mkdir((outside / "folder").c_str(), 0755), 0);
    outside.write("folder/inside", "kept");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    {
        testsupport::TempDir dir;
        ASSERT_EQ(::symlink(file.c_str(), (dir / "to-file").c_str()), 0);
        ASSERT_EQ(::symlink((outside / "folder").c_str(), (dir / "to-folder").c_str()), 0);
    }
    EXPECT_EQ(testsupport::TempDir::read(file), "kept");
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_EQ(modeOf(outside / "folder"), 0755u);
    EXPECT_EQ(testsupport::TempDir::read(outside / "folder/inside"), "kept");
}

// The same removal for a folder made elsewhere; a missing path is left alone.
TEST(TempDir, RemoveTreeTakesAFolderWithItsContent) {
    testsupport::TempDir dir;
    const std::string made = dir / "made";
    ASSERT_EQ(::mkdir(made.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((made + "/sub").c_str(), 0755), 0);
    dir.write("made/sub/file", "x");
    testsupport::removeTree(made);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(made)));
    testsupport::removeTree(made);
    EXPECT_TRUE(std::filesystem::exists(dir.path()));
}

}  // namespace
