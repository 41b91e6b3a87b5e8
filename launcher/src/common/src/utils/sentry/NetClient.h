#pragma once
// sentry::NetClient: the crash-report client that sends events. Each event is one POST of the
// event's JSON to the DSN's store address over the client's own request queue, which nothing
// else uses. The service may ask the client to hold back (429 or 503 with "retry-after",
// 60 s without one): until then new events are dropped and answers still arriving abort.
//
// The client is made once by sentry::init and never destroyed; its queue worker runs until
// finishSending stops it at the end of the process. A client whose DSN is not valid keeps tags
// and breadcrumbs and never sends.
// In the net layer (tundrel_sentry_client) though it lies in utils/: it sends over the request queue.
//
// Order at start-up: load libcurl (orvane::net::CurlNetQueue::initialize) BEFORE sentry::init.
// The client starts its queue at once, and a queue started before libcurl was loaded can never
// carry a transfer, so every crash report would be lost.

#include "net/NetQueue.h"
#include "utils/sentry/Client.h"
#include "utils/sentry/Dsn.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace sentry {

inline constexpr const char* kClientIdentifier = "sentry-light-native/0.1";
inline constexpr const char* kProtocolVersion = "7";
inline constexpr std::int64_t kRequestTimeoutMs = 20000;
inline constexpr std::int64_t kDefaultBackoffSeconds = 60;

class NetClient : public Client {
public:
    // Makes the DSN from the strings and starts a request queue of its own over libcurl.
    NetClient(const std::string& release, const std::string& host, const std::string& projectId,
              const std::string& publicKey);
    // Test seam: the same with a given queue (started here) in place of the libcurl one.
    NetClient(const std::string& release, const std::string& host, const std::string& projectId,
              const std::string& publicKey, std::unique_ptr<orvane::net::NetQueue> queue);
    ~NetClient() override;

    // Builds the event from the text (see Client::makeEventBody) and enqueues its request. Drops
    // the event without a request or a log line when the DSN is not valid or while backing off,
    // and when called on the client queue's own worker (a report about the client's own
    // transfers would otherwise send events about failed events without end).
    void sendEvent(Level level, const std::string& text) override;

    // Back-off: milliseconds since the epoch up to which the service asked to hold back.
    bool backingOff() const;  // now (ms) <= backoffUntil
    void setBackoffUntil(std::int64_t epochMs);
    void backOffFor(std::int64_t seconds);
    void clearBackoff();
    std::int64_t remainingBackoffMs() const;  // never below 0

    // The end of sending, before the process ends: events sent from now on are dropped; waits up
    // to `wait` for the events in flight to be answered, then stops the queue (what is still in
    // flight is aborted) waiting at most `stopWait` for its worker. True when every event was
    // answered and the worker stopped in time.
    [[nodiscard]] bool finishSending(std::chrono::milliseconds wait, std::chrono::milliseconds stopWait)
        EXCLUDES(sendingMutex);

    Dsn dsn;
    std::unique_ptr<orvane::net::NetQueue> queue;
    std::atomic<std::int64_t> backoffUntil{0};

private:
    std::atomic<bool> finished{false};
    util::Mutex sendingMutex;
    std::vector<std::shared_future<void>> inFlight GUARDED_BY(sendingMutex);
};

// Creates the process-wide client once (later calls keep it) and then, at every call, adds the
// tags "platform", "platform_version" and "platform_arch". Call after CurlNetQueue::initialize().
void init(const std::string& release, const std::string& host, const std::string& projectId,
          const std::string& publicKey);

// NetClient::finishSending of the installed client; true without a networked client.
[[nodiscard]] bool finishSending(std::chrono::milliseconds wait, std::chrono::milliseconds stopWait);

// The "X-Sentry-Auth" value: "Sentry sentry_version=7, sentry_key=<key>, sentry_client=<client>".
std::string makeAuthHeader(const std::string& publicKey, const std::string& clientIdentifier);

namespace details {
// Current system time in milliseconds since the epoch.
std::int64_t nowMs();
}  // namespace details

}  // namespace sentry
