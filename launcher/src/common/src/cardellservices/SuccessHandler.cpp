/*
 * Reports the outcome of a call without payload; since the promise is set before onSuccess runs, a
 * woken caller may get ahead of that callback.
 */
#include "cardellservices/SuccessHandler.h"

#include "net/NetRequest.h"

namespace io::cardellservices {

SuccessHandler::FinishAction SuccessHandler::onComplete(orvane::net::NetRequest* request) {
    const bool succeeded = request->response.status == orvane::net::NetRequest::Success;
    promise.set_value(succeeded ? ServiceError::None : ServiceError::RequestFailed);
    if (succeeded && onSuccess) onSuccess();
    return NetHandler::onComplete(request);
}

}  // namespace io::cardellservices
