#pragma once
// The request queue over libcurl's multi interface, libcurl being loaded at run time.
//
// Call CurlNetQueue::initialize() once at start-up, before any queue starts its worker: a
// queue whose worker started before the library was loaded cannot carry transfers (its
// requests then fail at once). Hold the queue in a std::shared_ptr; the destructor shuts it down.
#include <memory>
#include <string>
#include <vector>

#include "net/NetQueue.h"

namespace orvane::net {

// Seconds without a single byte moved (from the start of the attempt or its last byte) after which
// the attempt fails as stalled: a stalled server costs this, not the whole of a time-out.
inline constexpr long kStallSeconds = 15;

class CurlNetQueue : public NetQueue {
public:
    CurlNetQueue() = default;
    explicit CurlNetQueue(std::string userAgent) : NetQueue(std::move(userAgent)) {}
    ~CurlNetQueue() override;

    // Loads libcurl ("libcurl.so.4", "libcurl.so.3", "libcurl.so"); true when loaded.
    // Idempotent and thread-safe.
    static bool initialize();

protected:
    std::vector<ActionResult> perform(int& runningCount, std::unique_ptr<ANetQueueSession>& session) override;
    std::unique_ptr<ANetQueueSession> createSession() override;
    ANetQueueAction* createAction() override;
};

}  // namespace orvane::net
