#pragma once
// The components releases manifest of a channel: its address inside the update container, its
// download through the request queue and its parsing into one release per component.
#include "net/DownloadToStringBufferHandler.h"
#include "updating/checking/UpdateSource.h"
#include "updating/shared/ReleaseModel.h"
#include "updating/shared/UpdateEntry.h"

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::net {
class NetQueue;
}

namespace UpdateTools {

// Exactly one carries the outcome: releases (never empty) with an empty error, or an error text.
struct ManifestResult {
    std::optional<std::map<std::string, updating::remote::Release>> releases;
    std::string error;
};

// Lower-case hex SHA-1 of product + "_" + platform + "_" + channel.
[[nodiscard]] std::string getManifestId(std::string_view product, std::string_view platform, std::string_view channel);

// key.url ["/"] "v2/products/" product "/" id "/linux.json" ["?" accessQuery]; empty when the url,
// the product or the channel is empty. The product is percent-encoded as one path segment.
[[nodiscard]] std::string getManifestUrl(const ContainerKey& key, std::string_view product, std::string_view channel);

// The most a manifest body may hold (that of every service answer); a longer one stops and
// fails the download.
inline constexpr std::size_t kMaxManifestBytes = orvane::net::kMaxServiceAnswerBytes;

// Failures arrive inside the result: "Unable lock net queue", "Unable to get manifest URL",
// "Network request failed while checking for updates: " + the transfer's error, "Got an empty
// manifest". The future never holds an exception of its own making; waitForManifest contains any.
[[nodiscard]] std::future<ManifestResult> downloadManifest_async(std::string_view product, std::string_view channel,
                                                                 const ContainerKey& key,
                                                                 const std::weak_ptr<orvane::net::NetQueue>& queue);

// The result of `pending`; an exception in it (a broken promise) becomes an error result.
[[nodiscard]] ManifestResult waitForManifest(std::future<ManifestResult>& pending);

// The releases, or nothing (with an Error report) for a text that does not parse or lists none.
[[nodiscard]] std::optional<std::map<std::string, updating::remote::Release>>
parseComponentReleasesManifest(const std::string& text);

// `url` with the entry's access query first in its query; unchanged without one, or when the
// access query begins with "?".
[[nodiscard]] std::string appendAccessQuery(const UpdateEntry& entry, const std::string& url);

}  // namespace UpdateTools
