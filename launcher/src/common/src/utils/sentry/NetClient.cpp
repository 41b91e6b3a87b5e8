/*
 * Turns a level and a text into a POST on the client's own queue and carries the service's answer
 * back through one shared number, backoffUntil. sendEvent tests that number before it builds a
 * request; the request's SentryHandler writes it on a 429 or 503, so one answer holds back later
 * events and also aborts other transfers that still receive data. The completion future of a
 * request goes into inFlight, which finishSending takes over to wait for open answers before it
 * shuts the queue down.
 */
#include "utils/sentry/NetClient.h"

#include "net/BoundedShutdown.h"
#include "net/CurlNetQueue.h"
#include "net/NetHandler.h"
#include "net/NetRequest.h"
#include "utils/logging/LogMessage.h"
#include "utils/platform/Platform.h"
#include "utils/reflection/Json.h"
#include "utils/support/RetryAfter.h"
#include "utils/support/StringUtils.h"

#include <algorithm>
#include <chrono>

namespace sentry {

namespace {

using orvane::net::NetHandler;
using orvane::net::NetRequest;

// Set on the worker thread of a client's own queue.
thread_local bool onClientWorker = false;

// The libcurl queue of the client; marks its worker thread as the client's.
class ClientQueue : public orvane::net::CurlNetQueue {
protected:
    std::unique_ptr<orvane::net::ANetQueueSession> createSession() override {
        // Set before the base call, so a report raised while the session is being created already
        // counts as the worker's own and sends no event.
        onClientWorker = true;
        return CurlNetQueue::createSession();
    }
};

// Maps a JSON text onto a registered record; logs each mapping error. False when an error other
// than "Unknown key" occurred.
template <class T>
bool convertJsonString(T& record, const std::string& text) {
    reflection::json::ErrorContext context([] { return std::string("SentryResponse"); });
    const Json::Value value = reflection::json::parseJson(text, context);
    reflection::json::read(record, value, context);
    bool ok = true;
    // Goes through all errors instead of stopping at the first, so each gets its log line.
    // {"id":"x","note":1} still returns true, while {"id":5} returns false.
    for (const auto& [path, message] : context.errors()) {
        if (message == "Unknown key") {
            LOGGING_LOG(Warning) << path << ": " << message;
        } else {
            ok = false;
            LOGGING_LOG(Error) << path << ": " << message;
        }
    }
    return ok;
}

// The value of a response header; names compare case-insensitively, as HTTP field names do.
const std::string* findHeader(const std::map<std::string, std::string>& headers, std::string_view name) {
    // A linear search, because the map orders its keys case-sensitively: find("retry-after") would
    // miss "Retry-After". The result points into the map and is valid only as long as its entry.
    const auto it = std::find_if(headers.begin(), headers.end(),
                                 [name](const auto& entry) { return util::iequals(entry.first, name); });
    return it == headers.end() ? nullptr : &it->second;
}

// The receiver of one event request's answer.
class SentryHandler : public NetHandler {
public:
    // The pointer is borrowed from the client, which must outlive every handler it hands to the
    // queue.
    explicit SentryHandler(std::atomic<std::int64_t>* backoffUntil) : backoffUntil(backoffUntil) {}

    WriteAction onData(NetRequest* request, const char* data, size_t size) override {
        // The abort is asked for through the request's flag, not the return value; this chunk is
        // still appended and Continue returned.
        if (details::nowMs() <= backoffUntil->load()) request->abortRequested.store(1);
        body.append(data, size);
        return Continue;
    }

    FinishAction onComplete(NetRequest* request) override {
        const NetRequest::Response& response = request->response;
        if (response.status == NetRequest::Success) {
            // The parsed record serves only as a check that the answer has the expected form; its
            // id is not kept.
            details::PostResponseBody answer;
            if (!convertJsonString(answer, body)) {
                LOGGING_LOG(Error) << "Deserialization failed";
                return Failed;
            }
            return Done;
        }
        const int code = response.responseCode;
        if (code == 429 || code == 503) {
            // The default stands for a missing header and for a value that yields no number, such
            // as an empty one. A value of 0 stays 0 and holds back only for the current
            // millisecond, as the comparison with backoffUntil is inclusive.
            std::int64_t seconds = kDefaultBackoffSeconds;
            if (const std::string* value = findHeader(response.responseHeaders, "retry-after"))
                seconds = util::retryAfterSeconds(*value).value_or(kDefaultBackoffSeconds);
            backoffUntil->store(details::nowMs() + seconds * 1000);
            LOGGING_LOG(Info) << "Rate limiting activated (" << code << "). Instructed to back off for " << seconds
                              << " seconds.";
            return Failed;
        }
        // Concerns this event's size only, so the back-off stays untouched and later events are
        // still sent.
        if (code == 413) {
            LOGGING_LOG(Error) << "Payload too large response.";
            return Failed;
        }
        LOGGING_LOG(Error) << code << " " << response.errorText;
        return Failed;
    }

private:
    std::atomic<std::int64_t>* backoffUntil;
    std::string body;
};

}  // namespace

namespace details {

std::int64_t nowMs() {
    using namespace std::chrono;
    // The system clock, because back-off ends are given as epoch milliseconds; setting the clock
    // therefore moves the end of a running back-off.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace details

std::string makeAuthHeader(const std::string& publicKey, const std::string& clientIdentifier) {
    return std::string("Sentry sentry_version=") + kProtocolVersion + ", sentry_key=" + publicKey +
           ", sentry_client=" + clientIdentifier;
}

NetClient::NetClient(const std::string& release, const std::string& host, const std::string& projectId,
                     const std::string& publicKey)
    : NetClient(release, host, projectId, publicKey, std::make_unique<ClientQueue>()) {}

NetClient::NetClient(const std::string& release, const std::string& host, const std::string& projectId,
                     const std::string& publicKey, std::unique_ptr<orvane::net::NetQueue> ownQueue)
    : Client(release), dsn(publicKey, host, projectId), queue(std::move(ownQueue)) {
    queue->start();
    details::SentryMessage registerEvent;  // makes sure the event record is registered
    (void)registerEvent;
}

NetClient::~NetClient() = default;

bool NetClient::backingOff() const {
    return details::nowMs() <= backoffUntil.load();
}

void NetClient::setBackoffUntil(std::int64_t epochMs) {
    backoffUntil.store(epochMs);
}

void NetClient::backOffFor(std::int64_t seconds) {
    backoffUntil.store(details::nowMs() + seconds * 1000);
}

void NetClient::clearBackoff() {
    // 0 is the epoch itself, which lies before any present time, so backingOff turns false at
    // once.
    backoffUntil.store(0);
}

std::int64_t NetClient::remainingBackoffMs() const {
    // 0 does not quite mean free to send: in the very millisecond of backoffUntil this gives 0
    // while backingOff is still true.
    return std::max<std::int64_t>(0, backoffUntil.load() - details::nowMs());
}

void NetClient::sendEvent(Level level, const std::string& text) {
    // Tested before anything is built, so a dropped event costs no body and no entry in inFlight.
    // The last condition drops reports made after finishSending began.
    if (!dsn.valid || backingOff() || onClientWorker || finished.load()) return;
    auto request = std::make_shared<NetRequest>(NetRequest::POST, dsn.storeUrl, kClientIdentifier);
    request->headers["Content-Type"] = "application/json";
    request->headers["X-Sentry-Auth"] = makeAuthHeader(dsn.publicKey, kClientIdentifier);
    request->timeoutMs = kRequestTimeoutMs;
    // A handler for each request, since it gathers that answer's body; what the handlers share is
    // the back-off.
    request->setHandler(std::make_shared<SentryHandler>(&backoffUntil));
    request->body = makeEventBody(level, text);
    {
        util::MutexLock lock(sendingMutex);
        // A zero wait only polls. Removing answered requests at each send keeps the list from
        // growing over the life of the process.
        std::erase_if(inFlight, [](const std::shared_future<void>& done) {
            return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        inFlight.push_back(request->completion.get_future().share());
    }
    // Enqueued after the future is listed, and outside the lock so that the queue's code does not
    // run under sendingMutex.
    queue->enqueue(request);
}

// The queue is passed on in a shared_ptr with an empty owner, which deletes nothing, so the client
// keeps ownership.
bool NetClient::finishSending(std::chrono::milliseconds wait, std::chrono::milliseconds stopWait) {
    finished.store(true);
    std::vector<std::shared_future<void>> pending;
    {
        util::MutexLock lock(sendingMutex);
        // Taken out under the lock and waited for without it, so a concurrent sendEvent is not
        // blocked for the length of the wait.
        pending.swap(inFlight);
    }
    // One deadline for all futures: with a wait of 20 ms and five open events the loop takes about
    // 20 ms, not 100. Once it has passed, the remaining futures are merely polled.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::size_t unanswered = 0;
    for (const std::shared_future<void>& done : pending)
        if (done.wait_until(deadline) != std::future_status::ready) ++unanswered;
    if (unanswered > 0) LOGGING_LOG(Warning) << "Crash reports not answered in time are dropped: " << unanswered;
    // The client is never destroyed, so the queue outlives a shutdown left running.
    const bool stopped = orvane::net::shutdownWithin(
        std::shared_ptr<orvane::net::NetQueue>(std::shared_ptr<orvane::net::NetQueue>(), queue.get()), stopWait);
    return unanswered == 0 && stopped;
}

bool finishSending(std::chrono::milliseconds wait, std::chrono::milliseconds stopWait) {
    // The cast gives null both for no client and for a client of another type; neither has
    // anything in flight.
    auto* client = dynamic_cast<NetClient*>(currentClient());
    return client == nullptr || client->finishSending(wait, stopWait);
}

void init(const std::string& release, const std::string& host, const std::string& projectId,
          const std::string& publicKey) {
    // The client must be installed before the tags are set, as they are kept in it.
    installClient([&] { return std::make_unique<NetClient>(release, host, projectId, publicKey); });
    setTag("platform", platform::getOSName());
    setTag("platform_version", platform::getOSVersion());
    setTag("platform_arch", platform::getArchitecture());
}

}  // namespace sentry
