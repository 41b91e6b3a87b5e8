#pragma once
// Turning a finished libcurl transfer into the queue's ActionResult (internal).
#include <cstdint>
#include <string>

#include "net/CurlApi.h"
#include "net/NetQueue.h"

namespace orvane::net {

class CurlNetQueueAction;

enum class FailureReason : int32_t {
    NoFailure = 0,
    CurlError = 1,
    HttpError = 2,
    Timeout = 3,
    HandlerWriteError = 4,
    DnsError = 5,
    AbortedByRequest = 7,
    // No byte moved for kStallSeconds: a time-out that the request's retries must not repeat.
    Stalled = 8,
};

// Whether perform may use the message (a DONE message with an easy handle); logs otherwise.
bool checkMessage(const CURLMsg& message);
// Fills the record; false when the message's easy handle carries no action.
bool completeTransfer(const CURLMsg& message, ActionResult& record);
void logPrimaryIp(CurlNetQueueAction& action, const CURLcode& result);
FailureReason classifyTransfer(const CURLcode& result, CurlNetQueueAction& action, long responseCode,
                               std::string& errorText, bool& tlsConnectFailed);
NetRequest::Status statusForReason(const FailureReason& reason);

}  // namespace orvane::net
