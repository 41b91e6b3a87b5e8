#pragma once
// The LZMA decompressing stage of a handler chain (ChainedNetHandler::WithDecompressing).
//
// Write: feeds the chunk to the decoder and replaces it with this chunk's decoded bytes (none
// while the 13-byte header is incomplete); a decoding failure aborts the transfer. Finish: Done
// only when the stream is complete (end marker, or exactly the declared size came out). Reset:
// the next chunk starts a new stream. Only the current chunk's output is held.
#include <system_error>
#include <vector>

#include "net/ChainLink.h"
#include "utils/lzma/LzmaStreamDecoder.h"

namespace orvane::net {

// Lives in place in its shared block: the decoder's output callback holds its address.
struct DecompressingState {
    DecompressingState();
    DecompressingState(const DecompressingState&) = delete;
    DecompressingState& operator=(const DecompressingState&) = delete;

    util::LzmaStreamDecoder decoder;
    std::vector<unsigned char> output;
};

ChainLink makeDecompressingLink();

}  // namespace orvane::net
