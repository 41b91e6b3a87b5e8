/*
 * Hashes byte streams with SHA-1 incrementally. Input collects in buffer_ only until it completes
 * a 64-byte block, while whole blocks go straight from the caller's memory to the compression
 * routine, which folds them into digest_. Files take the same path, one update() per chunk. The
 * padding step derives the message length from blockCount_ and buffer_, so both must account for
 * each byte absorbed.
 */
#include "utils/sha1/SHA1.h"

#include "filesystem/base_filesystem.h"
#include "utils/sha1/ReadAhead.h"
#include "utils/sha1/SHA1Backend.h"
#include "utils/support/Encoding.h"

#include <cstring>

namespace util {
namespace {

constexpr size_t kBlock = 64;
// Small enough that the chunks in flight stay in the caches, large enough to keep reads few.
constexpr size_t kFileChunk = size_t{256} << 10;
constexpr uint32_t kInitial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

void putBigEndian(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

SHA1::SHA1() {
    reset();
}

void SHA1::reset() {
    std::memcpy(digest_, kInitial, sizeof digest_);
    buffer_.clear();
    blockCount_ = 0;
}

void SHA1::compressBlocks(const uint8_t* blocks, size_t count) {
    sha1::activeCompress()(digest_, blocks, count);
    blockCount_ += count;
}

void SHA1::update(const uint8_t* data, size_t size) {
    // Returning here lets a caller pass a null pointer with size zero.
    if (size == 0) return;
    if (!buffer_.empty()) {
        // With 60 bytes pending and 10 arriving, take is 4: the block is completed and compressed,
        // and the other 6 bytes fall through to the code below.
        size_t take = std::min(kBlock - buffer_.size(), size);
        buffer_.append(reinterpret_cast<const char*>(data), take);
        data += take;
        size -= take;
        if (buffer_.size() < kBlock) return;
        compressBlocks(reinterpret_cast<const uint8_t*>(buffer_.data()), 1);
        buffer_.clear();
    }
    // The buffer is empty here. 200 bytes give 3 blocks compressed in place and 8 bytes kept.
    size_t whole = size / kBlock;
    if (whole > 0) compressBlocks(data, whole);
    buffer_.append(reinterpret_cast<const char*>(data + whole * kBlock), size % kBlock);
}

void SHA1::update(const std::string& text) {
    update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool SHA1::updateFromFile(const orvane::filesystem::path& file, std::error_code& ec) {
    ec.clear();
    auto& fs = orvane::filesystem::get_filesystem();
    orvane::filesystem::file_handle handle = fs.open_file(file, "rb", ec);
    if (!handle) return false;
    const bool ok = sha1::readAhead(
        fs, handle, kFileChunk, [this](const uint8_t* data, size_t size) { update(data, size); }, ec);
    std::error_code closeError;
    // Closing a file only read loses nothing; a read error is the one worth reporting.
    (void)fs.close_file(handle, closeError);
    return ok;
}

std::string SHA1::final() {
    // Taken before padding, because the length covers the message alone; "abc" gives 24. The
    // padding blocks bypass compressBlocks and are never counted.
    const uint64_t totalBits = (blockCount_ * kBlock + buffer_.size()) * 8;
    uint8_t block[2 * kBlock] = {};
    const size_t pending = buffer_.size();
    std::memcpy(block, buffer_.data(), pending);
    // At most 63 bytes are pending, so the marker fits in the first block. With 55 pending, marker
    // and length fill one block exactly; with 56 a second is needed.
    block[pending] = 0x80;
    // The length needs the last 8 bytes of a block; past 56 bytes it moves to a second one.
    const size_t blocks = pending + 1 > 56 ? 2 : 1;
    putBigEndian(block + blocks * kBlock - 8, uint32_t(totalBits >> 32));
    putBigEndian(block + blocks * kBlock - 4, uint32_t(totalBits));
    sha1::activeCompress()(digest_, block, blocks);

    uint8_t bytes[sizeof digest_];
    for (int word = 0; word < 5; ++word)
        putBigEndian(bytes + 4 * word, digest_[word]);
    reset();
    return toHex(bytes, sizeof bytes);
}

std::string sha1OfString(const std::string& text) {
    SHA1 hasher;
    hasher.update(text);
    return hasher.final();
}

std::optional<std::string> sha1OfFile(const orvane::filesystem::path& file, std::error_code& ec) {
    SHA1 hasher;
    if (!hasher.updateFromFile(file, ec)) return std::nullopt;
    return hasher.final();
}

}  // namespace util
