#pragma once
// The request queue: any thread enqueues shared requests; one worker thread runs up to six
// transfers at once through a transport, lets each request's handler decide (done, failed,
// retry) and then makes the request's completion future ready.
//
// A queue is started once, after libcurl is loaded (CurlNetQueue::initialize), and shut down
// once; `shutdown` completes every request not yet done with status Aborted, and a request
// enqueued on a queue that is not running (never started, shutting down or stopped) completes
// at once on the enqueuing thread with status Aborted.
//
// A request holding a control character where it would split a protocol line (header, cookie,
// host) is never sent: it completes as Failed, with an Error record naming the fault.
//
// Locking: `onComplete` calls for a no-network failure, a refused request, a shutdown abort or
// a rejection run with the queue's (non-recursive) mutex held, so such a handler must not
// enqueue on the same queue. All other handler calls run unlocked on the worker thread.
//
// Transports derive from NetQueue and supply createSession, createAction and perform.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/NetRequest.h"
#include "utils/support/ThreadAnnotations.h"

namespace orvane::net {

// The transport's per-worker state; lives from the worker's start to its end.
class ANetQueueSession {
public:
    virtual ~ANetQueueSession() = default;
    // Ends the transfer machinery; called once, after every action was aborted. Result ignored.
    virtual int close() = 0;
};

// The transport's record of one request. The queue owns it.
class ANetQueueAction {
public:
    virtual ~ANetQueueAction() = default;
    // Begins the transfer of `request` inside the session.
    virtual void start(std::string_view userAgent, std::unique_ptr<ANetQueueSession>& session) = 0;
    // Detaches the transfer from the session and frees it; accepted by never-started actions.
    virtual void abort(std::unique_ptr<ANetQueueSession>& session) = 0;
    // Frees the transfer and clears the request's primaryIp so that start can run again.
    virtual void reset() = 0;
    // Detaches the finished transfer from the session and frees it.
    virtual void release(std::unique_ptr<ANetQueueSession>& session) = 0;

    std::shared_ptr<NetRequest> request;
};

// One finished transfer as the transport reports it.
struct ActionResult {
    ANetQueueAction* action = nullptr;  // never null in a returned result; not owning
    int64_t responseCode = -1;
    std::string errorText;
    NetRequest::Status status = NetRequest::Failed;
    bool tlsConnectFailed = false;
    bool stalled = false;  // see NetRequest::Response::stalled
};

class NetQueue {
public:
    static constexpr int maxInFlight = 6;

    NetQueue();
    explicit NetQueue(std::string userAgent);
    NetQueue(const NetQueue&) = delete;
    NetQueue& operator=(const NetQueue&) = delete;
    // The worker must have been joined (shutdown) before; transports call shutdown first.
    virtual ~NetQueue() = 0;

    // Starts the worker and returns once it runs.
    void start();
    // Hands a request over; returns at once.
    virtual void enqueue(std::shared_ptr<NetRequest> request);
    // Whether a network connection is available; the platform check is cached for 30 seconds.
    virtual bool checkNetwork();
    // Stops the worker and waits for it. Safe to call more than once and on a never-started queue.
    void shutdown();

protected:
    // Drives every transfer one step (bounded wait), sets runningCount to the transfers still
    // running and returns one result per transfer that finished in this step.
    virtual std::vector<ActionResult> perform(int& runningCount, std::unique_ptr<ANetQueueSession>& session) = 0;
    virtual std::unique_ptr<ANetQueueSession> createSession() = 0;
    // A new action with an empty `request`; the queue owns it.
    virtual ANetQueueAction* createAction() = 0;

private:
    using ActionList = std::deque<ANetQueueAction*>;

    void thread_fn();
    void runLoop(std::unique_ptr<ANetQueueSession>& session);
    void startPendingActions(int runningCount, std::unique_ptr<ANetQueueSession>& session, ActionList& retryList)
        EXCLUDES(mutex);
    void startAction(ANetQueueAction* action, std::unique_ptr<ANetQueueSession>& session) REQUIRES(mutex);
    void failForNoNetwork(ANetQueueAction* action, ActionList& retryList) REQUIRES(mutex);
    // Completes a request that must not be sent (NetRequest::getProtocolLineFault) as Failed.
    void refuseAction(ANetQueueAction* action, const std::string& fault) REQUIRES(mutex);
    void requeueActions(ActionList& retryList) EXCLUDES(mutex);
    void completeAction(const ActionResult& result, std::unique_ptr<ANetQueueSession>& session) EXCLUDES(mutex);
    void removeInFlight(ANetQueueAction* action, bool requeue) EXCLUDES(mutex);
    void finishAction(ANetQueueAction* action);
    void waitForWork() EXCLUDES(mutex);
    void abortAllActions(std::unique_ptr<ANetQueueSession>& session) EXCLUDES(mutex);
    template <typename List>
    void abortActions(List& list, std::unique_ptr<ANetQueueSession>& session) REQUIRES(mutex);

    util::Mutex mutex;
    // Started and joined by the thread calling start and shutdown.
    std::thread workerThread GUARDED_BY(mutex);
    std::atomic<bool> running{false};
    std::atomic<bool> keepRunning{true};
    bool workerSignalled GUARDED_BY(mutex) = false;
    std::deque<ANetQueueAction*> pending GUARDED_BY(mutex);
    std::vector<ANetQueueAction*> inFlight GUARDED_BY(mutex);
    std::condition_variable_any wakeCondition;
    const std::string userAgent;
    const std::chrono::seconds networkCheckInterval{30};
    util::Mutex networkCheckMutex;
    std::chrono::steady_clock::time_point networkCheckTime GUARDED_BY(networkCheckMutex);
    std::optional<bool> networkAvailable GUARDED_BY(networkCheckMutex);
};

}  // namespace orvane::net
