#pragma once
// The one failure record of a response type: every payload member empty and `error` set. Made on
// first use and never destroyed (request-queue workers may still parse while the process exits);
// callers get copies.
#include "cardellservices/ServiceError.h"

#include "utils/support/NoDestructor.h"

namespace io::cardellservices::impl {

template <class Response, ServiceError kError>
[[nodiscard]] Response failureRecord() {
    static util::NoDestructor<const Response> record([] {
        Response response;
        response.error = kError;
        return response;
    }());
    return *record;
}

}  // namespace io::cardellservices::impl
