#pragma once
// A handler that collects the whole body in a string; the base of most response handlers,
// which override onComplete and read getBuffer() there.
//
// A body is a service answer and so is capped: the chunk that would take the buffer past
// `maxBytes` is refused (one Error line), which stops the transfer at once; the request then
// completes as failed and the buffer holds no more than `maxBytes`.
#include <cstddef>
#include <string>

#include "net/NetHandler.h"

namespace orvane::net {

// The most a service answer may hold.
inline constexpr std::size_t kMaxServiceAnswerBytes = std::size_t{16} << 20;

class DownloadToStringBufferHandler : public NetHandler {
public:
    // Appends exactly `size` bytes (embedded NULs included) and continues, within the cap.
    WriteAction onData(NetRequest* request, const char* data, size_t size) override;
    std::string& getBuffer() { return buffer; }

    std::string buffer;
    std::size_t maxBytes = kMaxServiceAnswerBytes;
};

}  // namespace orvane::net
