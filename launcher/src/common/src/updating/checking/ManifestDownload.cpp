/*
 * Builds the address of a channel's release manifest, fetches it through the request queue and
 * turns the body into a map of releases. downloadManifest_async queues a request whose handler
 * owns the promise; when the transfer ends, the handler checks it, parses the body and fulfils
 * that promise, and waitForManifest collects the outcome for the caller. Expected failures travel
 * as text inside ManifestResult, not as exceptions. appendAccessQuery stands apart from this path:
 * it rewrites the address of a file named by an UpdateEntry.
 */
#include "updating/checking/ManifestDownload.h"

#include "net/DownloadToPromiseHandler.h"
#include "net/NetQueue.h"
#include "net/NetRequest.h"
#include "updating/checking/AddressSegment.h"
#include "updating/pravel/ComponentsManifest.h"
#include "utils/logging/LogMessage.h"
#include "utils/sentry/ReportLog.h"
#include "utils/sha1/SHA1.h"

#include <algorithm>
#include <exception>
#include <utility>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "ManifestDownload"

namespace UpdateTools {

namespace {

using orvane::net::NetHandler;
using orvane::net::NetRequest;

ManifestResult failure(std::string error) {
    return ManifestResult{std::nullopt, std::move(error)};
}

// For failures found before a request exists. The promise is fulfilled before its future is handed
// out, so get() returns at once and the caller treats this like a finished download.
std::future<ManifestResult> readyFailure(std::string error) {
    std::promise<ManifestResult> promise;
    promise.set_value(failure(std::move(error)));
    return promise.get_future();
}

class ManifestDownloadHandler : public orvane::net::DownloadToPromiseHandler<ManifestResult> {
public:
    ManifestDownloadHandler() {
        // Each path through this function sets the promise exactly once: a second set_value would
        // throw, and a path without one would leave the waiting caller without a result.
        completionFunction = [](std::promise<ManifestResult>& promise, NetRequest* request,
                                std::string& body) -> FinishAction {
            if (request->response.status != NetRequest::Success) {
                promise.set_value(
                    failure("Network request failed while checking for updates: " + request->response.errorText));
                return Failed;
            }
            auto releases = parseComponentReleasesManifest(body);
            // An unparsable text and an empty list both arrive here as nullopt and share one error
            // text; the report made while parsing tells them apart.
            if (!releases) {
                promise.set_value(failure("Got an empty manifest"));
                return Failed;
            }
            promise.set_value(ManifestResult{std::move(releases), {}});
            return Done;
        };
    }
};

}  // namespace

std::string getManifestId(std::string_view product, std::string_view platform, std::string_view channel) {
    std::string joined;
    joined.append(product).append("_").append(platform).append("_").append(channel);
    // The channel enters the address only through this hash, so it needs no escaping there. For
    // "launcher", "linux" and "beta" the hashed text is "launcher_linux_beta".
    return util::sha1OfString(joined);
}

std::string getManifestUrl(const ContainerKey& key, std::string_view product, std::string_view channel) {
    if (key.url.empty() || product.empty() || channel.empty()) return {};
    std::string url = key.url;
    // A container ending in "box" and one ending in "box/" both continue as
    // "box/v2/products/launcher/", without a doubled slash.
    if (url.back() != '/') url += '/';
    url += "v2/products/";
    url += updating::percentEncodeSegment(product);
    url += '/';
    url += getManifestId(product, "linux", channel);
    url += "/linux.json";
    if (key.accessQuery && !key.accessQuery->empty()) url += "?" + *key.accessQuery;
    return url;
}

std::future<ManifestResult> downloadManifest_async(std::string_view product, std::string_view channel,
                                                   const ContainerKey& key,
                                                   const std::weak_ptr<orvane::net::NetQueue>& queue) {
    // The locked pointer keeps the queue alive until the request has been enqueued.
    const std::shared_ptr<orvane::net::NetQueue> netQueue = queue.lock();
    if (!netQueue) return readyFailure("Unable lock net queue");
    const std::string url = getManifestUrl(key, product, channel);
    if (url.empty()) return readyFailure("Unable to get manifest URL");

    auto request = std::make_shared<NetRequest>(NetRequest::GET, url, "");
    auto handler = std::make_shared<ManifestDownloadHandler>();
    // Taken before the request is queued, so this thread no longer touches the handler's promise
    // once the transfer may run.
    std::future<ManifestResult> result = handler->promise.get_future();
    request->setHandler(handler);
    netQueue->enqueue(request);
    return result;
}

ManifestResult waitForManifest(std::future<ManifestResult>& pending) {
    try {
        // get() uses the future up, so `pending` can be passed here once.
        return pending.get();
    } catch (const std::exception& e) {
        return failure(std::string("Manifest download failed: ") + e.what());
    } catch (...) {
        return failure("Manifest download failed");
    }
}

std::optional<std::map<std::string, updating::remote::Release>>
parseComponentReleasesManifest(const std::string& text) {
    auto releases = updating::pravel::parseComponentsFromRawManifest(text);
    if (!releases) {
        SENTRY_REPORT(Error) << "Unable to parse component releases manifest.";
        return std::nullopt;
    }
    if (releases->empty()) {
        SENTRY_REPORT(Error) << "Successfully parsed component releases manifest, but it's empty.";
        return std::nullopt;
    }
    return releases;
}

std::string appendAccessQuery(const UpdateEntry& entry, const std::string& url) {
    if (!entry.accessQuery || entry.accessQuery->empty() || entry.accessQuery->front() == '?') return url;
    // With the access query "sig=x", the address "f.zip?a=1&&b=2" has its mark at 5 and becomes
    // "f.zip?sig=x&a=1&b=2"; the empty piece between the two "&" is dropped. Without a "?" the
    // mark is npos and substr takes the whole address.
    const std::size_t mark = url.find('?');
    std::string result = url.substr(0, mark);
    result += '?';
    result += *entry.accessQuery;
    if (mark == std::string::npos) return result;
    std::size_t start = mark + 1;
    while (start <= url.size()) {
        // Clamping npos to the size matters for the last piece: npos + 1 would wrap to 0 and start
        // the loop over. After the clamp, `start` becomes size + 1 and the loop ends.
        const std::size_t end = std::min(url.find('&', start), url.size());
        if (end > start) result.append("&").append(url, start, end - start);
        start = end + 1;
    }
    return result;
}

}  // namespace UpdateTools
