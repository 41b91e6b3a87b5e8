#pragma once
// io::cardellservices::ServiceError: how a service call failed; None (0) is success. Carried as
// `error` by every response record and delivered alone by the calls without payload.
#include "utils/reflection/Reflection.h"

#include <cstdint>

namespace io::cardellservices {

REFLECTED_ENUM_AS(ServiceError, std::int32_t,
                  None = 0,                          // success
                  RequestNotSent = 1,                // bad argument or no request queue
                  RequestFailed = 2,                 // the request did not succeed
                  InvalidTokenResponse = 3,          // unreadable sign-in answer
                  InvalidBeastpollResponse = 4,      // unreadable vote-event answer
                  ServiceUriUnavailable = 5,         // no address for the service
                  TitleIdUnavailable = 6,            // no title id for the environment
                  InvalidBrokardResponse = 7,        // unreadable build-information answer
                  InvalidDorrimResponse = 8,         // unreadable hosted-server list answer
                  ServiceUnavailable = 9,            // HTTP 501-504 from a hosted server
                  Unauthorized = 10,                 // HTTP 401 or 403 from a hosted server
                  TooManyRequests = 11,              // HTTP 429 from a hosted server
                  InvalidBeastpollEvent = 12,        // HTTP 400 from the vote-event request
                  InvalidSubscriptionResponse = 13,  // unreadable subscription-state answer
                  InvalidMarketplaceResponse = 14);  // unreadable marketplace answer

}  // namespace io::cardellservices
