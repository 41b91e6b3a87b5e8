#pragma once
// Decompresses a whole .lzma file into another through the process-wide filesystem.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace orvane::filesystem {
class path;
}

namespace util {

// Writes into a temporary file beside target, created exclusively, and renames it over target
// only when the whole stream decoded; on any failure the temporary is removed and the previous
// target stays as it was. progress grows by every decompressed byte written (it is not reset).
// Returns true exactly when ec is clear. Errors: the filesystem's (generic category), the
// decoder's (lzmaErrorCategory()), ENODATA (61) for data after the end marker, and
// lzma_errc::needs_more_input for a source that ends early (also inside the header).
[[nodiscard]] bool decompressFileWithProgress(const orvane::filesystem::path& source,
                                              const orvane::filesystem::path& target, std::atomic<size_t>& progress,
                                              std::error_code& ec);

// What a decompressed file must be: exactly `size` bytes whose SHA-1 is `sha1` (lower-case hex).
struct ExpectedOutput {
    std::uint64_t size = 0;
    std::string sha1;
};

// The same, but the temporary replaces target only when it holds exactly the expected output.
// The decoder reserves no dictionary larger than expected.size (at least 4 KiB) and stops as soon
// as the output grows past it (lzma_errc::output_too_large); a shorter output or another SHA-1
// gives EBADMSG (74).
[[nodiscard]] bool decompressFileWithProgress(const orvane::filesystem::path& source,
                                              const orvane::filesystem::path& target, std::atomic<size_t>& progress,
                                              const ExpectedOutput& expected, std::error_code& ec);

}  // namespace util
