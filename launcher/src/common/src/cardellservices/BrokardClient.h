#pragma once
// The build-information client: where the update container of a channel lies. The cache is asked
// first; on a miss a POST of {"build": {"name": <channel>}} goes to the auth service's base
// address + "/api/v1/build/launcher". Successful answers for "release" and "beta" are cached
// (without the access query) before the caller is told. The access query of an answer is
// registered as a secret for the logs and crash reports as soon as it arrives.
#include "cardellservices/BrokardResponse.h"
#include "cardellservices/TDToken.h"

#include "net/DownloadToStringBufferHandler.h"
#include "utils/reflection/Reflection.h"

#include <future>
#include <memory>
#include <string>

namespace orvane::net {
class NetQueue;
class NetRequest;
}  // namespace orvane::net

namespace io::cardellservices::impl {

struct BrokardRequestBuild {
    std::string name = REFLECT(name, "name");
};

struct BrokardRequestBody {
    BrokardRequestBuild build = REFLECT(build, "build");
};

class BrokardResponseHandler : public orvane::net::DownloadToStringBufferHandler {
public:
    // Runs on the worker; sets `promise` once and never asks for a retry.
    FinishAction onComplete(orvane::net::NetRequest* request) override;

    std::promise<BrokardResponse> promise;
};

// Never throws; no queue gives a ready answer with error 1 and the channel as build name.
[[nodiscard]] std::future<BrokardResponse> getBrokardResponse(const TDToken& token, const std::string& channel,
                                                              const std::string& serviceBaseUri,
                                                              std::weak_ptr<orvane::net::NetQueue> queue);
[[nodiscard]] std::shared_ptr<orvane::net::NetRequest>
buildBrokardRequest(const TDToken& token, const std::string& channel, const std::string& serviceBaseUri,
                    const std::shared_ptr<BrokardResponseHandler>& handler);
[[nodiscard]] std::string writeBrokardRequestBody(const std::string& channel);

}  // namespace io::cardellservices::impl
