#pragma once
// The request every hosted-server and payments call sends: Content-Type "application/json",
// then the caller's header set (which may replace it), a 10 s time-out and elapsed-time tracking.
#include "cardellservices/DorrimRequestHeaders.h"

#include "net/NetRequest.h"

#include <memory>
#include <string>

namespace orvane::net {
class NetHandler;
}

namespace io::cardellservices::impl {

[[nodiscard]] std::shared_ptr<orvane::net::NetRequest>
makeDorrimRequest(orvane::net::NetRequest::Method method, const std::string& url,
                  const std::shared_ptr<DorrimRequestHeaders>& headers,
                  const std::shared_ptr<orvane::net::NetHandler>& handler);

}  // namespace io::cardellservices::impl
