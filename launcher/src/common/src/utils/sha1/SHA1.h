#pragma once
// SHA-1 (FIPS 180-4) over bytes, strings and files; digests are 40 lower-case hex characters.
//
// Feed any number of update()/updateFromFile() calls, then final(): it returns the digest and
// leaves the object in its initial state, ready for the next message. Splitting the input
// differently never changes the digest. No locking: one object per thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace orvane::filesystem {
class path;
}

namespace util {

class SHA1 {
public:
    SHA1();

    // Back to the state of a new object.
    void reset();

    void update(const uint8_t* data, size_t size);
    void update(const std::string& text);

    // Absorbs a whole file read through the process-wide filesystem in 256 KiB chunks, the next
    // chunk read on a second thread while one is hashed.
    // Clears ec first. false: the file could not be opened (hasher unchanged) or a read failed
    // (the bytes before the failure are absorbed); ec tells why.
    bool updateFromFile(const orvane::filesystem::path& file, std::error_code& ec);

    // Pads, returns the digest and resets.
    std::string final();

private:
    void compressBlocks(const uint8_t* blocks, size_t count);

    uint32_t digest_[5];
    std::string buffer_;   // pending bytes, always fewer than 64 between calls
    uint64_t blockCount_;  // 64-byte blocks compressed so far
};

std::string sha1OfString(const std::string& text);

// Empty when the file cannot be opened or read (ec tells why).
std::optional<std::string> sha1OfFile(const orvane::filesystem::path& file, std::error_code& ec);

}  // namespace util
