#pragma once
// The update source of a channel: the container that holds its releases, and the query that
// grants read access to it. Asked of the build-information service for a signed-in user; the
// fixed download endpoint of the environment otherwise, or whenever the service fails.
//
// The container address and the access query of an answer are registered as secrets (log
// placeholders "[SECURE_BUILD_URL]" and "[SASTOKEN]", and the crash-report disallow list) before
// the key is handed out, so no log line carries them.
#include "cardellservices/BrokardResponse.h"
#include "cardellservices/CardellServiceCore.h"
#include "cardellservices/Environment.h"
#include "cardellservices/TDToken.h"

#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace UpdateTools {

struct ContainerKey {
    std::string url;                         // with or without a trailing "/"
    std::optional<std::string> accessQuery;  // the answer's "sas"; absent in the fallback key
};

// getLauncherBaseUrl(environment) + "/" + the channel, percent-encoded as one path segment.
[[nodiscard]] ContainerKey makeFallbackContainerKey(std::string_view channel,
                                                    const io::cardellservices::Environment& environment);

// Without a token: a ready future with the fallback key, and no request. With one: the
// build-information answer for the channel, turned into a key on a task of its own. Every failure
// of the service (an error code, no address, an exception in its future) yields the fallback key.
[[nodiscard]] std::future<ContainerKey>
getContainerKeyForChannel_async(std::string_view channel, const std::optional<io::cardellservices::TDToken>& token,
                                io::cardellservices::CardellServiceCore& service);

// The task body: waits for `response` and gives its key, or `fallback` (with a Warning).
[[nodiscard]] std::future<ContainerKey>
containerKeyFromResponse_async(std::future<io::cardellservices::BrokardResponse> response, ContainerKey fallback);

// The stored sign-in token under `tokenKey`, read through a storage opened for this call.
[[nodiscard]] std::optional<io::cardellservices::TDToken>
readStoredToken(std::string_view tokenKey, const io::cardellservices::Environment& environment);

}  // namespace UpdateTools
