/*
 * Streams an .lzma source through LzmaStreamDecoder into an atomic_save_file, which replaces the
 * target only on commit. Both public forms end in decompress; decodeSource pulls chunks from the
 * source, and the decoder hands its output to a callback that writes, hashes and counts it. The
 * first failure stays in one error code, which decides between commit and abort at the end.
 */
#include "utils/lzma/LzmaFile.h"

#include "filesystem/atomic_save_file.h"
#include "filesystem/base_filesystem.h"
#include "utils/logging/LogMessage.h"
#include "utils/lzma/LzmaStreamDecoder.h"
#include "utils/sha1/SHA1.h"

#include <cerrno>

namespace util {
namespace {

constexpr size_t kReadChunk = 65536;

// Reads the source and feeds it to the decoder; ec holds the first failure.
void decodeSource(orvane::filesystem::base_filesystem& fs, orvane::filesystem::file_handle& source,
                  LzmaStreamDecoder& decoder, const std::error_code& writeError, std::error_code& ec) {
    std::string chunk;
    chunk.reserve(kReadChunk);
    // An empty chunk means the end of the source; a failed read also ends the loop, with ec set.
    while (fs.read(source, chunk, kReadChunk, ec) && !chunk.empty()) {
        if (decoder.feed(chunk, ec)) continue;
        // A callback that returns false makes feed report invalid_data, so the write error has to
        // be looked at first.
        if (writeError)
            ec = writeError;  // the target's own error, not the decoder's "Invalid Data"
        else if (!ec)
            ec = std::error_code(ENODATA, std::generic_category());  // data after the end marker
        return;
    }
    // After a read error finish would only report a cut-off stream and hide the cause.
    if (ec) return;
    // A stream cut short is never a success, whether inside the header or before the declared size.
    std::error_code verdict;
    if (!decoder.finish(verdict)) ec = verdict;
}

// The decompression both forms share; `expected` null: any output is accepted.
bool decompress(const orvane::filesystem::path& source, const orvane::filesystem::path& target,
                std::atomic<size_t>& progress, const ExpectedOutput* expected, std::error_code& ec) {
    ec.clear();
    auto& fs = orvane::filesystem::get_filesystem();
    orvane::filesystem::atomic_save_file out(target, true);
    if (out.status != orvane::filesystem::atomic_save_file::open) {
        ec = out.error ? out.error : std::error_code(EEXIST, std::generic_category());
        LOGGING_LOG(Error) << "Decompress: cannot create a temporary file for " << target << ": " << ec;
        return false;
    }

    // Declared before the decoder because its callback refers to it; decodeSource sees later
    // changes through its reference.
    std::error_code writeError;
    SHA1 hash;
    uint64_t written = 0;
    LzmaStreamDecoder decoder([&](std::string_view piece) {
        if (!out.write(piece.data(), piece.size()))
            writeError = out.error ? out.error : std::error_code(EIO, std::generic_category());
        if (expected) hash.update(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
        written += piece.size();
        progress.fetch_add(piece.size());
        return !writeError;
    });
    // Needed before the first feed: the limit is applied as soon as the header is complete. With
    // 1000 expected bytes, a header declaring 1001 is refused before any dictionary is allocated.
    if (expected) decoder.setOutputLimit(expected->size);

    orvane::filesystem::file_handle input = fs.open_file(source, "rb", ec);
    if (input) {
        decodeSource(fs, input, decoder, writeError, ec);
        std::error_code closeError;
        if (!fs.close_file(input, closeError) && !ec) ec = closeError;
    } else if (!ec) {
        // A missing handle without an error must still set ec, or an empty output would be
        // committed.
        ec = std::error_code(EINVAL, std::generic_category());
    }
    decoder.reset();

    // The hash is finished only when decoding succeeded and the size matches.
    if (!ec && expected && (written != expected->size || hash.final() != expected->sha1)) {
        ec = std::error_code(EBADMSG, std::generic_category());
        LOGGING_LOG(Error) << "Decompress " << source << ": the output is not the expected " << expected->size
                           << " bytes of SHA-1 " << expected->sha1;
    }
    // A failed commit sets ec too, so it takes the same abort path below.
    if (!ec && !out.commit()) ec = out.error ? out.error : std::error_code(EIO, std::generic_category());
    if (ec) {
        out.abort();
        LOGGING_LOG(Error) << "Decompress " << source << " to " << target << " failed: " << ec << " (" << ec.message()
                           << "); the previous file is kept";
        return false;
    }
    return true;
}

}  // namespace

bool decompressFileWithProgress(const orvane::filesystem::path& source, const orvane::filesystem::path& target,
                                std::atomic<size_t>& progress, std::error_code& ec) {
    return decompress(source, target, progress, nullptr, ec);
}

bool decompressFileWithProgress(const orvane::filesystem::path& source, const orvane::filesystem::path& target,
                                std::atomic<size_t>& progress, const ExpectedOutput& expected, std::error_code& ec) {
    return decompress(source, target, progress, &expected, ec);
}

}  // namespace util
