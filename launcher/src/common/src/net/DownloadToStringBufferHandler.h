#pragma once
// A handler that collects the whole body in a string; the base of most response handlers,
// which override onComplete and read getBuffer() there.
#include <string>

#include "net/NetHandler.h"

namespace orvane::net {

class DownloadToStringBufferHandler : public NetHandler {
public:
    // Appends exactly `size` bytes (embedded NULs included) and continues.
    WriteAction onData(NetRequest* request, const char* data, size_t size) override;
    std::string& getBuffer() { return buffer; }

    std::string buffer;
};

}  // namespace orvane::net
