#pragma once
// io::cardellservices::SuccessHandler: the handler of calls whose answer carries no payload. It
// delivers None when the transfer succeeded and RequestFailed otherwise (the HTTP status is not
// looked at), then runs onSuccess after a success. The body is dropped.
#include "cardellservices/ServiceError.h"

#include "net/NetHandler.h"

#include <functional>
#include <future>

namespace io::cardellservices {

class SuccessHandler : public orvane::net::NetHandler {
public:
    // Runs on the request queue's worker; sets `promise` once.
    FinishAction onComplete(orvane::net::NetRequest* request) override;

    std::promise<ServiceError> promise;
    // Empty unless the creator sets it.
    std::function<void()> onSuccess;
};

}  // namespace io::cardellservices
