#pragma once
// Reads an open file to its end in chunks, the next chunk read on a second thread while the
// caller consumes the current one.
#include "filesystem/base_filesystem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <system_error>

namespace util::sha1 {

// Receives each chunk in file order; never an empty one.
using ChunkConsumer = std::function<void(const uint8_t* data, size_t size)>;

// Reads `file` through `fs` in chunks of `chunkSize` bytes and hands each to `consume`, in order,
// on the calling thread. A file that fits in one chunk is read without a second thread, and when
// no thread can be started the reads stay on the caller's. true at end of file (ec untouched);
// false when a read failed: every chunk before the failure was consumed and ec tells why.
[[nodiscard]] bool readAhead(orvane::filesystem::base_filesystem& fs, orvane::filesystem::file_handle& file,
                             size_t chunkSize, const ChunkConsumer& consume, std::error_code& ec);

}  // namespace util::sha1
