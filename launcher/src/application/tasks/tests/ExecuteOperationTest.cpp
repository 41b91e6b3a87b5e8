// The file operations of an update run and the version files, on real temporary folders.
#include "application/tasks/StagingFolder.h"
#include "application/tasks/Updating.h"
#include "filesystem/posix_filesystem.h"
#include "log_capture.h"
#include "temp_dir.h"
#include "unprivileged.h"
#include "utils/sha1/SHA1.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::LogCapture;
using testsupport::TempDir;
using updating::UpdateOperation;
namespace stdfs = std::filesystem;

// Lays out three sibling folders in one temporary folder: the target (launcher), the staging
// folder and an outside folder. launcher/kept.txt and outside/victim.txt hold known texts, so a
// test can tell from their contents whether an operation changed something it had to leave alone.
class ExecuteOperation : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(target);
        stdfs::create_directories(staging);
        stdfs::create_directories(outside);
        dir.write("launcher/kept.txt", "installed");
        dir.write("outside/victim.txt", "not ours");
        // A name such as escape/victim.txt has no ".." and is not rooted, yet leads out of the
        // target through this link; only a check of the folders on the way can catch it.
        stdfs::create_directory_symlink(outside, target + "/escape");
        stdfs::create_directory(target + "/existing");
    }

    // A staged content named by its SHA-1, holding `bytes` (or, when given, other bytes).
    std::string stage(const std::string& bytes, const std::optional<std::string>& stored = std::nullopt) {
        // The hash is taken from `bytes` even when `stored` is given, so the file's name then
        // promises a content that the file does not hold.
        const std::string sha1 = util::sha1OfString(bytes);
        dir.write("staging/" + sha1, stored.value_or(bytes));
        return sha1;
    }

    // Declared first because the three paths below are initialised from it, and members are
    // initialised in the order of declaration.
    TempDir dir;
    std::string target = dir / "launcher";
    std::string staging = dir / "staging";
    std::string outside = dir / "outside";
};

// Runs each operation on the same target, one after another, and compares its result, its log
// record and the files that must not change.
TEST_F(ExecuteOperation, RefusesWhatWouldLeaveTheFolderOrInstallUncheckedContent) {
    const std::string good = stage("new content\n");
    const std::string tampered = stage("the content the release lists\n", std::string("something else\n"));
    const auto copy = [&](const std::string& sha1, const std::string& to) {
        // 12 is the length of "new content\n", so the size is right for `good` alone; the tampered
        // file holds 15 bytes.
        return UpdateOperation::copyFile(staging + "/" + sha1, to, false, sha1, 12);
    };
    // The codes in `record` are Linux errno values in hexadecimal: 0x4a is 74 (EBADMSG), 0x16 is
    // 22 (EINVAL), 0x28 is 40 (ELOOP, a symbolic link on the way) and 0x02 is ENOENT. Where a case
    // gives only the name, the error code is left open. An absent file may be deleted again
    // without failure, while an absent folder may not be removed.
    const struct {
        const char* name;
        UpdateOperation operation;
        bool ok;
        const char* record;  // part of the Error record of a failure
    } cases[] = {
        {"copy", copy(good, "new.txt"), true, ""},
        {"delete an absent file", UpdateOperation::deleteFile("absent.txt", 1), true, ""},
        {"mkdir an existing folder", UpdateOperation::mkdir("existing"), true, ""},
        {"copy a tampered staged file", copy(tampered, "kept.txt"), false,
         "Update failed for: kept.txt, Error: 0x0000004a - generic: Bad message"},
        {"copy from a file not named by its SHA-1",
         UpdateOperation::copyFile(dir.write("staging/tool", "x"), "t", false, util::sha1OfString("x"), 1), false,
         "Update failed for: t, Error: 0x00000016"},
        {"copy climbing out", copy(good, "../outside/victim.txt"), false, "Update failed for: ../outside/victim.txt"},
        {"copy to a rooted path", copy(good, outside + "/victim.txt"), false, "Update failed for: /"},
        {"copy through a linked folder", copy(good, "escape/victim.txt"), false,
         "Update failed for: escape/victim.txt, Error: 0x00000028"},
        {"mkdir through a linked folder", UpdateOperation::mkdir("escape/sub"), false,
         "Update failed for: escape/sub, Error: 0x00000028"},
        {"delete through a linked folder", UpdateOperation::deleteFile("escape/victim.txt", 1), false,
         "Update failed for: escape/victim.txt"},
        {"delete climbing out", UpdateOperation::deleteFile("../outside/victim.txt", 1), false,
         "Update failed for: ../outside/victim.txt, Error: 0x00000016 - generic: Invalid argument"},
        {"rmdir an absent folder", UpdateOperation::rmdir("absent"), false,
         "Update failed for: absent, Error: 0x00000002 - generic: No such file or directory"},
        {"a rooted link target", UpdateOperation::mklink("lnk", outside), false, "Update failed for: /"},
    };
    for (const auto& c : cases) {
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_EQ(executeOperation(c.operation, target), c.ok) << c.name;
        if (!c.ok) {
            const auto record = log.find("Update failed for: ", LogCapture::Kind::Breadcrumb);
            // ASSERT rather than EXPECT, since the record is dereferenced below; a missing one
            // ends the whole test, with the later cases not run.
            ASSERT_TRUE(record) << c.name;
            EXPECT_NE(record->text.find(c.record), std::string::npos) << c.name << ": " << record->text;
            EXPECT_EQ(record->category, "update") << c.name;
        }
        // Checked after every case, the successful ones too, so that the message names the
        // operation that did the damage.
        EXPECT_EQ(TempDir::read(outside + "/victim.txt"), "not ours") << c.name;
        EXPECT_EQ(TempDir::read(target + "/kept.txt"), "installed") << c.name;
        // This is where mkdir of escape/sub would land if the link were followed.
        EXPECT_FALSE(stdfs::exists(outside + "/sub")) << c.name;
    }
    // The first case made this file and no later one names it, so its text is still that of the
    // staged content.
    EXPECT_EQ(TempDir::read(target + "/new.txt"), "new content\n");

    UpdateOperation unknown;
    // A value without a case in the dispatch has to be reported with its number and count as a
    // failure, not pass as a step done.
    unknown.type = static_cast<updating::OperationType>(42);
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_FALSE(executeOperation(unknown, target));
    EXPECT_TRUE(log.contains("Unhandled update operation: 42. This is a bug!", LogCapture::Kind::Breadcrumb));
}

// A staged file that changes once it was read (rewritten in place at its next opening): what
// gets installed must be the bytes that were checked, never the changed ones.
class ChangingStagedFile : public orvane::filesystem::posix_filesystem {
public:
    // `staged` is compared as text with the path being opened, so it must be spelled exactly as in
    // the operation.
    ChangingStagedFile(std::string staged, std::string changed)
        : staged_(std::move(staged)), changed_(std::move(changed)) {}
    orvane::filesystem::file_handle open_file(const orvane::filesystem::path& p, const char* mode,
                                              std::error_code& ec) override {
        // The order of the conditions matters: the counter moves only for this path opened with
        // "rb". The second such opening triggers the rewrite and a third leaves the file alone.
        // Code that checks in one opening and copies in another would therefore read the changed
        // bytes.
        if (p.string() == staged_ && std::string(mode) == "rb" && ++openings_ == 2) {
            // The temporary stream is closed at the end of this statement, so the new bytes are in
            // the file before the opening below.
            std::ofstream(staged_, std::ios::binary | std::ios::trunc) << changed_;
        }
        return posix_filesystem::open_file(p, mode, ec);
    }

private:
    const std::string staged_;
    const std::string changed_;
    int openings_ = 0;
};

TEST_F(ExecuteOperation, AStagedFileChangedAfterItsCheckIsNeverInstalled) {
    const std::string listed = "the content the release lists\n";
    const std::string sha1 = stage(listed);
    const std::string staged = staging + "/" + sha1;
    // The replacement serves every call made through orvane::filesystem, which is how the
    // operation comes to open the staged file through it.
    orvane::filesystem::set_filesystem(new ChangingStagedFile(staged, "changed after the check\n"));
    const bool installed =
        executeOperation(UpdateOperation::copyFile(staged, "kept.txt", false, sha1, listed.size()), target);
    // An ordinary filesystem goes back in before the expectations, so that later tests do not run
    // on the one that rewrites files.
    orvane::filesystem::set_filesystem(new orvane::filesystem::posix_filesystem);
    // Both outcomes are accepted: a success must have installed the listed bytes, a refusal must
    // have left the old ones.
    EXPECT_EQ(TempDir::read(target + "/kept.txt"), installed ? listed : std::string("installed"));
    EXPECT_FALSE(stdfs::exists(target + "/kept.txt.tmp"));
}

TEST_F(ExecuteOperation, VersionFilesAreReplacedNeverWrittenThroughALink) {
    // Opening this name for writing would follow the link and overwrite victim.txt; replacing the
    // name removes the link instead.
    stdfs::create_symlink(outside + "/victim.txt", target + "/.version");
    EXPECT_TRUE(writeComponentVersion(target + "/.version", "2.0.0"));
    EXPECT_EQ(TempDir::read(target + "/.version"), "2.0.0");
    EXPECT_FALSE(stdfs::is_symlink(target + "/.version"));
    EXPECT_EQ(TempDir::read(outside + "/victim.txt"), "not ours");

    // The first that fails stops the rest.
    UpdateEntry first;
    first.version = "3.0.0";
    // The parent folder "missing" does not exist, so this file cannot be created.
    first.versionFile = orvane::filesystem::path(dir / "missing/bootstrap.version");
    UpdateEntry second = first;
    // This path could be written. The file still holding 2.0.0 and not 3.0.0 below shows that the
    // second entry was not tried.
    second.versionFile = orvane::filesystem::path(target + "/.version");
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_FALSE(writeVersionFile({first, second}));
    EXPECT_TRUE(log.contains("Error opening: ", LogCapture::Kind::Breadcrumb));
    EXPECT_EQ(TempDir::read(target + "/.version"), "2.0.0");
}

// The plan would remove staged files inside the folder, and the clean-up the folder inside them.
TEST_F(ExecuteOperation, AStagingFolderOverlappingTheTargetIsRefused) {
    updating::ReleaseContents wanted;
    wanted.valid = true;
    // The empty path is the target folder itself. With nothing else wanted and the set Complete,
    // kept.txt counts as unlisted.
    wanted.directories.insert(orvane::filesystem::path());
    // The staging folder inside the target, equal to it, and containing it.
    for (const std::string& overlapping : {target + "/staging", target, dir.path()}) {
        updating::UpdateSolution solution;
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_FALSE(prepareUpdate(target, overlapping, {}, wanted, solution, updating::PackageSet::Complete))
            << overlapping;
        EXPECT_TRUE(log.contains("overlaps the target folder", LogCapture::Kind::Breadcrumb)) << overlapping;
        EXPECT_EQ(TempDir::read(target + "/kept.txt"), "installed");
    }
}

// What a staging folder may be, created by us or found.
TEST(StagingFolder, OnlyAFolderOfThisUserThatNoOneElseCouldFillIsUsed) {
    // Each `make` puts something at the staging path, or changes its parent, before the call. The
    // world-writable cases use chmod after mkdir because the umask takes bits away from the mode
    // given to mkdir.
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        bool ok;
    } cases[] = {
        {"missing", [](const std::string&) {}, true},
        {"missing parents", [](const std::string& p) { stdfs::remove(stdfs::path(p).parent_path()); }, true},
        {"readable by others", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }, true},
        {"world-writable, empty",
         [](const std::string& p) {
             ::mkdir(p.c_str(), 0700);
             ::chmod(p.c_str(), 0777);
         },
         true},
        {"world-writable, holding a file",
         [](const std::string& p) {
             ::mkdir(p.c_str(), 0700);
             ::chmod(p.c_str(), 0777);
             // A file found in a folder open to everyone may come from another user, so tightening
             // the mode afterwards is not enough; the empty folder above can still be taken over.
             std::FILE* f = std::fopen((p + "/planted").c_str(), "w");
             if (f) std::fclose(f);
         },
         false},
        // In a folder of this user alone, what is not a folder is removed and the folder made.
        {"a link to a folder",
         [](const std::string& p) { stdfs::create_directory_symlink(stdfs::path(p).parent_path(), p); }, true},
        {"a dangling link", [](const std::string& p) { stdfs::create_symlink("/nonexistent/x", p); }, true},
        {"a file", [](const std::string& p) { std::fclose(std::fopen(p.c_str(), "w")); }, true},
        // In a folder others may write to, it is refused.
        {"a link in a shared folder",
         [](const std::string& p) {
             ::chmod(stdfs::path(p).parent_path().c_str(), 01777);
             // The link leads to a real folder, so a check that follows links would accept it. The
             // parent is 01777, the mode usual for /tmp, where other users may create names too.
             stdfs::create_directory_symlink(stdfs::path(p).parent_path(), p);
         },
         false},
        {"a file in a shared folder",
         [](const std::string& p) {
             ::chmod(stdfs::path(p).parent_path().c_str(), 01777);
             std::fclose(std::fopen(p.c_str(), "w"));
         },
         false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string staging = dir / "home/staging";
        // A parent of its own lets a case remove it or open it to others without touching the
        // temporary folder; 0700 makes it private until then.
        stdfs::create_directories(dir / "home");
        ::chmod((dir / "home").c_str(), 0700);
        c.make(staging);
        LogCapture log(LogCapture::CrashReports::On);
        std::error_code ec;
        EXPECT_EQ(prepareStagingFolder(staging, ec), c.ok) << c.name << ": " << ec.message();
        // lstat does not follow links, so a link left in place would fail the folder check below.
        struct stat st {};
        if (c.ok) {
            ASSERT_EQ(::lstat(staging.c_str(), &st), 0) << c.name;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
            // The mask takes in the setuid, setgid and sticky bits. Folders found with 0755 or
            // 0777 must end up at exactly 0700 as well.
            EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
        } else {
            EXPECT_TRUE(ec) << c.name;
            EXPECT_TRUE(log.contains("Staging folder ", LogCapture::Kind::Breadcrumb)) << c.name;
        }
    }
}

TEST(StagingFolder, AFolderOfAnotherUserIsRefused) {
    // Giving a file to another user needs privileges, so an ordinary run skips this test.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to uid 65534";
    TempDir dir;
    const std::string staging = dir / "staging";
    // The mode is already the private one, which leaves the owner as the only ground for refusal.
    ASSERT_EQ(::mkdir(staging.c_str(), 0700), 0);
    ASSERT_EQ(::chown(staging.c_str(), testsupport::kUnprivilegedId, testsupport::kUnprivilegedId), 0);
    LogCapture log(LogCapture::CrashReports::On);
    std::error_code ec;
    EXPECT_FALSE(prepareStagingFolder(staging, ec));
    EXPECT_EQ(ec, std::make_error_code(std::errc::operation_not_permitted));
    EXPECT_TRUE(log.contains("owned by another user", LogCapture::Kind::Breadcrumb));
}

}  // namespace
