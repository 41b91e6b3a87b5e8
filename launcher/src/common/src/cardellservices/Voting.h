#pragma once
// The Beastpoll voting client: fetch a vote event and send a user's votes, both at
// "/api/v1.0/voting/" + the event id as one percent-encoded segment ("." and ".." refused:
// RequestNotSent, logged); 10 s. A fetch answered 400 is InvalidBeastpollEvent, 404 an empty
// success; other failures 2, an unreadable answer 4. A vote is 0 or 2. No queue gives
// RequestNotSent at once.
#include "cardellservices/BeastpollsResponse.h"
#include "cardellservices/ServiceError.h"

#include "net/DownloadToStringBufferHandler.h"
#include "utils/reflection/Reflection.h"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::net {
class NetQueue;
}

namespace io::cardellservices::impl {

struct Beastpolls {
    std::vector<std::string> votes = REFLECT(votes, "votes");
    // Never set here, so never written.
    std::optional<std::string> geo = REFLECT(geo, "geo");
};

[[nodiscard]] std::future<BeastpollsResponse> getBeastpoll(const std::string& authorization, const std::string& eventId,
                                                           const std::string& baseUri,
                                                           std::weak_ptr<orvane::net::NetQueue> queue);
[[nodiscard]] std::future<ServiceError> voteBeastpoll(const std::string& authorization, const std::string& eventId,
                                                      const std::vector<std::string>& votes, const std::string& baseUri,
                                                      std::weak_ptr<orvane::net::NetQueue> queue);

class BeastpollsResponseHandler : public orvane::net::DownloadToStringBufferHandler {
public:
    FinishAction onComplete(orvane::net::NetRequest* request) override;

    std::promise<BeastpollsResponse> promise;
};

}  // namespace io::cardellservices::impl
