#pragma once
// The receiver of one request's body, progress and completion.
//
// All calls run on the queue's worker thread, one at a time per request; only a request handed
// to a queue that is not running gets its onComplete on the enqueuing thread. The defaults
// ignore the body and report failure unless the transfer succeeded.
#include <cstddef>
#include <cstdint>

namespace orvane::net {

class NetRequest;

class NetHandler {
public:
    // Answer to received data: any value other than Continue stops the transfer.
    enum WriteAction : int32_t { Continue = 0, Abort = 1 };
    // Answer to completion: Retry makes the queue run the request again (behind those waiting).
    enum FinishAction : int32_t { Done = 0, Failed = 1, Retry = 2 };

    virtual ~NetHandler() = default;
    // Done when the request's status is Success, else Failed.
    virtual FinishAction onComplete(NetRequest* request);
    virtual WriteAction onData(NetRequest* request, const char* data, size_t size);
    // current/total: bytes moved and expected, download and upload added together.
    virtual void onProgress(NetRequest* request, int64_t current, int64_t total);
};

}  // namespace orvane::net
