// The apply stage on real folders: what a step replaces or removes is kept aside until the run
// succeeded, temporaries never take a name of the folder, and a failure at any step leaves the
// previous tree and its version files.
#include "ReleaseFixture.h"
#include "application/tasks/UpdateApply.h"
#include "application/tasks/UpdateJournal.h"
#include "filesystem/posix_filesystem.h"
#include "log_capture.h"
#include "temp_dir.h"
#include "utils/sha1/SHA1.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

namespace fs = orvane::filesystem;
namespace stdfs = std::filesystem;
using testsupport::LogCapture;
using testsupport::TempDir;
using updating::UpdateOperation;

// Moves out of the staging folder cross a file system, and writes fail with ENOSPC after `writes`.
class OtherDevice : public fs::posix_filesystem {
public:
    // `writes` is the number of writes that succeed before one fails: 0 fails the first, 2 the
    // third. A negative number never fails a write.
    OtherDevice(std::string staging, int writes) : staging_(std::move(staging)), writes_(writes) {}
    bool rename_exclusive(const fs::path& from, const fs::path& to, std::error_code& ec) override {
        // rfind with position 0 can match only at the start, so this asks whether the source path
        // begins with the staging folder. Renames inside the target still work.
        if (from.string().rfind(staging_, 0) == 0) {
            // EXDEV is what a rename reports between two file systems. It drives the code under
            // test to copy the file instead.
            ec = {EXDEV, std::generic_category()};
            return false;
        }
        return posix_filesystem::rename_exclusive(from, to, ec);
    }
    bool write(fs::file_handle& file, const void* data, std::size_t count, std::error_code& ec) override {
        // Fails exactly one write. With 2 the counter is seen as 2, 1 and then 0, where the write
        // fails and leaves -1; from then on the first condition is false and writes pass again.
        // Undoing the run can therefore still write.
        if (writes_ >= 0 && writes_-- == 0) {
            ec = {ENOSPC, std::generic_category()};
            return false;
        }
        return posix_filesystem::write(file, data, count, ec);
    }

private:
    const std::string staging_;
    int writes_;
};

// Builds a small installed tree and a staging folder beside it, and keeps a snapshot of the tree.
// Tests of failing runs compare against that snapshot, so a file or link that is lost, changed or
// left over shows up.
class ApplyKeepingAside : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder y.tmp and the file x.tmp occupy the names that a temporary beside y or x
        // might take. A run that used such names would fail or overwrite them.
        stdfs::create_directories(target + "/y.tmp");
        stdfs::create_directories(target + "/gone");
        stdfs::create_directories(staging);
        dir.write("launcher/x", "old x\n");
        dir.write("launcher/x.tmp", "listed beside x, unchanged\n");
        dir.write("launcher/y", "old y\n");
        dir.write("launcher/gone/old.txt", "removed by the plan\n");
        dir.write("launcher/.version", "1.0.0");
        stdfs::create_symlink("x", target + "/current");
        // Taken last, so that it includes the version file and the link.
        before = updatetest::snapshot(target);
    }
    // The file system object is global to the process. Setting the plain one here keeps a failing
    // OtherDevice from reaching the next test when an assertion ends this one early.
    void TearDown() override { fs::set_filesystem(new fs::posix_filesystem); }

    // Writes the bytes into staging under their SHA-1 and returns the copy step for them. Equal
    // bytes share one file: "new y" is staged twice in plan() but exists once, so moving it for
    // the first step must not take it from the second.
    UpdateOperation staged(const std::string& bytes, const std::string& to, bool executable = false) {
        const std::string sha1 = util::sha1OfString(bytes);
        dir.write("staging/" + sha1, bytes);
        return UpdateOperation::copyFile(staging + "/" + sha1, to, executable, sha1, bytes.size());
    }

    // Replaces x and y (x as a packed download would), removes gone/, adds a folder, a file in it
    // and a link.
    updating::UpdateSolution plan() {
        updating::UpdateSolution solution;
        UpdateOperation x = staged("new x\n", "x");
        // The staged bytes are already unpacked. The type only says how they were downloaded, and
        // the step must put them in place as they are.
        x.type = updating::OperationType::Decompress;
        // The order matters: old names are freed before new ones are placed, gone/ is emptied
        // before rmdir, and bin is made before the files in it. The failing cases below pick steps
        // by index, where 2 deletes gone/old.txt, 7 places y, 9 places "bin/y copy" and 10, the
        // last, makes the link.
        solution.operations = {
            UpdateOperation::deleteFile("x", 6),  UpdateOperation::deleteFile("y", 6),
            UpdateOperation::deleteFile("gone/old.txt", 20), UpdateOperation::deleteFile("current", 4096),
            UpdateOperation::rmdir("gone"),       UpdateOperation::mkdir("bin"),
            x,                                    staged("new y\n", "y"),
            staged("tool\n", "bin/tool", true),   staged("new y\n", "bin/y copy"),
            UpdateOperation::mklink("current", "y"),
        };
        return solution;
    }

    // No step of plan() touches .version. The run writes it from the text given here, and the old
    // "1.0.0" has to survive when a step fails.
    UpdateResult apply(const updating::UpdateSolution& solution) {
        AbsoluteProgressInfo progress;
        return applyKeepingAside(solution, target, staging, {".version"}, {{".version", "2.0.0"}}, progress);
    }

    // A work folder lies directly in the target and is known by its prefix. Neither it nor the
    // journal may remain, whether the run succeeded or was undone.
    void expectNoWorkLeft() {
        for (const auto& entry : stdfs::directory_iterator(target))
            EXPECT_EQ(entry.path().filename().string().rfind(kWorkFolderPrefix, 0), std::string::npos)
                << entry.path();
        EXPECT_FALSE(stdfs::exists(staging + "/journal"));
    }

    TempDir dir;
    // Both folders lie in one temporary folder, so moves from staging are plain renames unless
    // OtherDevice refuses them.
    std::string target = dir / "launcher";
    std::string staging = dir / "staging";
    std::map<std::string, std::string> before;
};

TEST_F(ApplyKeepingAside, MovesCheckedFilesIntoPlaceAndLeavesEveryOtherName) {
    LogCapture log(LogCapture::CrashReports::On);
    // The lambda runs only when the assertion fails, and then prints the captured log with it.
    ASSERT_EQ(apply(plan()), UpdateResult::Success) << [&] {
        std::string all;
        for (const auto& record : log.records()) all += record.text + "\n";
        return all;
    }();
    EXPECT_EQ(TempDir::read(target + "/x"), "new x\n");
    EXPECT_EQ(TempDir::read(target + "/y"), "new y\n");
    // Has the same content as y and comes from the same staged file, so both places must be filled
    // from one source.
    EXPECT_EQ(TempDir::read(target + "/bin/y copy"), "new y\n");
    EXPECT_EQ(TempDir::read(target + "/bin/tool"), "tool\n");
    EXPECT_NE(stdfs::status(target + "/bin/tool").permissions() & stdfs::perms::owner_exec, stdfs::perms::none);
    // The link existed and pointed to x. It is replaced through a delete step and a link step, not
    // changed in place.
    EXPECT_EQ(stdfs::read_symlink(target + "/current"), "y");
    EXPECT_FALSE(stdfs::exists(target + "/gone"));
    EXPECT_EQ(TempDir::read(target + "/.version"), "2.0.0");
    // What stands at the names a copy once used is never touched.
    EXPECT_EQ(TempDir::read(target + "/x.tmp"), "listed beside x, unchanged\n");
    EXPECT_TRUE(stdfs::is_directory(target + "/y.tmp"));
    expectNoWorkLeft();
}

// A failure at the last step, at the first and on the way: the previous tree and version file stay.
TEST_F(ApplyKeepingAside, AFailingStepLeavesThePreviousTree) {
    // Each case spoils one step of a fresh plan. The first adds a link at x.tmp, which exists, so
    // the complete plan has to be undone. Dropping step 2 leaves old.txt in gone/, and the rmdir
    // then fails on a folder that is not empty.
    const struct {
        const char* name;
        std::function<void(updating::UpdateSolution&)> spoil;
        UpdateResult result;
    } cases[] = {
        {"the last step finds its place taken",
         [&](updating::UpdateSolution& s) { s.operations.push_back(UpdateOperation::mklink("x.tmp", "x")); },
         UpdateResult::PreparationFailed},
        {"a staged file is missing",
         [&](updating::UpdateSolution& s) {
             // Step 7 places y. Its staged file also serves step 9, so both lose their source.
             stdfs::remove(s.operations[7].from.string());
         },
         UpdateResult::PreparationFailed},
        {"a staged file changed after its check (read again on a copy)",
         [&](updating::UpdateSolution& s) { dir.write(s.operations[9].from.string().substr(dir.path().size() + 1), "bad\n"); },
         UpdateResult::PreparationFailed},
        {"a folder to remove is not empty",
         [&](updating::UpdateSolution& s) { s.operations.erase(s.operations.begin() + 2); },
         UpdateResult::PreparationFailed},
        {"an unknown operation", [&](updating::UpdateSolution& s) {
             // The spoiled step is the link at the end, so the unknown type stands behind ten
             // valid steps.
             s.operations.back().type = static_cast<updating::OperationType>(42);
         },
         UpdateResult::PreparationFailed},
    };
    for (const auto& c : cases) {
        // Building the plan again also writes the staged files again, which repairs what the
        // previous case removed or overwrote.
        updating::UpdateSolution solution = plan();
        c.spoil(solution);
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_EQ(apply(solution), c.result) << c.name;
        // The cases share one target folder, so an incomplete undo would also disturb the cases
        // after it.
        EXPECT_EQ(updatetest::difference(before, updatetest::snapshot(target)), "") << c.name;
        expectNoWorkLeft();
    }
}

// The staging folder on another file system: each file is copied beside the target and checked
// again; a disk that fills on the way changes nothing.
TEST_F(ApplyKeepingAside, ACopyThatFillsTheDiskChangesNothing) {
    // The number of writes that succeed first, so the disk fills at the first, second, third or
    // fourth write.
    for (int writes : {0, 1, 2, 3}) {
        fs::set_filesystem(new OtherDevice(staging, writes));
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_NE(apply(plan()), UpdateResult::Success) << writes;
        EXPECT_TRUE(log.contains("No space left on device", LogCapture::Kind::Breadcrumb)) << writes;
        // The plain file system is set again before the tree is read and before the next round.
        fs::set_filesystem(new fs::posix_filesystem);
        EXPECT_EQ(updatetest::difference(before, updatetest::snapshot(target)), "") << writes;
        expectNoWorkLeft();
    }
    // No write fails now, but renames out of staging still do, so success here means that each
    // staged file arrived as a copy.
    fs::set_filesystem(new OtherDevice(staging, -1));
    EXPECT_EQ(apply(plan()), UpdateResult::Success);
    EXPECT_EQ(TempDir::read(target + "/x"), "new x\n");
    EXPECT_EQ(TempDir::read(target + "/x.tmp"), "listed beside x, unchanged\n");
}

TEST(UpdateJournal, ReadsBackWhatItWritesAndNothingElse) {
    UpdateJournal journal;
    journal.state = UpdateJournal::State::Applying;
    journal.target = fs::path("/home/u/launcher dir");
    journal.work = std::string(kWorkFolderPrefix) + "12";
    // The newline in the path is deliberate: a name may contain one, and it must not be read as
    // the end of a line in the journal.
    journal.steps = {{updating::OperationType::DeleteFile, fs::path("a/b\nc"), false},
                     {updating::OperationType::SetPermissions, fs::path("bin/tool"), true}};
    const std::string text = journalText(journal);
    const auto read = parseJournal(text);
    ASSERT_TRUE(read);
    // Comparing the texts covers each field that the journal writes, without comparing the
    // structures one by one.
    EXPECT_EQ(journalText(*read), text);
    EXPECT_EQ(read->steps[0].to.string(), "a/b\nc");

    // Returns the text of a copy with one thing changed. journalText writes such values without
    // complaint, so refusing them is up to parseJournal.
    const auto with = [&](const std::function<void(UpdateJournal&)>& change) {
        UpdateJournal changed = journal;
        change(changed);
        return journalText(changed);
    };
    // Besides the empty text and texts one character short or long, these are names that would
    // lead recovery out of the target folder. The work name with "1/../.." begins with the right
    // prefix yet ends up in the parent of the target, so checking the prefix alone would not be
    // enough.
    for (const std::string& bad : {
             std::string(), text.substr(0, text.size() - 1), text + "x",
             with([](UpdateJournal& j) { j.work = ".."; }),
             with([](UpdateJournal& j) { j.work = ""; }),
             with([](UpdateJournal& j) { j.work = std::string(kWorkFolderPrefix) + "1/../.."; }),
             with([](UpdateJournal& j) { j.target = fs::path("relative"); }),
             with([](UpdateJournal& j) { j.steps[0].to = fs::path("../outside"); }),
             with([](UpdateJournal& j) { j.steps[0].to = fs::path("/rooted"); }),
             with([](UpdateJournal& j) { j.steps[0].type = static_cast<updating::OperationType>(7); }),
         })
        EXPECT_FALSE(parseJournal(bad)) << bad;
}

}  // namespace

namespace {

// What the next start finds after a stop in each state, and what it leaves.
TEST(RecoverInterruptedUpdate, FinishesOrUndoesWhatTheJournalRecords) {
    // Before the commit the old file comes back, after it the new one stays. In the last two cases
    // nothing is undone, so the file remains "new": a journal in a folder open to others is
    // ignored and kept, while an unreadable one is removed.
    const struct {
        const char* name;
        UpdateJournal::State state;
        bool placed;        // the new file stands, the old one in W/o0
        mode_t staging;     // the staging folder's mode
        const char* text;   // the journal's text instead of the saved one
        const char* file;   // what "file" holds afterwards
        bool journalStays;
    } cases[] = {
        {"preparing", UpdateJournal::State::Preparing, false, 0700, nullptr, "old", false},
        {"applying, nothing made", UpdateJournal::State::Applying, false, 0700, nullptr, "old", false},
        {"applying, both steps made", UpdateJournal::State::Applying, true, 0700, nullptr, "old", false},
        {"committed", UpdateJournal::State::Committed, true, 0700, nullptr, "new", false},
        {"in a folder others may write", UpdateJournal::State::Applying, true, 0777, nullptr, "new", true},
        {"unreadable", UpdateJournal::State::Applying, true, 0700, "tundrel-update-journal 1\nstate 9\n", "new", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string target = dir / "launcher";
        const std::string staging = dir / "staging";
        const std::string work = target + "/" + kWorkFolderPrefix + "0";
        // Creates the target folder as well, being its parent.
        stdfs::create_directories(work);
        ::mkdir(staging.c_str(), 0700);
        UpdateJournal journal;
        journal.state = c.state;
        journal.target = fs::path(target);
        journal.work = std::string(kWorkFolderPrefix) + "0";
        // The step numbers give the names in the work folder: o0 is the old file that step 0 took
        // away, and n1 is the new file that step 1 is to place.
        journal.steps = {{updating::OperationType::DeleteFile, fs::path("file"), false},
                         {updating::OperationType::CopyFile, fs::path("file"), false}};
        dir.write("launcher/file", c.placed ? "new" : "old");
        // Mirrors the line above: the version that does not stand in the target lies in the work
        // folder, as o0 when the new file was placed and as n1 when it was not.
        dir.write(c.placed ? "launcher/" + journal.work + "/o0" : "launcher/" + journal.work + "/n1",
                  c.placed ? "old" : "new");
        std::error_code ec;
        // Saved while the folder is still private. The case's own text and mode come afterwards,
        // and chmod sets the mode exactly, where mkdir would apply the umask.
        ASSERT_TRUE(saveJournal(staging, journal, ec)) << c.name;
        if (c.text) dir.write("staging/journal", c.text);
        ::chmod(staging.c_str(), c.staging);

        // True in each case, even when the journal is ignored or unreadable: neither may keep the
        // launcher from starting.
        EXPECT_TRUE(recoverInterruptedUpdate(target, staging)) << c.name;
        EXPECT_EQ(TempDir::read(target + "/file"), c.file) << c.name;
        EXPECT_EQ(stdfs::exists(staging + "/journal"), c.journalStays) << c.name;
        // An unreadable journal names no work folder: that one stays where it is.
        EXPECT_EQ(stdfs::exists(work), c.journalStays || c.text) << c.name;
    }
}

// A journal of another folder is made whole too, and a failure there holds nothing back here.
TEST(RecoverInterruptedUpdate, AJournalOfAnotherFolderDoesNotHoldThisOneBack) {
    TempDir dir;
    const std::string staging = dir / "staging";
    ::mkdir(staging.c_str(), 0700);
    UpdateJournal journal;
    journal.state = UpdateJournal::State::Applying;
    // This folder is never created, so the recorded step cannot be undone there.
    journal.target = fs::path(dir / "gone");  // removed since
    journal.work = std::string(kWorkFolderPrefix) + "0";
    journal.steps = {{updating::OperationType::CopyFile, fs::path("file"), false}};
    std::error_code ec;
    ASSERT_TRUE(saveJournal(staging, journal, ec));
    stdfs::create_directories(dir / "launcher");
    EXPECT_TRUE(recoverInterruptedUpdate(dir / "launcher", staging));
    // The same journal for this folder, whose undo fails, holds the start back.
    journal.target = fs::path(dir / "launcher");
    // Plays the file that the recorded step placed. Undoing that step moves it back into the work
    // folder.
    dir.write("launcher/file", "new");
    const std::string work = dir / ("launcher/" + journal.work);
    stdfs::create_directories(work);
    ASSERT_TRUE(saveJournal(staging, journal, ec));
    // Root is not bound by the folder's mode, so the undo would succeed. The skip comes this late
    // so that the first half is still checked.
    if (::geteuid() == 0) GTEST_SKIP() << "root renames into a read-only folder";
    ::chmod(work.c_str(), 0500);
    // With mode 0500 the work folder takes no new entries, so the move back fails and the start
    // must wait.
    EXPECT_FALSE(recoverInterruptedUpdate(dir / "launcher", staging));
    // The journal is kept after a failed undo, so that a later start can try again.
    EXPECT_TRUE(stdfs::exists(staging + "/journal"));
    ::chmod(work.c_str(), 0700);
}

}  // namespace
