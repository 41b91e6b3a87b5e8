/*
 * Opens a file, checks the type of what was opened and feeds its bytes to a SHA-1 hasher in
 * blocks. Errors leave through ec with an empty result, and Descriptor closes the file on each way
 * out.
 */
#include "updating/installation/RegularFileHash.h"

#include "utils/sha1/SHA1.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updating {

namespace {

constexpr std::size_t kChunk = 65536;

// Must run before another call can change errno; the early returns use it before Descriptor's
// destructor calls close.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> sha1OfRegularFile(const orvane::filesystem::path& file, std::error_code& ec) {
    ec.clear();
    // c_str() would end at an embedded NUL and open a different, shorter name.
    if (file.holds_nul()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    const std::string name = file.string();
    int opened;
    do {
        opened = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        ec = lastError();
        return std::nullopt;
    }
    const Descriptor fd(opened);
    struct stat st {};
    // Asks the open descriptor, not the name, so the type checked belongs to the object that is
    // read.
    if (::fstat(fd.get(), &st) != 0) {
        ec = lastError();
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    thread_local std::vector<std::uint8_t> buffer(kChunk);
    util::SHA1 hasher;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            ec = lastError();
            return std::nullopt;
        }
        if (got == 0) break;
        hasher.update(buffer.data(), static_cast<std::size_t>(got));
    }
    return hasher.final();
}

}  // namespace updating
