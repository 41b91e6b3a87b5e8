#pragma once
// Push decoder for the LZMA-Alone (.lzma) format: a 13-byte header (5 property bytes, the
// uncompressed size as little-endian uint64, all ones when unknown) and one raw LZMA stream.
//
// feed() takes the stream in pieces of any size and hands the output to the write callback in
// pieces of at most 65536 bytes; before it returns it has handed out everything the input fed so
// far decodes to, so the output never depends on how the input was split. It never clears ec; it
// sets it (category lzmaErrorCategory()) only when it returns false, and then the decoder is back
// at its initial state. finish() says whether the stream is complete.
//
// The dictionary reserved is the header's, but for a stream of known size no more than that size
// (at least 4 KiB); a dictionary above kMaxDictionary (256 MiB) after that cap is refused with
// lzma_errc::dictionary_too_large. A caller that knows how much output the stream may give sets
// that limit before the first byte (setOutputLimit): the dictionary is then capped by the limit
// too, whatever the header says, and output beyond it, or a header declaring more, is refused
// with lzma_errc::output_too_large. Pieces are slices of the dictionary itself (no copy), valid
// only during the callback. The object embeds the decoder state and must stay in place: not
// copyable, not movable. One thread at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <system_error>

namespace util {

class LzmaStreamDecoder {
public:
    // Receives each piece of output; returning false stops decoding with error 1.
    using WriteCallback = std::function<bool(std::string_view)>;

    explicit LzmaStreamDecoder(WriteCallback write);
    ~LzmaStreamDecoder();
    LzmaStreamDecoder(const LzmaStreamDecoder&) = delete;
    LzmaStreamDecoder& operator=(const LzmaStreamDecoder&) = delete;

    // Largest dictionary the decoder reserves.
    static constexpr uint32_t kMaxDictionary = uint32_t{256} << 20;

    // true: no failure so far, more input may follow. false: decoding stopped, see ec.
    [[nodiscard]] bool feed(const uint8_t* data, size_t size, std::error_code& ec);
    [[nodiscard]] bool feed(std::string_view data, std::error_code& ec);

    // End-of-input check. true when the stream ended with its end marker, or when a stream of
    // known size produced exactly its declared size. Otherwise false with a non-zero verdict in
    // ec: 20 when no complete header arrived, a known-size stream is still short or nothing was
    // decoded yet; else 19, 20 or 21 from the decoder's status.
    [[nodiscard]] bool finish(std::error_code& ec);

    // Back to the state before the first byte; frees the decoder tables. The output limit stays.
    void reset();

    // At most `bytes` of output for the streams that follow; none by default.
    void setOutputLimit(uint64_t bytes) { limit_ = bytes; }

    // The header is complete and the decoder tables are allocated.
    bool allocated() const { return allocated_; }

    // Bytes of dictionary reserved for the current stream (0 before its header is complete).
    size_t dictionaryBytes() const;

private:
    static constexpr size_t kPieceSize = 65536;
    static constexpr size_t kHeaderSize = 13;

    bool fail(std::error_code& ec, std::error_code code);
    bool start(std::error_code& ec);
    bool knownSizeComplete() const { return sizeKnown_ && remaining_ == 0; }

    WriteCallback write_;
    std::array<uint8_t, kHeaderSize> header_{};
    uint64_t consumed_ = 0;
    uint64_t remaining_ = 0;
    uint64_t produced_ = 0;
    uint64_t limit_ = ~uint64_t{0};
    bool sizeKnown_ = false;
    alignas(8) unsigned char state_[136];  // the SDK's CLzmaDec, kept opaque here
    bool allocated_ = false;
    int status_ = 0;
};

// End-of-stream verdict code for an SDK status: 3 -> 20, 4 -> 21, 2 -> 19, 0 (nothing decoded
// yet) -> 20, other s -> -s.
std::error_code lzmaStatusError(int status);

}  // namespace util
