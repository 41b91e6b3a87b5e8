// Decompresses an .lzma file and prints "<bytes> <seconds>".
// Usage: tundrel_lzma_bench <source> -         stream decoder, output discarded
//        tundrel_lzma_bench <source> <target>  util::decompressFileWithProgress into target
#include "filesystem/path.h"
#include "utils/lzma/LzmaFile.h"
#include "utils/lzma/LzmaStreamDecoder.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Streams the file through the decoder in pieces of up to 4096 bytes. The callback only adds up
// the output sizes, so no decompressed data is kept or written.
bool discard(const char* source, size_t& bytes, std::error_code& ec) {
    FILE* in = std::fopen(source, "rb");
    if (!in) return false;
    util::LzmaStreamDecoder decoder([&bytes](std::string_view piece) {
        bytes += piece.size();
        return true;
    });
    std::vector<uint8_t> chunk(4096);
    bool ok = true;
    size_t n;
    // Testing ok first stops the reading as soon as a feed fails. A short last piece is passed on
    // with its real length n.
    while (ok && (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
        ok = decoder.feed(chunk.data(), n, ec);
    std::fclose(in);
    // finish runs only when every feed succeeded, so ec keeps the error of a failed feed.
    return ok && decoder.finish(ec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const auto start = std::chrono::steady_clock::now();
    std::error_code ec;
    size_t bytes = 0;
    bool ok;
    if (std::strcmp(argv[2], "-") == 0) {
        ok = discard(argv[1], bytes, ec);
    } else {
        std::atomic<size_t> progress{0};
        ok = util::decompressFileWithProgress(orvane::filesystem::path(argv[1]), orvane::filesystem::path(argv[2]),
                                              progress, ec);
        // The progress counter's final value serves as the printed byte count.
        bytes = progress.load();
    }
    // Taken before any printing, so console output is not timed.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", ec.message().c_str());
        return 1;
    }
    std::printf("%zu %.3f\n", bytes, elapsed.count());
}
