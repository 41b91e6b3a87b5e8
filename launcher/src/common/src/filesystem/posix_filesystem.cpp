/*
 * Carries out file operations with POSIX calls and C stdio streams. Operations given a path turn
 * it into system text with native_name(), make the call and report a failure through last_error().
 * An open file is a FILE* held in a file_handle: open_file() attaches a stream buffer when the
 * mode writes, and close_file() detaches it again. The status queries treat a missing file as an
 * answer with a cleared ec, while operations that need the file report it as an error.
 */
#include "filesystem/posix_filesystem.h"

#include "filesystem/stream_buffer.h"
#include "utils/support/TempDirectory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <type_traits>
#include <unistd.h>

namespace orvane::filesystem {

namespace {

// Both mean that there is nothing to describe, but failed_status comes with an error in ec and
// missing_status with a cleared one.
constexpr file_status failed_status{file_type::unknown, 0xFFFF};
constexpr file_status missing_status{file_type::not_found, 0xFFFF};

// The error of a failed call; `fallback` when the system left errno at 0, so that a failure is
// never reported as a cleared code.
std::error_code last_error(int fallback = EIO) {
    // Reads errno as it is now, so it has to run before fclose, close or free, which may change
    // it.
    return {errno ? errno : fallback, std::generic_category()};
}

bool is_missing(int error) {
    // ENOTDIR counts as missing too: in file.txt/x the leading part is a plain file, so nothing
    // can exist below it.
    return error == ENOENT || error == ENOTDIR;
}

// The text a system call gets for p. A path holding a NUL byte gives EINVAL: the call would end
// the text at the NUL and act on another path.
bool native_name(const path& p, std::string& name, std::error_code& ec) {
    if (p.holds_nul()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    name = p.string();
    return true;
}

// Runs `call` again while it fails with EINTR or EAGAIN. Failure is -1 for integers, null for
// pointers.
template <typename Call>
auto retry_interrupted(Call call) {
    for (;;) {
        // Without this reset, a failure that sets no errno could be taken for an old EINTR and
        // repeated forever.
        errno = 0;
        auto result = call();
        bool failed;
        if constexpr (std::is_pointer_v<decltype(result)>)
            failed = result == nullptr;
        else
            failed = result == -1;
        if (!failed || (errno != EINTR && errno != EAGAIN)) return result;
    }
}

FILE* stream_of(const file_handle& file) {
    // close_file() takes a null stream as already closed; read, seek, flush and open_file_size
    // report EINVAL for it.
    return static_cast<FILE*>(file.native());
}

// fopen's mode text mapped onto open(2), so that every descriptor is close-on-exec, "x" means
// O_EXCL|O_NOFOLLOW and "n" O_NOFOLLOW. Returns null with errno set.
FILE* open_stream(const std::string& name, const char* mode) {
    // For "w+x" the flags become O_RDWR, O_CREAT, O_TRUNC, O_EXCL and O_NOFOLLOW, and stdio_mode
    // is "w+". The letters x and n stay out of stdio_mode because open() has already applied them.
    int flags = O_CLOEXEC;
    std::string stdio_mode;
    // A null or empty mode ends in the default case, so the loop below can start at the second
    // character.
    switch (mode ? mode[0] : '\0') {
    case 'r':
        flags |= O_RDONLY;
        stdio_mode = "r";
        break;
    case 'w':
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        stdio_mode = "w";
        break;
    case 'a':
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        stdio_mode = "a";
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    for (const char* m = mode + 1; *m; ++m) {
        if (*m == '+') {
            // The access mode is one value, not separate flags, so the old one is masked out
            // first: on Linux O_WRONLY | O_RDWR would give 3, which is neither.
            flags = (flags & ~O_ACCMODE) | O_RDWR;
            stdio_mode += '+';
        } else if (*m == 'x') {
            flags |= O_EXCL | O_NOFOLLOW;
        } else if (*m == 'n') {
            flags |= O_NOFOLLOW;
        }
    }
    // 0666 is the upper limit for a new file; the process umask takes bits away.
    int fd = retry_interrupted([&] { return ::open(name.c_str(), flags, 0666); });
    if (fd == -1) return nullptr;
    // From here the stream owns fd, and fclose closes both. Only when fdopen fails is fd still
    // ours to close.
    FILE* stream = ::fdopen(fd, stdio_mode.c_str());
    if (!stream) {
        // close() may change errno, which the caller reads next.
        int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return stream;
}

// The mode text opens for writing ("w", "a" or any "+").
bool writes(const char* mode) {
    // "r+" counts as writing, plain "r" does not.
    return mode && (mode[0] == 'w' || mode[0] == 'a' || std::strchr(mode, '+'));
}

// Writes all bytes, going on after a short write interrupted by EINTR or EAGAIN.
bool write_all(FILE* stream, const char* data, std::size_t count, std::error_code& ec) {
    std::size_t done = 0;
    while (done < count) {
        errno = 0;
        // After a short write the rest follows: if 4 of 10 bytes went out before EINTR, the next
        // call starts at data + 4 with 6 bytes.
        done += std::fwrite(data + done, 1, count - done, stream);
        if (done == count) break;
        if (errno == EINTR || errno == EAGAIN) {
            // The error mark of a stream stays until it is cleared, and would make a later
            // ferror() report this interruption.
            std::clearerr(stream);
            continue;
        }
        ec = last_error();
        return false;
    }
    return true;
}

file_type type_of(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return file_type::regular;
    case S_IFDIR:
        return file_type::directory;
    case S_IFCHR:
        return file_type::character;
    case S_IFBLK:
        return file_type::block;
    case S_IFIFO:
        return file_type::fifo;
    case S_IFLNK:
        return file_type::symlink;
    case S_IFSOCK:
        return file_type::socket;
    default:
        return file_type::unknown;
    }
}

// query is stat or lstat, which decides whether a link at the end of p is followed or described
// itself.
file_status status_with(int (*query)(const char*, struct stat*), const path& p, std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return failed_status;
    struct stat st {};
    if (query(name.c_str(), &st) != 0) {
        if (is_missing(errno)) {
            ec.clear();
            return missing_status;
        }
        ec = last_error();
        return failed_status;
    }
    ec.clear();
    // Only the owner's execute bit is kept, as 1 or 0.
    return {type_of(st.st_mode), (st.st_mode & S_IXUSR) ? 1u : 0u};
}

// Opens p with `flags` and runs `sync` (fsync, syncfs) on the descriptor.
bool sync_through(const path& p, int flags, int (*sync)(int), std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return false;
    const int fd = retry_interrupted([&] { return ::open(name.c_str(), flags | O_CLOEXEC); });
    if (fd == -1) {
        ec = last_error();
        return false;
    }
    const bool synced = retry_interrupted([&] { return sync(fd); }) == 0;
    // The error is taken before close() can overwrite errno; ec is cleared only after a successful
    // sync.
    if (!synced) ec = last_error();
    ::close(fd);
    if (synced) ec.clear();
    return synced;
}

class posix_directory : public base_directory {
public:
    // A null stream makes a directory that is at its end from the start, which is what
    // open_directory() returns on failure.
    explicit posix_directory(DIR* stream) : stream_(stream), end_(stream == nullptr) {}
    ~posix_directory() override {
        if (stream_) ::closedir(stream_);
    }

    bool next(std::error_code& ec, std::string& name) override {
        if (!stream_) {
            ec = std::make_error_code(std::errc::invalid_argument);
            return false;
        }
        // readdir() returns null both at the end and on failure; only errno tells them apart, so
        // it must start at 0.
        errno = 0;
        while (const dirent* entry = ::readdir(stream_)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            name = entry->d_name;
            return true;
        }
        name.clear();
        // The end shows only after a next() that found nothing, not with the last entry. A read
        // failure ends the listing too, with ec set; a plain end leaves ec as it was.
        end_ = true;
        if (errno) ec = last_error();
        return false;
    }

    bool at_end() override { return end_; }

private:
    DIR* stream_;
    bool end_;
};

}  // namespace

bool posix_filesystem::exists(const path& p, std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return false;
    struct stat st {};
    // stat follows links, so a link whose target is gone gives false with a cleared ec.
    if (::stat(name.c_str(), &st) != 0) {
        if (is_missing(errno))
            ec.clear();
        else
            ec = last_error();
        return false;
    }
    ec.clear();
    return true;
}

file_status posix_filesystem::status(const path& p, std::error_code& ec) {
    return status_with(::stat, p, ec);
}

file_status posix_filesystem::symlink_status(const path& p, std::error_code& ec) {
    return status_with(::lstat, p, ec);
}

std::uint64_t posix_filesystem::file_size(const path& p, std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return all_ones;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        ec = last_error();
        return all_ones;
    }
    ec.clear();
    // Directories, devices and the like give all_ones with a cleared ec, so only ec tells them
    // from a failed query.
    return S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : all_ones;
}

path posix_filesystem::read_symlink(const path& p, std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return {};
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
        ec = last_error();
        return {};
    }
    // The spare byte lets a complete text come out shorter than the buffer: 11 characters in 12
    // bytes. Some links, such as those under /proc, report size 0 and start with 4096.
    std::string buffer(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, '\0');
    for (;;) {
        ssize_t length = ::readlink(name.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            ec = last_error();
            return {};
        }
        // readlink() cuts a long text without an error and adds no NUL. A full buffer may
        // therefore hold a cut text and is doubled for another try, for instance when the link
        // changed after lstat.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            ec.clear();
            return path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool posix_filesystem::is_writable(const path& p, std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return false;
    // Asks for reading and writing together, so a file that can only be written gives false.
    // Refused permission or a read-only filesystem is an answer, not an error; a missing file is
    // an error.
    if (::access(name.c_str(), R_OK | W_OK) != 0) {
        if (errno == EACCES || errno == EROFS)
            ec.clear();
        else
            ec = last_error();
        return false;
    }
    ec.clear();
    return true;
}

std::unique_ptr<base_directory> posix_filesystem::open_directory(const path& p, std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return std::make_unique<posix_directory>(nullptr);
    DIR* stream = ::opendir(name.c_str());
    if (stream)
        ec.clear();
    else
        ec = last_error();
    // The result is never null, even on failure; ec tells whether it can be read.
    return std::make_unique<posix_directory>(stream);
}

space_info posix_filesystem::space(const path& p, std::error_code& ec) {
    // statvfs needs something that exists, so missing parts are dropped from the end: for
    // /data/new/x with only /data present, /data is asked.
    path probe = p;
    while (!probe.components.empty()) {
        file_status st = status(probe, ec);
        if (ec) return {};
        if (!is_missing(st)) break;
        probe.components.pop_back();
    }
    std::string name;
    if (!native_name(probe, name, ec)) return {};
    struct statvfs vfs {};
    if (::statvfs(name.c_str(), &vfs) != 0) {
        ec = last_error();
        return {};
    }
    ec.clear();
    // The block counts are in units of f_frsize: 1000 blocks of 4096 bytes give 4096000. f_bfree
    // includes blocks reserved for privileged users, f_bavail leaves them out.
    const std::uint64_t unit = vfs.f_frsize;
    return {true, vfs.f_blocks * unit, vfs.f_bfree * unit, vfs.f_bavail * unit};
}

bool posix_filesystem::preallocate_file(const path& p, std::uint64_t size, std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return false;
    // Mode "w" empties a file that already exists, so its old content is lost.
    FILE* stream = open_stream(name, "w");
    if (!stream) {
        ec = last_error(EINVAL);
        return false;
    }
    ec.clear();
    // Writing one byte at the last position sets the length: for size 100 it goes to offset 99,
    // and the gap before it reads as zeros.
    if (::fseeko(stream, static_cast<off_t>(size ? size - 1 : 0), SEEK_SET) != 0) {
        ec = last_error();
        std::fclose(stream);
        return false;
    }
    const char zero = 0;
    if (!write_all(stream, &zero, 1, ec)) {
        std::fclose(stream);
        return false;
    }
    // The byte may only reach the disk here (a full disk shows at the close).
    if (std::fclose(stream) != 0) {
        ec = last_error();
        return false;
    }
    return true;
}

path posix_filesystem::temp_directory_path(std::error_code& ec) {
    ec.clear();
    // An empty variable counts as unset: it would otherwise name the current directory.
    return path(util::tempDirectoryFromEnvironment());
}

path posix_filesystem::current_path(std::error_code& ec) {
    long limit = ::pathconf(".", _PC_PATH_MAX);
    // pathconf gives -1 when there is no limit or the query fails. The value is only a first
    // guess, capped at 10240, since the loop enlarges the buffer when needed.
    std::size_t size = limit == -1 ? 1024 : static_cast<std::size_t>(std::min<long>(limit, 10240));
    char* buffer = nullptr;
    for (;;) {
        // The result goes into a second pointer because a failed realloc leaves the old block
        // allocated, and it still has to be freed.
        char* grown = static_cast<char*>(std::realloc(buffer, size));
        if (!grown) {
            ec = last_error(ENOMEM);
            std::free(buffer);
            return {};
        }
        buffer = grown;
        if (::getcwd(buffer, size)) {
            path result(buffer);
            std::free(buffer);
            ec.clear();
            return result;
        }
        // ERANGE means that the buffer is too short, so 1024 becomes 2048 and so on; any other
        // error is final.
        if (errno != ERANGE) {
            ec = last_error();
            std::free(buffer);
            return {};
        }
        size *= 2;
    }
}

bool posix_filesystem::set_current_path(const path& p, std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return false;
    // The working directory belongs to the whole process, so this also changes what relative paths
    // mean in other threads.
    if (::chdir(name.c_str()) != 0) {
        ec = last_error();
        return false;
    }
    ec.clear();
    return true;
}

path posix_filesystem::canonical(const path& p, std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return {};
    // Given null, realpath allocates the result itself, and it must be freed here. Every part of
    // the path has to exist.
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (!resolved) {
        ec = last_error();
        return {};
    }
    path result(resolved);
    std::free(resolved);
    ec.clear();
    return result;
}

bool posix_filesystem::create_directory(const path& p, std::error_code& ec, bool exist_ok) {
    file_status st = symlink_status(p, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return false;
    // The link itself was examined, so a link to a directory does not pass here, and mkdir then
    // fails with EEXIST even with exist_ok.
    if (st.type == file_type::directory && exist_ok) {
        ec.clear();
        return true;
    }
    std::string name;
    if (!native_name(p, name, ec)) return false;
    // Creates one level only: a missing parent is an error. The umask narrows 0775.
    if (::mkdir(name.c_str(), 0775) != 0) {
        ec = last_error();
        return false;
    }
    ec.clear();
    return true;
}

bool posix_filesystem::remove_directory(const path& p, std::error_code& ec) {
    symlink_status(p, ec);
    if (ec == std::errc::no_such_file_or_directory) return true;
    std::string name;
    if (!native_name(p, name, ec)) return false;
    // Only an empty directory can be removed.
    if (::rmdir(name.c_str()) != 0) {
        ec = last_error();
        return false;
    }
    ec.clear();
    return true;
}

bool posix_filesystem::rename(const path& from, const path& to, std::error_code& ec) {
    std::string old_name, new_name;
    if (!native_name(from, old_name, ec) || !native_name(to, new_name, ec)) return false;
    // An existing file at the new name is replaced in one step. Both names must be on the same
    // filesystem, otherwise the call fails with EXDEV.
    if (::rename(old_name.c_str(), new_name.c_str()) != 0) {
        ec = last_error();
        return false;
    }
    ec.clear();
    return true;
}

bool posix_filesystem::rename_exclusive(const path& from, const path& to, std::error_code& ec) {
    std::string old_name, new_name;
    if (!native_name(from, old_name, ec) || !native_name(to, new_name, ec)) return false;
    // The check for an existing target and the rename are one step in the kernel, so no other
    // process can create the target in between; an existing one gives EEXIST.
    if (::renameat2(AT_FDCWD, old_name.c_str(), AT_FDCWD, new_name.c_str(), RENAME_NOREPLACE) != 0) {
        ec = last_error();
        return false;
    }
    ec.clear();
    return true;
}

bool posix_filesystem::create_symlink(const path& link, const path& target, std::error_code& ec) {
    std::string link_name, target_text;
    if (!native_name(link, link_name, ec) || !native_name(target, target_text, ec)) return false;
    // Written before the attempt, so the line appears for a link that could not be created as
    // well.
    const std::string line = "Symlink " + target_text + " : " + link_name + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    // symlink() takes the target first, the reverse of this method's order. The target is stored
    // as text and need not exist; a relative one is read from the link's directory.
    if (::symlink(target_text.c_str(), link_name.c_str()) != 0) {
        ec = last_error();
        return false;
    }
    ec.clear();
    return true;
}

bool posix_filesystem::set_executable(const path& p, bool executable, std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return false;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
        ec = last_error();
        return false;
    }
    // chmod follows links, so a link is refused here rather than changing the mode of its target.
    if (!S_ISREG(st.st_mode)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // Drops the file type bits and keeps the permissions. Switching on turns 0644 into 0755,
    // switching off turns 0755 into 0644.
    mode_t mode = st.st_mode & 07777;
    mode = executable ? (mode | 0111) : (mode & ~mode_t{0111});
    if (::chmod(name.c_str(), mode) != 0) {
        ec = last_error();
        return false;
    }
    ec.clear();
    return true;
}

std::int64_t posix_filesystem::last_write_time(const path& p, std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return 0;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
        ec = last_error();
        return 0;
    }
    // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005. The seconds are widened to 64
    // bits before the multiplication. For a link this is the link's own time.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

file_handle posix_filesystem::open_file(const path& p, const char* mode, std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return {};
    FILE* stream = open_stream(name, mode);
    if (!stream) {
        ec = last_error();
        return {};
    }
    if (writes(mode)) attach_stream_buffer(stream);
    ec.clear();
    return file_handle(stream);
}

std::uint64_t posix_filesystem::open_file_size(file_handle& file, std::error_code& ec) {
    FILE* stream = stream_of(file);
    if (!stream) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return all_ones;
    }
    // The size is found by moving to the end and back, so no other thread may use the same handle
    // meanwhile.
    off_t position = ::ftello(stream);
    if (position < 0 || ::fseeko(stream, 0, SEEK_END) != 0) {
        ec = last_error();
        return all_ones;
    }
    off_t size = ::ftello(stream);
    if (size < 0 || ::fseeko(stream, position, SEEK_SET) != 0) {
        ec = last_error();
        return all_ones;
    }
    return static_cast<std::uint64_t>(size);
}

bool posix_filesystem::close_file(file_handle& file, std::error_code& ec) {
    FILE* stream = stream_of(file);
    if (!stream) return true;
    // The handle is emptied before the close, so it holds no dead stream even when fclose fails,
    // and a second close_file() returns true.
    file.reset();
    const std::unique_ptr<char[]> buffer = detach_stream_buffer(stream);  // freed after the close
    // Never retried: the stream is gone after the first call, whatever its result.
    if (std::fclose(stream) != 0) {
        // Bytes still buffered are written by fclose, so an error here can mean that earlier
        // writes were lost.
        ec = last_error();
        return false;
    }
    ec.clear();
    return true;
}

bool posix_filesystem::read(file_handle& file, std::string& buffer, std::size_t count, std::error_code& ec) {
    buffer.resize(count);
    FILE* stream = stream_of(file);
    if (!stream) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    std::size_t got = 0;
    while (got < count) {
        // With 8 bytes asked for and 5 left, got becomes 5 at the end of the file, buffer shrinks
        // to 5 and the result is true. At the very end that gives an empty buffer, also with true.
        got += std::fread(buffer.data() + got, 1, count - got, stream);
        if (got == count || std::feof(stream)) break;
        if (std::ferror(stream)) {
            ec = std::make_error_code(std::errc::io_error);
            return false;
        }
    }
    if (got == count) return true;
    if (std::ferror(stream)) {
        ec = std::make_error_code(std::errc::io_error);
        return false;
    }
    buffer.resize(got);
    return true;
}

bool posix_filesystem::write(file_handle& file, const void* data, std::size_t count, std::error_code& ec) {
    if (count == 0) return true;
    return write_all(stream_of(file), static_cast<const char*>(data), count, ec);
}

bool posix_filesystem::seek(file_handle& file, std::int64_t offset, std::error_code& ec) {
    FILE* stream = stream_of(file);
    if (!stream) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // The offset counts from the start of the file. A negative one fails; one past the end is
    // accepted.
    if (::fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0) {
        ec = last_error();
        return false;
    }
    return true;
}

bool posix_filesystem::flush(file_handle& file, std::error_code& ec) {
    FILE* stream = stream_of(file);
    if (!stream) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // Hands buffered bytes to the system only; they may not be on the disk yet.
    if (std::fflush(stream) != 0) {
        ec = last_error();
        return false;
    }
    return true;
}

bool posix_filesystem::sync_file(file_handle& file, std::error_code& ec) {
    if (!posix_filesystem::flush(file, ec))  // not the override: one operation, one slot
        return false;
    // fsync covers only what the system already has, so the flush above must come first.
    if (retry_interrupted([&] { return ::fsync(::fileno(stream_of(file))); }) != 0) {
        ec = last_error();
        return false;
    }
    return true;
}

bool posix_filesystem::sync_directory(const path& p, std::error_code& ec) {
    // Syncing the directory makes created, renamed and removed entries last through a crash, which
    // syncing the files alone does not promise. O_DIRECTORY refuses anything else with ENOTDIR.
    return sync_through(p, O_RDONLY | O_DIRECTORY, ::fsync, ec);
}

bool posix_filesystem::sync_filesystem(const path& p, std::error_code& ec) {
    // p only selects the filesystem: everything pending on it is written, not just p.
    return sync_through(p, O_RDONLY, ::syncfs, ec);
}

bool posix_filesystem::remove(const path& p, std::error_code& ec) {
    std::string name;
    if (!native_name(p, name, ec)) return false;
    // Removes a file or an empty directory. A link goes itself and its target stays; a missing
    // name is an error.
    if (std::remove(name.c_str()) != 0) {
        ec = last_error();
        return false;
    }
    ec.clear();
    return true;
}

}  // namespace orvane::filesystem
