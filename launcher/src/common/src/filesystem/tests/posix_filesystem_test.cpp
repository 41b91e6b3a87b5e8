/*
 * Checks posix_filesystem on a real temporary tree: what each call returns, what it leaves on disk
 * and what it does to ec. Every fixture test has its own folder and filesystem object. ec often
 * starts with a stale error, so that a success has to clear it, while a few calls are held to
 * leaving it untouched. /dev/full and a custom stdio stream supply write errors that an ordinary
 * folder cannot. The closing tests cover the global instance and the base class, whose operations
 * report that they are unsupported.
 */
#include "filesystem/posix_filesystem.h"
#include "filesystem/stream_buffer.h"

#include "fs_test_helpers.h"
#include "scoped_env.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/statvfs.h>

namespace {

using namespace fstest;
using fs::file_type;

// Holds 0 in the system category, the state that clear() leaves behind.
const std::error_code cleared;

class PosixFilesystem : public ::testing::Test {
protected:
    // Called directly and not through the global instance, so these tests do not depend on what
    // set_filesystem has installed.
    fs::posix_filesystem fsys;
    Folder dir;
};

TEST_F(PosixFilesystem, QueriesFollowOrKeepLinksAsSpecified) {
    // Both files are ten bytes long, the script line included, so they share the size 10 in the
    // table.
    dir.write("file", "0123456789");
    dir.write("tool", "#!/bin/sh\n");
    ::chmod(dir.native("tool").c_str(), 0755);
    dir.mkdir("sub");
    dir.link("nowhere", "dangling");
    dir.link("file", "to_file");

    // One name with its expected answers: status and exists follow a link, symlink_status
    // describes the link itself.
    struct Case {
        std::string name;
        bool exists;
        fs::file_status status, symlink_status;
        std::uint64_t size;
    };
    const std::uint64_t ones = fs::all_ones;
    // permissions is 1 for an executable file and also for directories and links, 0 for a plain
    // file, and 0xFFFF where nothing was found. A dangling link is missing to status but present
    // to symlink_status. "file/below" counts as missing too, although its parent is a file and not
    // a folder.
    const Case cases[] = {
        {"file", true, {file_type::regular, 0}, {file_type::regular, 0}, 10},
        {"tool", true, {file_type::regular, 1}, {file_type::regular, 1}, 10},
        {"sub", true, {file_type::directory, 1}, {file_type::directory, 1}, ones},
        {"dangling", false, {file_type::not_found, 0xFFFF}, {file_type::symlink, 1}, ones},
        {"to_file", true, {file_type::regular, 0}, {file_type::symlink, 1}, 10},
        {"missing", false, {file_type::not_found, 0xFFFF}, {file_type::not_found, 0xFFFF}, ones},
        {"file/below", false, {file_type::not_found, 0xFFFF}, {file_type::not_found, 0xFFFF}, ones},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec = stale();
        EXPECT_EQ(fsys.exists(dir.at(c.name), ec), c.exists);
        // Cleared for missing names as well: that something is not there is an answer, not an
        // error.
        EXPECT_EQ(ec, cleared);
        ec = stale();
        fs::file_status st = fsys.status(dir.at(c.name), ec);
        EXPECT_EQ(st.type, c.status.type);
        EXPECT_EQ(st.permissions, c.status.permissions);
        EXPECT_EQ(ec, cleared);
        st = fsys.symlink_status(dir.at(c.name), ec);
        EXPECT_EQ(st.type, c.symlink_status.type);
        EXPECT_EQ(st.permissions, c.symlink_status.permissions);
        EXPECT_EQ(ec, cleared);
        ec = stale();
        // all_ones alone does not mean failure. A directory gives it with ec cleared, because it
        // exists but has no file size; a missing name gives it with ec set.
        EXPECT_EQ(fsys.file_size(dir.at(c.name), ec), c.size);
        if (c.exists)
            EXPECT_EQ(ec, cleared);
        else
            EXPECT_TRUE(ec);
    }

    std::error_code ec;
    // A device behaves like the directory above: it exists, has no size, and that is no error.
    EXPECT_EQ(fsys.status("/dev/null", ec).type, file_type::character);
    EXPECT_EQ(fsys.file_size("/dev/null", ec), fs::all_ones);
    EXPECT_EQ(ec, cleared);
}

TEST_F(PosixFilesystem, UnreadableDirectoryAndReadOnlyFile) {
    // Root passes permission checks, so the denials below only show for an ordinary user.
    RUN_UNPRIVILEGED();
    dir.mkdir("locked");
    dir.write("locked/inside", "x");
    dir.write("readonly", "x");
    ::chmod(dir.native("readonly").c_str(), 0444);
    ::chmod(dir.native("locked").c_str(), 0);

    std::error_code ec;
    fs::file_status st = fsys.status(dir.at("locked/inside"), ec);
    // unknown and not not_found: when the lookup is denied, nothing can be said about whether the
    // entry exists.
    EXPECT_EQ(st.type, file_type::unknown);
    EXPECT_EQ(st.permissions, 0xFFFFu);
    EXPECT_EQ(ec, errc(EACCES));
    // A false from exists is therefore conclusive only while ec is clear.
    EXPECT_FALSE(fsys.exists(dir.at("locked/inside"), ec));
    EXPECT_EQ(ec, errc(EACCES));

    ec = stale();
    // Denied write access is the answer to the question asked, so ec is cleared. In the next test
    // a missing file also gives false, but with ENOENT.
    EXPECT_FALSE(fsys.is_writable(dir.at("readonly"), ec));
    EXPECT_EQ(ec, cleared);
    auto listing = fsys.open_directory(dir.at("locked"), ec);
    EXPECT_EQ(ec, errc(EACCES));
    // A failed open still returns a listing, one already at its end, so a loop over it runs zero
    // times without a null check.
    EXPECT_TRUE(listing->at_end());
    ::chmod(dir.native("locked").c_str(), 0755);
}

TEST_F(PosixFilesystem, IsWritable) {
    dir.write("file", "x");
    std::error_code ec = stale();
    EXPECT_TRUE(fsys.is_writable(dir.at("file"), ec));
    EXPECT_EQ(ec, cleared);
    EXPECT_FALSE(fsys.is_writable(dir.at("missing"), ec));
    EXPECT_EQ(ec, errc(ENOENT));
}

TEST_F(PosixFilesystem, DirectoryListing) {
    dir.write("a", "");
    dir.mkdir("b");
    dir.link("a", "c");
    std::error_code ec = stale();
    auto listing = fsys.open_directory(dir.at(), ec);
    EXPECT_EQ(ec, cleared);
    ASSERT_TRUE(listing);
    // The system returns entries in no fixed order, so they are collected in a set. "." and ".."
    // must not appear in it.
    std::set<std::string> names;
    std::string name;
    // at_end() turns true only after a call to next() that finds nothing. That last call returns
    // false and empties name, so the result has to be tested before name is used.
    while (!listing->at_end())
        if (listing->next(ec, name)) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ec, cleared);
    EXPECT_TRUE(name.empty());

    auto missing = fsys.open_directory(dir.at("missing"), ec);
    ASSERT_TRUE(missing);
    EXPECT_EQ(ec, errc(ENOENT));
    EXPECT_TRUE(missing->at_end());
    // Reading on after a failed open reports EINVAL, not the reason the open failed; that one must
    // be taken from the open itself.
    EXPECT_FALSE(missing->next(ec, name));
    EXPECT_EQ(ec, errc(EINVAL));

    EXPECT_TRUE(fsys.open_directory(dir.at("a"), ec)->at_end());
    EXPECT_EQ(ec, errc(ENOTDIR));
}

TEST_F(PosixFilesystem, CreateAndRemoveDirectory) {
    dir.mkdir("existing");
    dir.write("existing/file", "x");
    dir.mkdir("target");
    dir.link("target", "link_to_dir");
    struct Case {
        std::string name;
        bool exist_ok;
        bool result;
        std::error_code ec;
    };
    // exist_ok forgives only a real directory under that name. A link to a directory or a plain
    // file still gives EEXIST, so a caller that gets true knows the name itself is a folder.
    const Case creates[] = {
        {"new", false, true, cleared},
        {"existing", true, true, cleared},
        {"existing", false, false, errc(EEXIST)},
        {"link_to_dir", true, false, errc(EEXIST)},
        {"existing/file", true, false, errc(EEXIST)},
        {"missing/child", true, false, errc(ENOENT)},
        {"existing/file/x", true, false, errc(ENOTDIR)},
    };
    for (const auto& c : creates) {
        SCOPED_TRACE(c.name + (c.exist_ok ? " exist_ok" : ""));
        std::error_code ec = stale();
        EXPECT_EQ(fsys.create_directory(dir.at(c.name), ec, c.exist_ok), c.result);
        EXPECT_EQ(ec, c.ec);
    }
    // Folders are requested with mode 0775 and the umask takes bits away: with 022 the result is
    // 0755. The umask can only be read by setting it, so the lambda sets 0 and puts the old value
    // back at once.
    EXPECT_EQ(
        mode_of(dir.native("new")), 0775 & ~[] {
            mode_t m = ::umask(0);
            ::umask(m);
            return m;
        }());

    // "new" comes from the loop above, so the order matters. A folder with content is refused and
    // not emptied, and a link is refused even if it leads to a folder.
    const std::pair<std::string, std::error_code> removes[] = {
        {"new", cleared}, {"missing", errc(ENOENT)}, {"existing", errc(ENOTEMPTY)}, {"link_to_dir", errc(ENOTDIR)}};
    for (const auto& [name, expected] : removes) {
        SCOPED_TRACE(name);
        std::error_code ec = stale();
        // An error_code converts to true when it holds an error, so !expected is the return value
        // that goes with it.
        EXPECT_EQ(fsys.remove_directory(dir.at(name), ec), !expected);
        EXPECT_EQ(ec, expected);
    }
    EXPECT_FALSE(present(dir.native("new")));
    EXPECT_TRUE(present(dir.native("target")));
}

TEST_F(PosixFilesystem, SetExecutable) {
    dir.write("plain", "x");
    ::chmod(dir.native("plain").c_str(), 0644);
    dir.mkdir("sub");
    dir.link("plain", "link");
    std::error_code ec = stale();
    // 0644 becomes 0755 by adding the execute bit for owner, group and others, and the call with
    // false takes the same three away.
    EXPECT_TRUE(fsys.set_executable(dir.at("plain"), true, ec));
    EXPECT_EQ(ec, cleared);
    EXPECT_EQ(mode_of(dir.native("plain")), 0755u);
    EXPECT_TRUE(fsys.set_executable(dir.at("plain"), false, ec));
    EXPECT_EQ(mode_of(dir.native("plain")), 0644u);
    // Directories and links are refused with EINVAL. Following the link would have changed the
    // mode of "plain", which is checked after the loop.
    for (const char* name : {"sub", "link"}) {
        EXPECT_FALSE(fsys.set_executable(dir.at(name), true, ec)) << name;
        EXPECT_EQ(ec, errc(EINVAL)) << name;
    }
    EXPECT_EQ(mode_of(dir.native("plain")), 0644u);  // the link's target was not touched
    EXPECT_FALSE(fsys.set_executable(dir.at("missing"), true, ec));
    EXPECT_EQ(ec, errc(ENOENT));
}

TEST_F(PosixFilesystem, TempDirectoryFromEnvironment) {
    const char* names[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};
    testsupport::ScopedEnv env{"TMPDIR", "TMP", "TEMP", "TEMPDIR"};
    struct Case {
        std::vector<std::pair<const char*, const char*>> set;
        std::string expected;
    };
    // The first variable with a non-empty value wins, in the order TMPDIR, TMP, TEMP, TEMPDIR:
    // with TEMPDIR=/d and TEMP=/c the result is /c. With none left it is /tmp. The value is parsed
    // as a path, so "/a/" prints as "/a", and it is returned without a check that the folder
    // exists.
    const Case cases[] = {
        {{}, "/tmp"},
        {{{"TMP", "/var/tmp"}}, "/var/tmp"},
        {{{"TEMPDIR", "/d"}, {"TEMP", "/c"}}, "/c"},
        {{{"TMPDIR", "/a/"}, {"TMP", "/b"}}, "/a"},
        {{{"TMPDIR", ""}, {"TMP", "/b"}}, "/b"},  // set but empty counts as unset
        {{{"TMPDIR", ""}}, "/tmp"},
    };
    for (const auto& cs : cases) {
        // Starts each case from nothing, so that neither the previous case nor the environment of
        // the test run can decide the result.
        for (const char* n : names)
            ::unsetenv(n);
        for (const auto& [n, v] : cs.set)
            ::setenv(n, v, 1);
        std::error_code ec = stale();
        EXPECT_EQ(fsys.temp_directory_path(ec).string(), cs.expected);
        EXPECT_EQ(ec, cleared);
    }
}

TEST_F(PosixFilesystem, SpaceClimbsToTheNearestExistingAncestor) {
    std::error_code ec = stale();
    // None of x, y and z exists, so the query climbs three levels to the temporary folder. This
    // lets a caller ask about the space for a target before creating it.
    fs::space_info info = fsys.space(dir.at("x/y/z"), ec);
    EXPECT_EQ(ec, cleared);
    ASSERT_TRUE(info.valid);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(dir.path().c_str(), &vfs), 0);
    // f_blocks counts units of f_frsize bytes, not of f_bsize: 1000 blocks of 4096 would be
    // 4096000 bytes.
    EXPECT_EQ(info.capacity, vfs.f_blocks * vfs.f_frsize);
    // free includes the blocks kept for root, which available leaves out, so the two may differ.
    EXPECT_GE(info.free, info.available);
    EXPECT_GT(info.capacity, 0u);

    dir.write("file", "x");
    info = fsys.space(dir.at("file/below/x"), ec);
    EXPECT_TRUE(info.valid);  // "file/below" reads as missing, so "file" is measured
}

TEST_F(PosixFilesystem, PreallocateFile) {
    std::error_code ec = stale();
    ASSERT_TRUE(fsys.preallocate_file(dir.at("big"), 4096, ec));
    EXPECT_EQ(ec, cleared);
    // The file really has the requested length and reads as zero bytes.
    EXPECT_EQ(testsupport::TempDir::read(dir.native("big")), std::string(4096, '\0'));
    // A request for 0 bytes still leaves a file of one byte, so its size is not always the size
    // asked for.
    ASSERT_TRUE(fsys.preallocate_file(dir.at("zero"), 0, ec));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("zero")), std::string(1, '\0'));
    EXPECT_FALSE(fsys.preallocate_file(dir.at("missing/x"), 1, ec));
    EXPECT_EQ(ec, errc(ENOENT));
}

TEST_F(PosixFilesystem, ReadWriteSeekAndSize) {
    dir.write("ten", "0123456789");
    std::error_code ec = stale();
    fs::file_handle file = fsys.open_file(dir.at("ten"), "rb", ec);
    ASSERT_TRUE(file);
    EXPECT_EQ(ec, cleared);
    // The descriptor has to be closed on exec, or a program started while the file is open would
    // inherit it.
    int flags = ::fcntl(::fileno(static_cast<FILE*>(file.native())), F_GETFD);
    EXPECT_TRUE(flags & FD_CLOEXEC);

    EXPECT_EQ(fsys.open_file_size(file, ec), 10u);
    std::string buffer;
    // The count is an upper limit: fewer bytes than asked for is still a success.
    EXPECT_TRUE(fsys.read(file, buffer, 32768, ec));
    EXPECT_EQ(buffer, "0123456789");
    // The end of the file is a success with an empty buffer. A reading loop has to stop on the
    // empty buffer, because waiting for false would never end it.
    EXPECT_TRUE(fsys.read(file, buffer, 32768, ec));
    EXPECT_TRUE(buffer.empty());
    // Offsets count from the start of the file: position 4 and three bytes give "456".
    EXPECT_TRUE(fsys.seek(file, 4, ec));
    EXPECT_TRUE(fsys.read(file, buffer, 3, ec));
    EXPECT_EQ(buffer, "456");
    EXPECT_EQ(fsys.open_file_size(file, ec), 10u);
    EXPECT_TRUE(fsys.read(file, buffer, 3, ec));  // the size query kept the position
    EXPECT_EQ(buffer, "789");
    EXPECT_TRUE(fsys.close_file(file, ec));
    EXPECT_FALSE(file);

    ec = stale();
    EXPECT_TRUE(fsys.close_file(file, ec));  // null handle: true, ec untouched
    EXPECT_EQ(ec, stale());
    // Closing reset the handle, and apart from close_file the operations refuse a null handle with
    // EINVAL.
    EXPECT_FALSE(fsys.read(file, buffer, 4, ec));
    EXPECT_EQ(ec, errc(EINVAL));
    EXPECT_FALSE(fsys.seek(file, 0, ec));
    EXPECT_EQ(ec, errc(EINVAL));
    EXPECT_EQ(fsys.open_file_size(file, ec), fs::all_ones);
    EXPECT_EQ(ec, errc(EINVAL));

    fs::file_handle out = fsys.open_file(dir.at("out"), "wb", ec);
    ASSERT_TRUE(out);
    EXPECT_TRUE(fsys.write(out, "abc", 3, ec));
    // With a count of 0 the data pointer is not needed, so null is accepted.
    EXPECT_TRUE(fsys.write(out, nullptr, 0, ec));
    EXPECT_TRUE(fsys.close_file(out, ec));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("out")), "abc");

    EXPECT_FALSE(fsys.open_file(dir.at("missing/x"), "wb", ec));
    EXPECT_EQ(ec, errc(ENOENT));
    EXPECT_FALSE(fsys.open_file(dir.at("ten"), "q", ec));
    EXPECT_EQ(ec, errc(EINVAL));
}

TEST_F(PosixFilesystem, FailedWritesAndClosesReportTheSystemError) {
    std::error_code ec;
    // /dev/full opens like a normal file but answers writes with ENOSPC.
    fs::file_handle full = fsys.open_file("/dev/full", "wb", ec);
    ASSERT_TRUE(full);
    std::string block(1 << 20, 'x');  // larger than the stream buffer: fwrite reaches the device
    ec.clear();
    EXPECT_FALSE(fsys.write(full, block.data(), block.size(), ec));
    EXPECT_EQ(ec, errc(ENOSPC));
    (void)fsys.close_file(full, ec);  // whatever the failed write left buffered fails here again

    full = fsys.open_file("/dev/full", "wb", ec);
    ASSERT_TRUE(fsys.write(full, "x", 1, ec));  // buffered
    // The single byte only reached the stream buffer, so the write succeeded and the full device
    // first shows at the close. A caller that ignores the result of close_file would lose data
    // unnoticed.
    EXPECT_FALSE(fsys.close_file(full, ec));
    EXPECT_EQ(ec, errc(ENOSPC));
    // The handle is reset even though the close failed, so there is nothing to close a second
    // time.
    EXPECT_FALSE(full);
}

// A stream whose device refuses bytes without saying why (errno stays 0).
ssize_t refuse_silently(void*, const char*, size_t) {
    // For a stream made by fopencookie, a write function that returns 0 reports an error; clearing
    // errno takes away the reason.
    errno = 0;
    return 0;
}

TEST_F(PosixFilesystem, AFailedWriteWithoutErrnoStillReportsAnError) {
    cookie_io_functions_t io{};
    io.write = refuse_silently;
    FILE* stream = ::fopencookie(nullptr, "w", io);
    ASSERT_TRUE(stream);
    ::setvbuf(stream, nullptr, _IONBF, 0);
    fs::file_handle file(stream);
    std::error_code ec;
    // The stream is unbuffered, so the three bytes reach refuse_silently during this call; with a
    // buffer the write would have succeeded. Without a substitute for the missing errno, false
    // would come with an ec that says success, so EIO is reported.
    EXPECT_FALSE(fsys.write(file, "abc", 3, ec));
    EXPECT_EQ(ec, errc(EIO));
    (void)fsys.close_file(file, ec);  // only frees the stream here
}

TEST_F(PosixFilesystem, ExclusiveOpenRefusesAnyExistingEntry) {
    dir.write("file", "keep");
    dir.write("outside", "outside");
    dir.link("outside", "link");
    dir.link("nowhere", "dangling");
    for (const char* name : {"file", "link", "dangling"}) {
        SCOPED_TRACE(name);
        std::error_code ec;
        // "x" demands that the name is free. A link occupies its name whether or not its target
        // exists, so the dangling one is refused too and its target is not created through it.
        EXPECT_FALSE(fsys.open_file(dir.at(name), "wbx", ec));
        EXPECT_EQ(ec, errc(EEXIST));
    }
    EXPECT_EQ(testsupport::TempDir::read(dir.native("file")), "keep");
    EXPECT_EQ(testsupport::TempDir::read(dir.native("outside")), "outside");
    EXPECT_FALSE(present(dir.native("nowhere")));
}

TEST_F(PosixFilesystem, ExclusiveRenameReplacesNothing) {
    dir.write("from", "moved");
    dir.write("file", "keep");
    dir.link("nowhere", "dangling");
    ASSERT_EQ(::mkdir(dir.native("empty").c_str(), 0700), 0);
    // A plain rename would silently replace the file and the dangling link. The same source serves
    // all three rounds, since a refused rename leaves it in place; the successful one after the
    // loop relies on that.
    for (const char* name : {"file", "dangling", "empty"}) {
        SCOPED_TRACE(name);
        std::error_code ec;
        EXPECT_FALSE(fsys.rename_exclusive(dir.at("from"), dir.at(name), ec));
        EXPECT_EQ(ec, errc(EEXIST));
    }
    EXPECT_EQ(testsupport::TempDir::read(dir.native("file")), "keep");
    std::error_code ec;
    EXPECT_TRUE(fsys.rename_exclusive(dir.at("from"), dir.at("to"), ec));
    EXPECT_EQ(ec, cleared);
    EXPECT_EQ(testsupport::TempDir::read(dir.native("to")), "moved");
    EXPECT_FALSE(present(dir.native("from")));
}

TEST_F(PosixFilesystem, NoFollowOpenRefusesOnlyALink) {
    struct Case {
        const char* name;
        const char* mode;
        std::error_code error;
        const char* content;  // of the name afterwards; null: nothing there
    };
    // "n" refuses a link as the final name with ELOOP and otherwise changes nothing: "a" appends
    // to give "keep+", "w" truncates to leave "+", and a missing file is created. A dangling link
    // is refused just like one with a target.
    const Case cases[] = {
        {"file", "an", cleared, "keep+"},         {"file", "wn", cleared, "+"},
        {"file", "rbn", cleared, "keep"},         {"missing", "wbn", cleared, "+"},
        {"link", "an", errc(ELOOP), nullptr},     {"link", "wn", errc(ELOOP), nullptr},
        {"dangling", "an", errc(ELOOP), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.mode);
        // A folder of its own for each case, because the successful opens change the file that the
        // next case expects to hold "keep".
        Folder scratch;
        scratch.write("file", "keep");
        scratch.write("outside", "outside");
        scratch.link("outside", "link");
        scratch.link("nowhere", "dangling");
        std::error_code ec = stale();
        fs::file_handle h = fsys.open_file(scratch.at(c.name), c.mode, ec);
        EXPECT_EQ(ec, c.error);
        EXPECT_EQ(h.is_open(), !c.error);
        // Skips the refused opens, whose handle is null, and the one case opened for reading.
        if (h && c.mode[0] != 'r') {
            EXPECT_TRUE(fsys.write(h, "+", 1, ec));
        }
        // Holds for the refused cases as well, since closing a null handle returns true.
        EXPECT_TRUE(fsys.close_file(h, ec));
        if (c.content) {
            EXPECT_EQ(testsupport::TempDir::read(scratch.native(c.name)), c.content);
        }
        EXPECT_EQ(testsupport::TempDir::read(scratch.native("outside")), "outside");
        EXPECT_FALSE(present(scratch.native("nowhere")));
    }
}

TEST_F(PosixFilesystem, FlushHandsTheBufferedBytesToTheSystem) {
    std::error_code ec;
    fs::file_handle h = fsys.open_file(dir.at("file"), "wb", ec);
    ASSERT_TRUE(h);
    ASSERT_TRUE(fsys.write(h, "abc", 3, ec));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("file")), "");  // still in the stream buffer
    ec = stale();
    // After a flush other readers see the bytes although the file is still open. That makes them
    // visible, but does not force them to the disk as sync_file does.
    EXPECT_TRUE(fsys.flush(h, ec));
    EXPECT_EQ(ec, stale());  // untouched on success
    EXPECT_EQ(testsupport::TempDir::read(dir.native("file")), "abc");
    ASSERT_TRUE(fsys.close_file(h, ec));
    EXPECT_FALSE(fsys.flush(h, ec));
    EXPECT_EQ(ec, errc(EINVAL));

    fs::file_handle full = fsys.open_file("/dev/full", "wb", ec);
    ASSERT_TRUE(full);
    ASSERT_TRUE(fsys.write(full, "x", 1, ec));  // buffered
    // A flush brings the device error forward, so a caller need not wait for the close to learn of
    // it.
    EXPECT_FALSE(fsys.flush(full, ec));
    EXPECT_EQ(ec, errc(ENOSPC));
    (void)fsys.close_file(full, ec);  // the failed flush dropped the buffer: nothing left to fail
}

// Chunks of a download or a copy reach the system in whole 64 KiB buffers, not in stdio's
// 4 KiB blocks; every byte still arrives, in order, for each of several streams open at once.
TEST_F(PosixFilesystem, WritingStreamsGatherSmallWritesInALargeBuffer) {
    const std::size_t chunk = 16 << 10;
    const std::size_t buffered = fs::stream_buffer_size;
    std::error_code ec;
    fs::file_handle a = fsys.open_file(dir.at("a"), "wbx", ec);
    // Opened for appending, so that this mode is seen to get the large buffer as well.
    fs::file_handle b = fsys.open_file(dir.at("b"), "ab", ec);
    ASSERT_TRUE(a && b);
    std::string written_a, written_b;
    // Stops before the buffer would be full: with 64 KiB the rounds are 0, 16 and 32 KiB, so each
    // stream holds 48 KiB.
    for (std::size_t done = 0; done + chunk < buffered; done += chunk) {
        // A different letter for each chunk, small in one stream and capital in the other, would
        // expose swapped chunks or a buffer shared between the streams.
        const std::string piece_a(chunk, static_cast<char>('a' + done / chunk));
        const std::string piece_b(chunk, static_cast<char>('A' + done / chunk));
        ASSERT_TRUE(fsys.write(a, piece_a.data(), piece_a.size(), ec));
        ASSERT_TRUE(fsys.write(b, piece_b.data(), piece_b.size(), ec));
        written_a += piece_a;
        written_b += piece_b;
    }
    EXPECT_EQ(testsupport::TempDir::read(dir.native("a")), "");  // all of it still in the buffer
    EXPECT_EQ(testsupport::TempDir::read(dir.native("b")), "");
    // Past a full buffer: the system gets exactly that buffer, the rest waits.
    const std::string more(2 * chunk, 'z');
    // The first of these fills the buffer to 64 KiB and the second overflows it, so of 80 KiB
    // written the file shows the first 64.
    ASSERT_TRUE(fsys.write(a, more.data(), chunk, ec));
    ASSERT_TRUE(fsys.write(a, more.data() + chunk, chunk, ec));
    written_a += more;
    EXPECT_EQ(testsupport::TempDir::read(dir.native("a")), written_a.substr(0, buffered));
    ASSERT_TRUE(fsys.close_file(a, ec));
    ASSERT_TRUE(fsys.close_file(b, ec));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("a")), written_a);
    EXPECT_EQ(testsupport::TempDir::read(dir.native("b")), written_b);

    // A stream only read keeps stdio's own buffer; reads are unchanged.
    fs::file_handle r = fsys.open_file(dir.at("a"), "rb", ec);
    ASSERT_TRUE(r);
    std::string back;
    // Asks for one byte more than was written, so an extra byte in the file would be noticed.
    ASSERT_TRUE(fsys.read(r, back, written_a.size() + 1, ec));
    EXPECT_EQ(back, written_a);
    ASSERT_TRUE(fsys.close_file(r, ec));
}

TEST_F(PosixFilesystem, LinksRenameAndRemove) {
    dir.write("file", "x");
    std::error_code ec = stale();
    ::testing::internal::CaptureStderr();
    // The link name comes first and its target second, the reverse of the system call symlink.
    EXPECT_TRUE(fsys.create_symlink(dir.at("link"), "file", ec));
    EXPECT_FALSE(fsys.create_symlink(dir.at("link"), "other", ec));
    std::string printed = ::testing::internal::GetCapturedStderr();
    // The line is printed for the refused second attempt too, so it records an attempt and not a
    // link that was made.
    EXPECT_EQ(printed, "Symlink file : " + dir.native("link") + "\nSymlink other : " + dir.native("link") + "\n");
    EXPECT_EQ(ec, errc(EEXIST));

    EXPECT_EQ(fsys.read_symlink(dir.at("link"), ec).string(), "file");
    EXPECT_EQ(ec, cleared);
    // Only the text of the link is read, so the target need not exist. A file that is no link
    // gives EINVAL below.
    std::string long_target(300, 'n');
    dir.link(long_target, "long");
    EXPECT_EQ(fsys.read_symlink(dir.at("long"), ec).string(), long_target);
    EXPECT_TRUE(fsys.read_symlink(dir.at("file"), ec).empty());
    EXPECT_EQ(ec, errc(EINVAL));

    // Links under /proc report size 0: the buffer starts at 4096 bytes.
    char expected[4096] = {};
    // readlink adds no terminator; leaving out the last byte of the zeroed array keeps one.
    ASSERT_GT(::readlink("/proc/self/exe", expected, sizeof expected - 1), 0);
    EXPECT_EQ(fsys.read_symlink("/proc/self/exe", ec).string(), expected);

    EXPECT_TRUE(fsys.rename(dir.at("file"), dir.at("renamed"), ec));
    EXPECT_EQ(ec, cleared);
    EXPECT_FALSE(fsys.rename(dir.at("file"), dir.at("again"), ec));
    EXPECT_EQ(ec, errc(ENOENT));
    EXPECT_TRUE(fsys.remove(dir.at("link"), ec));  // the dangling link itself
    EXPECT_FALSE(present(dir.native("link")));
    EXPECT_FALSE(fsys.remove(dir.at("link"), ec));
    EXPECT_EQ(ec, errc(ENOENT));
}

TEST_F(PosixFilesystem, APathHoldingNulIsRefusedNotTruncated) {
    // Truncated at the NUL, each name would be the existing "file" or "sub".
    dir.write("file", "keep");
    dir.mkdir("sub");
    // The explicit lengths, 6 and 4, carry the NUL into the path; a bare literal would end before
    // it and name the real entry.
    const fs::path file = dir.at(std::string("file\0x", 6));
    const fs::path sub = dir.at(std::string("sub\0", 4));
    const fs::path free_name = dir.at("free");
    struct Case {
        const char* what;
        // Returns true when the operation gave its own failure value, which differs between them:
        // false, an empty path, all_ones, 0 or an ended listing.
        std::function<bool(std::error_code&)> fails;
    };
    const Case cases[] = {
        {"exists", [&](auto& ec) { return !fsys.exists(file, ec); }},
        {"status", [&](auto& ec) { return fsys.status(file, ec).type == file_type::unknown; }},
        {"symlink_status", [&](auto& ec) { return fsys.symlink_status(file, ec).type == file_type::unknown; }},
        {"file_size", [&](auto& ec) { return fsys.file_size(file, ec) == fs::all_ones; }},
        {"read_symlink", [&](auto& ec) { return fsys.read_symlink(file, ec).empty(); }},
        {"is_writable", [&](auto& ec) { return !fsys.is_writable(file, ec); }},
        {"open_directory", [&](auto& ec) { return fsys.open_directory(sub, ec)->at_end(); }},
        {"space", [&](auto& ec) { return !fsys.space(file, ec).valid; }},
        {"preallocate_file", [&](auto& ec) { return !fsys.preallocate_file(file, 10, ec); }},
        {"set_current_path", [&](auto& ec) { return !fsys.set_current_path(sub, ec); }},
        {"canonical", [&](auto& ec) { return fsys.canonical(file, ec).empty(); }},
        {"create_directory", [&](auto& ec) { return !fsys.create_directory(sub, ec, true); }},
        {"remove_directory", [&](auto& ec) { return !fsys.remove_directory(sub, ec); }},
        {"rename from", [&](auto& ec) { return !fsys.rename(file, free_name, ec); }},
        {"rename to", [&](auto& ec) { return !fsys.rename(free_name, file, ec); }},
        {"create_symlink", [&](auto& ec) { return !fsys.create_symlink(file, "target", ec); }},
        {"create_symlink target", [&](auto& ec) { return !fsys.create_symlink(free_name, file, ec); }},
        {"set_executable", [&](auto& ec) { return !fsys.set_executable(file, true, ec); }},
        {"last_write_time", [&](auto& ec) { return fsys.last_write_time(file, ec) == 0; }},
        {"open_file", [&](auto& ec) { return !fsys.open_file(file, "wb", ec); }},
        {"remove", [&](auto& ec) { return !fsys.remove(file, ec); }},
        {"copy_file", [&](auto& ec) { return !fsys.copy_file(free_name, file, false, ec); }},
        {"sync_directory", [&](auto& ec) { return !fsys.sync_directory(sub, ec); }},
        {"sync_filesystem", [&](auto& ec) { return !fsys.sync_filesystem(sub, ec); }},
    };
    // "free" has to exist, so that the operations starting from it have only the NUL to fail on.
    // It also shows that the symlink target is checked before the link is made, since otherwise
    // the taken name would give EEXIST.
    dir.write("free", "free");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        EXPECT_TRUE(c.fails(ec));
        EXPECT_EQ(ec, errc(EINVAL));
    }
    // Had a name been cut at the NUL, "wb" would have emptied this file, remove would have deleted
    // it and set_executable would have changed its mode.
    EXPECT_EQ(testsupport::TempDir::read(dir.native("file")), "keep");
    EXPECT_EQ(mode_of(dir.native("file")) & 0111, 0u);
    EXPECT_TRUE(present(dir.native("sub")));
    EXPECT_EQ(testsupport::TempDir::read(dir.native("free")), "free");
}

TEST_F(PosixFilesystem, Sync) {
    dir.write("file", "x");
    dir.mkdir("sub");
    std::error_code ec = stale();
    fs::file_handle h = fsys.open_file(dir.at("file"), "ab", ec);
    ASSERT_TRUE(h);
    ASSERT_TRUE(fsys.write(h, "yz", 2, ec));
    // Has to flush the stream before it syncs the descriptor; otherwise "yz" would still sit in
    // the stream buffer and the sync would miss it.
    EXPECT_TRUE(fsys.sync_file(h, ec));
    EXPECT_EQ(ec, cleared);
    // The buffered bytes went out with the flush, before any close.
    EXPECT_EQ(testsupport::TempDir::read(dir.native("file")), "xyz");
    ASSERT_TRUE(fsys.close_file(h, ec));
    EXPECT_FALSE(fsys.sync_file(h, ec));
    EXPECT_EQ(ec, errc(EINVAL));

    struct Case {
        std::string name;
        std::error_code directory, filesystem;
    };
    // sync_directory insists on a folder, while sync_filesystem takes any existing entry, since
    // that is enough to find the filesystem it lies on.
    const Case cases[] = {
        {"sub", cleared, cleared},
        {"file", errc(ENOTDIR), cleared},
        {"missing", errc(ENOENT), errc(ENOENT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ec = stale();
        EXPECT_EQ(fsys.sync_directory(dir.at(c.name), ec), !c.directory);
        EXPECT_EQ(ec, c.directory);
        ec = stale();
        EXPECT_EQ(fsys.sync_filesystem(dir.at(c.name), ec), !c.filesystem);
        EXPECT_EQ(ec, c.filesystem);
    }
}

TEST_F(PosixFilesystem, LastWriteTimeOfALinkIsItsOwn) {
    dir.write("file", "x");
    dir.link("file", "link");
    // The half second shows that fractions survive. With -h touch changes the link and not its
    // target, so the two end up with different times.
    ASSERT_EQ(testsupport::run({"touch", "-d", "2001-02-03 04:05:06.5", dir.native("file")}), 0);
    ASSERT_EQ(testsupport::run({"touch", "-h", "-d", "2011-02-03 04:05:06", dir.native("link")}), 0);
    struct stat file_st {
    }, link_st{};
    ::stat(dir.native("file").c_str(), &file_st);
    ::lstat(dir.native("link").c_str(), &link_st);
    std::error_code ec = stale();
    // Nanoseconds since the epoch: the seconds times 1000000000 plus the fraction, here 500000000.
    // The cast keeps the product in 64 bits.
    EXPECT_EQ(fsys.last_write_time(dir.at("file"), ec),
              std::int64_t(file_st.st_mtim.tv_sec) * 1000000000 + file_st.st_mtim.tv_nsec);
    EXPECT_EQ(file_st.st_mtim.tv_nsec, 500000000);
    EXPECT_EQ(fsys.last_write_time(dir.at("link"), ec), std::int64_t(link_st.st_mtim.tv_sec) * 1000000000);
    EXPECT_EQ(ec, stale());  // untouched on success
    // 0 is also a valid time, and a success leaves ec alone, so a caller has to clear ec first and
    // test it afterwards.
    EXPECT_EQ(fsys.last_write_time(dir.at("missing"), ec), 0);
    EXPECT_EQ(ec, errc(ENOENT));
}

TEST_F(PosixFilesystem, CurrentPathAndCanonical) {
    std::error_code ec;
    fs::path before = fsys.current_path(ec);
    ASSERT_FALSE(ec);
    dir.mkdir("sub");
    dir.link("sub", "via");
    // Entered through the link, yet current_path reports the folder it leads to, because the
    // system keeps no record of the way taken.
    ASSERT_TRUE(fsys.set_current_path(dir.at("via"), ec));
    char real[4096];
    ASSERT_TRUE(::realpath(dir.native("sub").c_str(), real));
    EXPECT_EQ(fsys.current_path(ec).string(), real);
    // Resolved against the working directory: up from sub, through via and back to sub.
    EXPECT_EQ(fsys.canonical("../via/.", ec).string(), real);
    EXPECT_TRUE(fsys.canonical("missing", ec).empty());
    EXPECT_EQ(ec, errc(ENOENT));
    EXPECT_FALSE(fsys.set_current_path(dir.at("missing"), ec));
    EXPECT_EQ(ec, errc(ENOENT));
    // The working directory outlives this test, and the temporary folder is no place to leave the
    // process in.
    ASSERT_TRUE(fsys.set_current_path(before, ec));
}

TEST(FileStatus, IsMissing) {
    EXPECT_TRUE(fs::is_missing({file_type::not_found, 0xFFFF}));
    // A default file_status counts as missing, whereas unknown does not: a failed query must not
    // be read as absence.
    EXPECT_TRUE(fs::is_missing(fs::file_status{}));
    for (file_type t : {file_type::regular, file_type::directory, file_type::symlink, file_type::unknown})
        EXPECT_FALSE(fs::is_missing({t, 0})) << static_cast<int>(t);
}

TEST(BaseFilesystem, ReinstallingTheCurrentInstanceKeepsIt) {
    fs::base_filesystem* current = &fs::get_filesystem();
    // Installing the instance already in place must not destroy it, and null is ignored, so a
    // usable filesystem stays installed. The query at the end uses the object to show that it is
    // still alive.
    fs::set_filesystem(current);
    fs::set_filesystem(nullptr);
    EXPECT_EQ(&fs::get_filesystem(), current);
    std::error_code ec;
    EXPECT_TRUE(fs::get_filesystem().exists(fs::path("/"), ec));
}

TEST(BaseFilesystem, EverySlotIsUnsupported) {
    fs::base_filesystem bare;
    const std::error_code unsupported = errc(95);
    std::error_code ec;
    fs::file_handle h;
    std::string buffer;
    // The operation runs while the arguments are evaluated, so ec already holds its code here.
    // Clearing it afterwards makes the next operation set it again; otherwise one that forgot to
    // would pass on the old value.
    auto check = [&](bool neutral, const char* what) {
        EXPECT_TRUE(neutral) << what;
        EXPECT_EQ(ec, unsupported) << what;
        ec.clear();
    };
    auto failed = [](const fs::file_status& st) { return st.type == file_type::unknown && st.permissions == 0xFFFF; };
    check(!bare.exists("/", ec), "exists");
    check(failed(bare.status("/", ec)), "status");
    check(failed(bare.symlink_status("/", ec)), "symlink_status");
    check(bare.file_size("/", ec) == fs::all_ones, "file_size");
    check(bare.read_symlink("/", ec).empty(), "read_symlink");
    check(!bare.is_writable("/", ec), "is_writable");
    // Null here, where posix_filesystem returns an ended listing even on failure, so code that may
    // meet the base class has to test the pointer.
    check(bare.open_directory("/", ec) == nullptr, "open_directory");
    fs::space_info s = bare.space("/", ec);
    check(!s.valid && s.capacity == 0 && s.free == 0 && s.available == 0, "space");
    check(!bare.preallocate_file("/x", 1, ec), "preallocate_file");
    check(bare.temp_directory_path(ec).empty(), "temp_directory_path");
    check(bare.current_path(ec).empty(), "current_path");
    check(!bare.set_current_path("/", ec), "set_current_path");
    check(bare.canonical("/", ec).empty(), "canonical");
    check(!bare.create_directory("/x", ec, true), "create_directory");
    check(!bare.remove_directory("/x", ec), "remove_directory");
    check(!bare.rename("/x", "/y", ec), "rename");
    check(!bare.create_symlink("/x", "/y", ec), "create_symlink");
    check(!bare.copy_file("/x", "/y", false, ec), "copy_file");
    check(!bare.set_executable("/x", true, ec), "set_executable");
    check(bare.last_write_time("/x", ec) == 0, "last_write_time");
    check(!bare.open_file("/x", "rb", ec), "open_file");
    check(bare.open_file_size(h, ec) == fs::all_ones, "open_file_size");
    // The base class fails even for a null handle, which posix_filesystem closes with success.
    check(!bare.close_file(h, ec), "close_file");
    check(!bare.read(h, buffer, 1, ec), "read");
    check(!bare.write(h, "x", 1, ec), "write");
    check(!bare.seek(h, 0, ec), "seek");
    check(!bare.flush(h, ec), "flush");
    check(!bare.sync_file(h, ec), "sync_file");
    check(!bare.sync_directory("/", ec), "sync_directory");
    check(!bare.sync_filesystem("/", ec), "sync_filesystem");
    check(!bare.remove("/x", ec), "remove");
}

}  // namespace
