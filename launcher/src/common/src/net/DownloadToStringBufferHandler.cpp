#include "net/DownloadToStringBufferHandler.h"

namespace orvane::net {

NetHandler::WriteAction DownloadToStringBufferHandler::onData(NetRequest*, const char* data, size_t size) {
    buffer.append(data, size);
    return Continue;
}

}  // namespace orvane::net
