// Input: one byte (low 4 bits n, high 4 bits d), n piece sizes (0: the rest), then a .lzma
// stream. The stream decoder is fed in those pieces and must agree with liblzma's .lzma decoder on
// success and on every output byte. Decoded again with an output limit d - 8 bytes off liblzma's
// output size, it must give the same result when the output fits, fail otherwise, and never hand
// out more than the limit nor reserve a dictionary above it (4 KiB at least).
#include "utils/lzma/LzmaStreamDecoder.h"

#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kMaxOutput = size_t{8} << 20;  // longer outputs are not compared
constexpr uint32_t kMaxDictionary = 1u << 20;   // keeps both decoders small

struct Outcome {
    bool ok = false;
    bool tooLong = false;
    std::string output;
};

Outcome reference(const std::string& stream) {
    Outcome r;
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&strm, UINT64_MAX) != LZMA_OK) std::abort();
    strm.next_in = reinterpret_cast<const uint8_t*>(stream.data());
    strm.avail_in = stream.size();
    std::vector<uint8_t> buffer(1 << 16);
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        strm.next_out = buffer.data();
        strm.avail_out = buffer.size();
        ret = lzma_code(&strm, strm.avail_in ? LZMA_RUN : LZMA_FINISH);
        r.output.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - strm.avail_out);
        if (r.output.size() > kMaxOutput) {
            r.tooLong = true;
            break;
        }
    }
    uint64_t declared = 0;
    for (int i = 12; i >= 5; --i)
        declared = (declared << 8) | static_cast<uint8_t>(stream[i]);
    // Our decoder ignores what follows a stream of known size and refuses it after an end marker.
    r.ok = ret == LZMA_STREAM_END && (strm.avail_in == 0 || declared != UINT64_MAX);
    lzma_end(&strm);
    return r;
}

Outcome decode(const std::string& stream, const std::vector<size_t>& pieces,
               std::optional<uint64_t> limit = std::nullopt) {
    Outcome r;
    util::LzmaStreamDecoder decoder([&r](std::string_view piece) {
        if (piece.size() > 65536) std::abort();
        r.output.append(piece);
        r.tooLong = r.output.size() > kMaxOutput;
        return !r.tooLong;
    });
    if (limit) decoder.setOutputLimit(*limit);
    const auto checkBounds = [&] {
        if (!limit) return;
        if (r.output.size() > *limit) std::abort();
        if (decoder.dictionaryBytes() > std::max<uint64_t>(*limit, 4096)) std::abort();
    };
    std::error_code ec;
    size_t at = 0;
    for (size_t i = 0; at < stream.size(); ++i) {
        size_t n = pieces.empty() ? 0 : pieces[i % pieces.size()];
        if (n == 0 || n > stream.size() - at) n = stream.size() - at;
        const bool fed = decoder.feed(std::string_view(stream).substr(at, n), ec);
        checkBounds();
        if (!fed) return r;
        at += n;
    }
    r.ok = decoder.finish(ec);
    if (!r.ok && !ec) std::abort();  // a false finish carries a code
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t count = data[0] % 16;
    if (size < 1 + count + 13) return 0;
    std::vector<size_t> pieces(data + 1, data + 1 + count);
    std::string stream(reinterpret_cast<const char*>(data + 1 + count), size - 1 - count);

    // liblzma takes lc + lp <= 4 only, the SDK up to 12: compare where both decode.
    const unsigned properties = static_cast<uint8_t>(stream[0]);
    if (properties >= 9 * 5 * 5 || properties % 9 + properties / 9 % 5 > 4) return 0;
    uint32_t dictionary = 0;
    for (int i = 4; i >= 1; --i)
        dictionary = (dictionary << 8) | static_cast<uint8_t>(stream[i]);
    if (dictionary > kMaxDictionary)
        for (int i = 1; i <= 4; ++i)
            stream[i] = static_cast<char>(kMaxDictionary >> (8 * (i - 1)));

    const Outcome expected = reference(stream);
    const Outcome got = decode(stream, pieces);
    if (expected.tooLong || got.tooLong) return 0;
    if (got.ok != expected.ok || (got.ok && got.output != expected.output)) {
        std::fprintf(stderr, "decoder %s with %zu bytes, liblzma %s with %zu bytes\n", got.ok ? "succeeded" : "failed",
                     got.output.size(), expected.ok ? "succeeded" : "failed", expected.output.size());
        std::abort();
    }

    const int64_t offset = static_cast<int64_t>(data[0] / 16) - 8;
    const int64_t limit = static_cast<int64_t>(expected.output.size()) + offset;
    if (limit < 0) return 0;
    const Outcome limited = decode(stream, pieces, static_cast<uint64_t>(limit));
    if (limited.tooLong) return 0;
    const bool fits = offset >= 0;
    if (fits && (limited.ok != got.ok || (got.ok && limited.output != got.output))) {
        std::fprintf(stderr, "a limit the output fits changed the result\n");
        std::abort();
    }
    if (!fits && expected.ok && limited.ok) {
        std::fprintf(stderr, "an output past its limit of %lld bytes was not refused\n", static_cast<long long>(limit));
        std::abort();
    }
    return 0;
}
