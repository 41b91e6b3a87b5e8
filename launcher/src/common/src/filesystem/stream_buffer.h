#pragma once
// The buffer of a stream that writes. stdio's default (one file-system block, 4 KiB) turns the
// chunks of a download or a copy into a write(2) call per 4-12 KiB; a stream given a buffer here
// hands the system 64 KiB at a time (a larger write still goes out at once). For
// posix_filesystem only.
#include <cstddef>
#include <cstdio>
#include <memory>

namespace orvane::filesystem {

inline constexpr std::size_t stream_buffer_size = std::size_t{64} << 10;

// Gives a stream just opened (no input or output yet) a buffer of stream_buffer_size. When no
// memory or no buffer can be had the stream keeps stdio's own: nothing fails.
void attach_stream_buffer(std::FILE* stream);

// Takes back the buffer attach_stream_buffer gave the stream (null for a stream that got none).
// Call it before fclose and keep the result until fclose has returned: the close writes from it,
// and once closed the stream's address may come back with another stream.
[[nodiscard]] std::unique_ptr<char[]> detach_stream_buffer(std::FILE* stream);

}  // namespace orvane::filesystem
