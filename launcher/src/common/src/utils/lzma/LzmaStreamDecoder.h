#pragma once
// Push decoder for the LZMA-Alone (.lzma) format: a 13-byte header (5 property bytes, the
// uncompressed size as little-endian uint64, all ones when unknown) and one raw LZMA stream.
//
// feed() takes the stream in pieces of any size and hands the output to the write callback in
// pieces of at most 65536 bytes. It never clears ec; it sets it (category lzmaErrorCategory())
// only when it returns false, and then the decoder is back at its initial state. finish() says
// whether the stream is complete. The object embeds its 64 KiB output buffer and must stay in
// place: not copyable, not movable. One thread at a time.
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

    // true: no failure so far, more input may follow. false: decoding stopped, see ec.
    bool feed(const uint8_t* data, size_t size, std::error_code& ec);
    bool feed(std::string_view data, std::error_code& ec);

    // End-of-input check. true when the stream ended with its end marker, or when a stream of
    // known size produced exactly its declared size. false with ec untouched when no complete
    // header arrived or a known-size stream is still short; otherwise false with the verdict
    // (19, 20 or 21) in ec.
    bool finish(std::error_code& ec);

    // Back to the state before the first byte; frees the decoder tables.
    void reset();

    // The header is complete and the decoder tables are allocated.
    bool allocated() const { return allocated_; }

private:
    static constexpr size_t kOutSize = 65536;
    static constexpr size_t kHeaderSize = 13;

    bool fail(std::error_code& ec, std::error_code code);
    bool knownSizeComplete() const { return sizeKnown_ && remaining_ == 0; }

    WriteCallback write_;
    std::array<uint8_t, kOutSize> out_;
    std::array<uint8_t, kHeaderSize> header_{};
    uint64_t consumed_ = 0;
    uint64_t remaining_ = 0;
    bool sizeKnown_ = false;
    alignas(8) unsigned char state_[136];  // the SDK's CLzmaDec, kept opaque here
    bool allocated_ = false;
    int status_ = 0;
};

// End-of-stream verdict code for an SDK status: 3 -> 20, 4 -> 21, 2 -> 19, other s -> -s.
std::error_code lzmaStatusError(int status);

} // namespace util
