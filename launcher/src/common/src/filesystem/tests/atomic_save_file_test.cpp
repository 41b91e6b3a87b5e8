/*
 * Runs atomic_save_file on real temporary folders: data collects in a sibling named after the
 * target plus ".savefileN" and reaches the target only through commit. The tests build a Folder,
 * open a save, write, end it by commit, abort, discard or destruction, and compare status, error,
 * content and the folder's listing. Failures come from real permissions and file types, or from a
 * faulty_filesystem put in place through set_filesystem, because a save is given no filesystem of
 * its own. Such a filesystem has to be installed before the save is constructed and stay until the
 * save is gone.
 */
#include "filesystem/atomic_save_file.h"

#include "fs_test_helpers.h"
#include "faulty_filesystem.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

using namespace fstest;
using fs::atomic_save_file;

// Value 0 in the system category. Comparing error codes compares the category too, so a zero in
// the generic category would not equal this one.
const std::error_code cleared;

// Installs a filesystem for one test and puts a plain posix_filesystem back afterwards.
class InstalledFilesystem {
public:
    // Callers pass a heap object and never delete it. The raw pointer they keep for arranging
    // failures is used only while this guard lives.
    explicit InstalledFilesystem(fs::base_filesystem* fsys) { fs::set_filesystem(fsys); }
    // Locals go in reverse order, so a save declared after the guard is destroyed first, while the
    // installed filesystem still serves its close and remove.
    ~InstalledFilesystem() { fs::set_filesystem(new fs::posix_filesystem); }
};

// Names in the folder, sorted because a directory gives them in no fixed order. Comparing the
// whole list catches a leftover temporary whatever its number.
std::vector<std::string> entries(const Folder& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // Goes through whichever filesystem is installed. faulty_filesystem does not override the
    // listing, so this also works while failures are injected.
    auto listing = fs::get_filesystem().open_directory(dir.at(), ec);
    std::string name;
    while (listing->next(ec, name))
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicSaveFile, CommitReplacesTheTarget) {
    Folder dir;
    dir.write("cache.json", "old");
    {
        atomic_save_file out(dir.at("cache.json"), true);
        ASSERT_EQ(out.status, atomic_save_file::open);
        // With no name taken, numbering starts at 0.
        EXPECT_EQ(out.temporary, dir.at("cache.json.savefile0"));
        EXPECT_TRUE(out.write("new ", 4));
        EXPECT_TRUE(out.write("content", 7));
        // A null pointer is accepted as long as the count is 0.
        EXPECT_TRUE(out.write(nullptr, 0));
        // Before the commit a reader of the target still sees the old content in full; the eleven
        // bytes written so far are not visible there.
        EXPECT_EQ(testsupport::TempDir::read(dir.native("cache.json")), "old");
        EXPECT_TRUE(out.commit());
        EXPECT_EQ(out.status, atomic_save_file::committed);
        EXPECT_EQ(out.error, cleared);
        EXPECT_FALSE(out.write("x", 1));  // after commit
        // An abort that comes after a commit changes nothing: the status stays committed and the
        // new content stays in place, as the reads after the block confirm.
        out.abort();
        EXPECT_EQ(out.status, atomic_save_file::committed);
    }
    EXPECT_EQ(testsupport::TempDir::read(dir.native("cache.json")), "new content");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"cache.json"});

    // A commit without a single write is valid and leaves an empty file, here at a name that did
    // not exist before.
    atomic_save_file empty(dir.at("fresh"), false);
    EXPECT_TRUE(empty.commit());
    EXPECT_TRUE(present(dir.native("fresh")));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("fresh")), "");
}

TEST(AtomicSaveFile, ConstructionFailures) {
    Folder dir;
    dir.mkdir("a_dir");
    dir.write("file", "x");
    struct Case {
        fs::path target;
        int status;
        std::error_code ec;
    };
    // A missing parent and a parent that is a regular file are reported alike, as ENOTDIR. The
    // root and the empty path have no last component to save to and give ENOENT.
    const Case cases[] = {
        {dir.at("missing/cache.json"), atomic_save_file::parent_not_directory, errc(ENOTDIR)},
        {dir.at("file/cache.json"), atomic_save_file::parent_not_directory, errc(ENOTDIR)},
        {dir.at("a_dir"), atomic_save_file::target_not_file, errc(EISDIR)},
        {"/", atomic_save_file::no_file_name, errc(ENOENT)},
        {fs::path(), atomic_save_file::no_file_name, errc(ENOENT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.string());
        atomic_save_file out(c.target, true);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.error, c.ec);
        EXPECT_FALSE(out.file);
        // A save that never opened refuses writes and commits, but discard succeeds because there
        // is no temporary to remove.
        EXPECT_FALSE(out.write("x", 1));
        EXPECT_FALSE(out.commit());
        std::error_code ec;
        EXPECT_TRUE(out.discard(ec));
    }
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a_dir", "file"}));
}

TEST(AtomicSaveFile, FailingQueriesAndOpensKeepTheirError) {
    // The cases depend on permission bits being enforced, which they are not for root.
    RUN_UNPRIVILEGED();
    Folder dir;
    dir.mkdir("locked");
    dir.mkdir("locked/sub");
    dir.mkdir("closed");
    dir.mkdir("readonly");
    ::chmod(dir.native("locked").c_str(), 0);
    ::chmod(dir.native("closed").c_str(), 0);
    ::chmod(dir.native("readonly").c_str(), 0555);
    struct Case {
        std::string target;
        int status;
    };
    // Mode 0 on "locked" blocks the lookup of "sub", the parent. Mode 0 on "closed" still lets the
    // parent itself be queried, but not a name inside it. Mode 0555 on "readonly" allows lookups
    // and refuses new entries, so only the creation fails.
    const Case cases[] = {
        {"locked/sub/cache.json", atomic_save_file::status_failed},  // the parent's query fails
        {"closed/cache.json", atomic_save_file::status_failed},      // the target's query fails
        {"readonly/cache.json", atomic_save_file::create_failed},    // the open of the temporary fails
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        atomic_save_file out(dir.at(c.target), true);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.error, errc(EACCES));
        EXPECT_FALSE(out.file);
        EXPECT_FALSE(out.commit());
    }
    // Permissions come back so the folders can be entered and emptied again. The loop above uses
    // EXPECT rather than ASSERT, so a failed check does not skip this.
    for (const char* name : {"locked", "closed", "readonly"})
        ::chmod(dir.native(name).c_str(), 0755);
    EXPECT_FALSE(present(dir.native("readonly/cache.json.savefile0")));
}

TEST(AtomicSaveFile, TakenNamesAndPlantedLinksAreSkipped) {
    Folder outside;
    outside.write("victim", "outside");
    Folder dir;
    dir.write("cache.json.savefile0", "someone else's");
    dir.link(outside.native("victim"), "cache.json.savefile1");
    dir.link(outside.native("would_be_created"), "cache.json.savefile2");  // dangling: exists() says free

    // Number 0 is a file, 1 a link to a file and 2 a link to nothing, so the save has to settle on
    // 3. Opening 1 or 2 through the link would overwrite "victim" or create "would_be_created" in
    // the other folder.
    atomic_save_file out(dir.at("cache.json"), true);
    ASSERT_EQ(out.status, atomic_save_file::open);
    EXPECT_EQ(out.temporary, dir.at("cache.json.savefile3"));
    EXPECT_TRUE(out.write("data", 4));
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(testsupport::TempDir::read(dir.native("cache.json")), "data");
    EXPECT_EQ(testsupport::TempDir::read(outside.native("victim")), "outside");
    EXPECT_FALSE(present(outside.native("would_be_created")));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("cache.json.savefile0")), "someone else's");
}

TEST(AtomicSaveFile, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
    Folder outside;
    outside.write("real", "outside");
    Folder dir;
    dir.link(outside.native("real"), "target");
    atomic_save_file out(dir.at("target"), true);
    ASSERT_EQ(out.status, atomic_save_file::open);
    EXPECT_TRUE(out.write("new", 3));
    ASSERT_TRUE(out.commit());
    struct stat st {};
    // lstat looks at the entry itself, so a regular file here proves that the link was replaced;
    // stat would also report one if the link were still there.
    ASSERT_EQ(::lstat(dir.native("target").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(testsupport::TempDir::read(outside.native("real")), "outside");
}

TEST(AtomicSaveFile, AllNamesTaken) {
    Folder dir;
    // Takes the names 0 to 9999, the whole range a save tries. The bound has to follow the
    // implementation: if more numbers were tried, the save would open at 10000.
    for (int n = 0; n < 10000; ++n) {
        int fd = ::open(dir.native("t.savefile" + std::to_string(n)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    atomic_save_file out(dir.at("t"), true);
    EXPECT_EQ(out.status, atomic_save_file::create_failed);
    // Running out of names leaves the error clear, so a caller has to look at the status and not
    // at the error alone.
    EXPECT_EQ(out.error, cleared);
    EXPECT_FALSE(present(dir.native("t")));
}

TEST(AtomicSaveFile, AbandonedSavesLeaveTheTargetAlone) {
    Folder dir;
    dir.write("target", "old");
    {
        atomic_save_file out(dir.at("target"), true);
        EXPECT_TRUE(out.write("partial", 7));
    }  // destroyed without commit
    {
        atomic_save_file out(dir.at("target"), true);
        EXPECT_TRUE(out.write("partial", 7));
        out.abort();
        EXPECT_EQ(out.status, atomic_save_file::aborted);
        EXPECT_EQ(out.error, cleared);
        EXPECT_FALSE(out.commit());
    }
    {
        // Unlike abort, discard reports into the caller's code and leaves the status at open.
        // Further writes are still refused, so the status alone does not tell that a save can be
        // written to.
        atomic_save_file out(dir.at("target"), true);
        std::error_code ec = stale();
        EXPECT_TRUE(out.discard(ec));
        EXPECT_EQ(ec, cleared);
        EXPECT_EQ(out.status, atomic_save_file::open);
        EXPECT_FALSE(out.write("x", 1));
    }
    EXPECT_EQ(testsupport::TempDir::read(dir.native("target")), "old");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"target"});
}

// Each case breaks one step of a save. Whichever step it is, the old target must survive, the
// temporary must be gone, and the status and error must name the step that failed.
TEST(AtomicSaveFile, InjectedFailures) {
    struct Case {
        const char* what;
        void (*arrange)(faulty_filesystem&);
        bool write_ok;
        int status;
        std::error_code ec;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"write",
         [](faulty_filesystem& f) { f.writes_before_failure = 0; },
         false,
         atomic_save_file::write_failed,
         errc(ENOSPC),
         {"target"}},
        {"rename",
         [](faulty_filesystem& f) { f.fail_rename = true; },
         true,
         atomic_save_file::commit_failed,
         errc(EXDEV),
         {"target"}},
        // A close that fails removes its temporary too.
        {"close",
         [](faulty_filesystem& f) { f.fail_close = true; },
         true,
         atomic_save_file::commit_failed,
         errc(EIO),
         {"target"}},
        // Data that may not be on the disk is never renamed over the target.
        {"sync_file",
         [](faulty_filesystem& f) { f.fail_sync_file = true; },
         true,
         atomic_save_file::commit_failed,
         errc(EIO),
         {"target"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder dir;
        dir.write("target", "old");
        auto* faulty = new faulty_filesystem;
        c.arrange(*faulty);
        // From here the folder is used through the faulty filesystem; the save below is
        // constructed after it and destroyed before it.
        InstalledFilesystem installed(faulty);
        atomic_save_file out(dir.at("target"), true);
        ASSERT_EQ(out.status, atomic_save_file::open);
        EXPECT_EQ(out.write("new", 3), c.write_ok);
        // In the "write" case this commit is refused because of the earlier failure, and
        // write_failed with ENOSPC must survive it. In the other cases the commit itself meets the
        // failure.
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.error, c.ec);
        EXPECT_FALSE(out.write("more", 4));
        EXPECT_EQ(testsupport::TempDir::read(dir.native("target")), "old");
        EXPECT_EQ(entries(dir), c.left);
    }
}

TEST(AtomicSaveFile, CommitFlushesTheDataBeforeTheRenameAndTheFolderAfter) {
    Folder dir;
    dir.write("target", "old");
    auto* faulty = new faulty_filesystem;
    InstalledFilesystem installed(faulty);
    {
        atomic_save_file out(dir.at("target"), true);
        ASSERT_TRUE(out.write("new", 3));
        ASSERT_TRUE(out.commit());
    }
    // The order is the guarantee: data is flushed before the rename, so the target's name never
    // leads to content that is not on the disk, and the folder is flushed after it, so the rename
    // itself lasts.
    EXPECT_EQ(faulty->calls, (std::vector<std::string>{"sync_file", "close", "rename " + dir.native("target"),
                                                       "sync_directory " + dir.at().string()}));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("target")), "new");

    // Deferred: no flush of its own; the caller flushes the file system once.
    faulty->calls.clear();
    for (const char* name : {"a", "b"}) {
        atomic_save_file out(dir.at(name), true, atomic_save_file::flush::deferred);
        ASSERT_TRUE(out.write("data", 4));
        ASSERT_TRUE(out.commit());
        EXPECT_EQ(out.status, atomic_save_file::committed);
    }
    // Two deferred saves record only a close and a rename each, with neither sync_file nor
    // sync_directory. Until the caller flushes, committed does not mean on the disk.
    EXPECT_EQ(faulty->calls,
              (std::vector<std::string>{"close", "rename " + dir.native("a"), "close", "rename " + dir.native("b")}));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("b")), "data");
}

TEST(AtomicSaveFile, AFailedFolderFlushIsReportedAfterTheRename) {
    Folder dir;
    dir.write("target", "old");
    auto* faulty = new faulty_filesystem;
    faulty->fail_sync_directory = true;
    InstalledFilesystem installed(faulty);
    atomic_save_file out(dir.at("target"), true);
    ASSERT_TRUE(out.write("new", 3));
    // Commit returns false although the target already holds the new content. folder_sync_failed
    // sets this case apart from commit_failed, where the old content is still there.
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(out.status, atomic_save_file::folder_sync_failed);
    EXPECT_EQ(out.error, errc(EIO));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("target")), "new");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"target"});
}

TEST(AtomicSaveFile, AFailingCloseStillRemovesTheTemporary) {
    // Abandoned by abort(), discard() or destruction: the close fails, the temporary still goes.
    struct Case {
        const char* what;
        void (*finish)(atomic_save_file&);
    };
    const Case cases[] = {
        {"abort",
         [](atomic_save_file& out) {
             // abort returns nothing, so the failed close shows up in the save's own error;
             // discard hands it to the caller's code instead.
             out.abort();
             EXPECT_EQ(out.error, errc(EIO));
         }},
        {"discard",
         [](atomic_save_file& out) {
             std::error_code ec;
             EXPECT_FALSE(out.discard(ec));
             EXPECT_EQ(ec, errc(EIO));
         }},
        {"destruction", [](atomic_save_file&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder dir;
        dir.write("target", "old");
        auto* faulty = new faulty_filesystem;
        InstalledFilesystem installed(faulty);
        {
            atomic_save_file out(dir.at("target"), true);
            ASSERT_EQ(out.status, atomic_save_file::open);
            EXPECT_TRUE(out.write("new", 3));
            // Set only after the write, so that the failure hits the final close. The injected
            // close does close the file and then reports EIO.
            faulty->fail_close = true;
            // The "destruction" case does nothing here; its cleanup happens at the end of this
            // scope, while the faulty filesystem is still installed.
            c.finish(out);
        }
        EXPECT_EQ(testsupport::TempDir::read(dir.native("target")), "old");
        EXPECT_EQ(entries(dir), std::vector<std::string>{"target"});
    }
}

}  // namespace
