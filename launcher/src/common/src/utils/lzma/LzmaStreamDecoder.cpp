#include "utils/lzma/LzmaStreamDecoder.h"

#include "utils/lzma/LzmaError.h"

extern "C" {
#include "LzmaDec.h"
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace util {
namespace {

void* allocate(void*, size_t size) {
    return std::malloc(size);
}
void release(void*, void* address) {
    std::free(address);
}

// The SDK package ships no default allocator; this one serves every decoder.
ISzAlloc g_Alloc = {allocate, release};

constexpr uint64_t kUnknownSize = ~uint64_t{0};
constexpr uint64_t kMinDictionary = 4096;  // the SDK's own floor

CLzmaDec* sdk(unsigned char* storage) {
    return reinterpret_cast<CLzmaDec*>(storage);
}

}  // namespace

std::error_code lzmaStatusError(int status) {
    switch (status) {
    case LZMA_STATUS_NEEDS_MORE_INPUT:
        return makeLzmaError(lzma_errc::needs_more_input);
    case LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK:
        return makeLzmaError(lzma_errc::maybe_no_end_mark);
    case LZMA_STATUS_NOT_FINISHED:
        return makeLzmaError(lzma_errc::not_finished);
    case LZMA_STATUS_NOT_SPECIFIED:
        return makeLzmaError(lzma_errc::needs_more_input);
    default:
        return makeLzmaError(-status);
    }
}

LzmaStreamDecoder::LzmaStreamDecoder(WriteCallback write) : write_(std::move(write)) {
    static_assert(sizeof(state_) >= sizeof(CLzmaDec) && alignof(CLzmaDec) <= 8);
    CLzmaDec* state = new (state_) CLzmaDec;
    LzmaDec_Construct(state);
}

LzmaStreamDecoder::~LzmaStreamDecoder() {
    reset();
}

void LzmaStreamDecoder::reset() {
    consumed_ = 0;
    remaining_ = 0;
    produced_ = 0;
    sizeKnown_ = false;
    if (allocated_) LzmaDec_Free(sdk(state_), &g_Alloc);
    allocated_ = false;
    status_ = LZMA_STATUS_NOT_SPECIFIED;
}

size_t LzmaStreamDecoder::dictionaryBytes() const {
    return allocated_ ? reinterpret_cast<const CLzmaDec*>(state_)->dicBufSize : 0;
}

bool LzmaStreamDecoder::fail(std::error_code& ec, std::error_code code) {
    ec = code;
    reset();
    return false;
}

bool LzmaStreamDecoder::feed(std::string_view data, std::error_code& ec) {
    return feed(reinterpret_cast<const uint8_t*>(data.data()), data.size(), ec);
}

// Reads the complete header and allocates the decoder for it.
bool LzmaStreamDecoder::start(std::error_code& ec) {
    uint64_t declared = 0;
    for (int i = 7; i >= 0; --i)
        declared = (declared << 8) | header_[LZMA_PROPS_SIZE + i];
    sizeKnown_ = declared != kUnknownSize;
    remaining_ = declared;
    if (sizeKnown_ && declared > limit_) return fail(ec, makeLzmaError(lzma_errc::output_too_large));

    // No match reaches further back than the output's start: a known size bounds the dictionary.
    std::array<uint8_t, LZMA_PROPS_SIZE> props;
    std::memcpy(props.data(), header_.data(), LZMA_PROPS_SIZE);
    uint32_t dictionary = 0;
    for (int i = 4; i >= 1; --i)
        dictionary = (dictionary << 8) | props[i];
    const uint64_t bound = sizeKnown_ ? declared : limit_;
    if (bound != kUnknownSize)
        dictionary = static_cast<uint32_t>(std::min<uint64_t>(dictionary, std::max(bound, kMinDictionary)));
    if (dictionary > kMaxDictionary) return fail(ec, makeLzmaError(lzma_errc::dictionary_too_large));
    for (int i = 1; i <= 4; ++i)
        props[i] = static_cast<uint8_t>(dictionary >> (8 * (i - 1)));

    if (SRes r = LzmaDec_Allocate(sdk(state_), props.data(), LZMA_PROPS_SIZE, &g_Alloc); r != SZ_OK)
        return fail(ec, makeLzmaError(r));
    LzmaDec_Init(sdk(state_));
    allocated_ = true;
    return true;
}

bool LzmaStreamDecoder::feed(const uint8_t* data, size_t size, std::error_code& ec) {
    size_t taken = 0;
    if (consumed_ < kHeaderSize) {
        const size_t n = std::min<size_t>(kHeaderSize - consumed_, size);
        if (n > 0)  // data may be null when size is 0
            std::memcpy(header_.data() + consumed_, data, n);
        consumed_ += n;
        taken = n;
        if (consumed_ < kHeaderSize) return true;
        if (!start(ec)) return false;
    }
    // Output is decoded straight into the dictionary and handed out from there, a piece at a
    // time. A full piece may leave decoded bytes owed (the rest of a match) with the input all
    // taken: decode on without input until a piece is no longer filled.
    CLzmaDec* dec = sdk(state_);
    bool owed = false;
    while (taken < size || owed) {
        if (dec->dicPos == dec->dicBufSize) dec->dicPos = 0;
        const SizeT begin = dec->dicPos;
        SizeT room = kPieceSize;
        ELzmaFinishMode mode = LZMA_FINISH_ANY;
        if (sizeKnown_ && remaining_ < kPieceSize) {
            room = static_cast<SizeT>(remaining_);
            mode = LZMA_FINISH_END;
        }
        // A piece ends where the dictionary wraps; the end of the stream is never there.
        if (room > dec->dicBufSize - begin) {
            room = dec->dicBufSize - begin;
            mode = LZMA_FINISH_ANY;
        }
        SizeT in = size - taken;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        SRes r = LzmaDec_DecodeToDic(dec, begin + room, data + taken, &in, mode, &status);
        status_ = status;
        if (r != SZ_OK) return fail(ec, makeLzmaError(r));
        const SizeT out = dec->dicPos - begin;
        consumed_ += in;
        taken += in;
        if (sizeKnown_) remaining_ -= out;
        produced_ += out;
        if (produced_ > limit_) return fail(ec, makeLzmaError(lzma_errc::output_too_large));
        if (!write_ || !write_(std::string_view(reinterpret_cast<const char*>(dec->dic + begin), out)))
            return fail(ec, makeLzmaError(lzma_errc::invalid_data));
        if (knownSizeComplete()) return true;
        owed = out == room;
        if (in == 0 && out == 0) {
            if (taken == size) return true;  // nothing was owed after all
            // Unknown size and the end marker already seen: this input follows the stream.
            if (!sizeKnown_ && status_ == LZMA_STATUS_FINISHED_WITH_MARK) return fail(ec, makeLzmaError(0));
            return fail(ec, lzmaStatusError(status_));
        }
    }
    return true;
}

bool LzmaStreamDecoder::finish(std::error_code& ec) {
    if (!allocated_ || (sizeKnown_ && remaining_ != 0)) {
        ec = makeLzmaError(lzma_errc::needs_more_input);
        return false;
    }
    if (status_ == LZMA_STATUS_FINISHED_WITH_MARK) return true;
    // Exactly the declared size came out and nothing of the stream is left pending.
    if (knownSizeComplete() && status_ == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK) return true;
    ec = lzmaStatusError(status_);
    return false;
}

}  // namespace util
