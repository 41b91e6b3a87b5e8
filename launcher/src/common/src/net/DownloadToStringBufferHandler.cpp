/*
 * Collects a response body in memory and aborts the transfer at the chunk that would exceed the
 * cap.
 */
#include "net/DownloadToStringBufferHandler.h"

#include <algorithm>

#include "net/NetRequest.h"
#include "utils/logging/LogMessage.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "DownloadToStringBufferHandler"

namespace orvane::net {

NetHandler::WriteAction DownloadToStringBufferHandler::onData(NetRequest* request, const char* data, size_t size) {
    // Compares with the room left, as adding the sizes could overflow: with 10 of 16 bytes used, 6
    // fit and 7 abort.
    if (size > maxBytes - std::min(buffer.size(), maxBytes)) {
        LOGGING_LOG(Error) << "Answer exceeds " << maxBytes << " bytes; transfer stopped: "
                           << (request != nullptr ? request->getLogName() : std::string_view("(no request)"));
        return Abort;
    }
    buffer.append(data, size);
    return Continue;
}

}  // namespace orvane::net
