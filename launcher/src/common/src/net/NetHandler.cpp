/*
 * The default answer to completion rests on the status that the queue stores in the response
 * before it calls the handler.
 */
#include "net/NetHandler.h"

#include "net/NetRequest.h"

namespace orvane::net {

NetHandler::FinishAction NetHandler::onComplete(NetRequest* request) {
    return request->response.status == NetRequest::Success ? Done : Failed;
}

NetHandler::WriteAction NetHandler::onData(NetRequest*, const char*, size_t) {
    return Continue;
}

void NetHandler::onProgress(NetRequest*, int64_t, int64_t) {}

}  // namespace orvane::net
