/*
 * Runs requests on one worker thread, which loops over starting pending actions, driving the
 * transfers one step and completing those that finished. New actions enter `pending` at the front
 * and are taken from the back, so the oldest goes first; started ones move to `inFlight`. The
 * mutex guards both lists, while `running` tells enqueue whether a worker will take the request.
 * Shutdown clears `keepRunning`, which is not set again, and the worker itself aborts what is left
 * before its session ends.
 */
#include "net/NetQueue.h"

#include <system_error>

#include "net/NetHandler.h"
#include "utils/logging/ControlEscape.h"
#include "utils/logging/LogMessage.h"
#include "utils/platform/Platform.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/threadpool/ThreadName.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "NetQueue"

namespace orvane::net {

NetQueue::NetQueue() : NetQueue("TundrelLauncher/1.0") {}

NetQueue::NetQueue(std::string userAgent) : userAgent(std::move(userAgent)) {
    util::MutexLock lock(mutex);
    inFlight.reserve(maxInFlight);
    LOGGING_LOG(Info) << "NetQueue: Setting up.";
}

NetQueue::~NetQueue() = default;

void NetQueue::start() {
    util::UniqueLock lock(mutex);
    try {
        workerThread = std::thread(&NetQueue::thread_fn, this);
    } catch (const std::system_error&) {
        LOGGING_LOG(Error) << "NetQueue: Failed to start worker thread.";
        running = false;
        return;
    }
    // Waiting releases the mutex, which thread_fn needs to set the flag. The loop covers spurious
    // wakeups. `running` is set afterwards, so a request enqueued before that is rejected.
    while (!workerSignalled)
        wakeCondition.wait(lock);
    running = true;
}

void NetQueue::thread_fn() {
    threadpool::setCurrentThreadName("NetQueue::thread_fn");
    // The session is created before the signal, so start does not return until it exists.
    auto session = createSession();
    {
        util::MutexLock lock(mutex);
        workerSignalled = true;
    }
    wakeCondition.notify_all();
    SENTRY_LOG(Info, Network) << "NetQueue: worker thread started.";

    runLoop(session);

    SENTRY_LOG(Info, Network) << "NetQueue: Worker thread shutting down.";
    // Aborting needs the session, because the actions detach their transfers from it; it is
    // destroyed after that.
    abortAllActions(session);
    session.reset();
}

void NetQueue::runLoop(std::unique_ptr<ANetQueueSession>& session) {
    int runningCount = 0;
    ActionList retryList;
    while (keepRunning) {
        startPendingActions(runningCount, session, retryList);
        // Retries from the no-network path wait in `retryList` until startPendingActions is done.
        // Put straight back into `pending`, they would be met again by its loop in the same pass,
        // which would not end while the handler asks for a retry.
        requeueActions(retryList);
        auto results = perform(runningCount, session);
        for (const auto& result : results)
            completeAction(result, session);
        // Checked again because a shutdown may have begun during perform or a handler call.
        if (!keepRunning) break;
        // While transfers run, perform does the waiting; the worker sleeps here when there are
        // none.
        if (runningCount == 0) waitForWork();
    }
}

void NetQueue::startPendingActions(int runningCount, std::unique_ptr<ANetQueueSession>& session,
                                   ActionList& retryList) {
    // Asked before the queue's mutex is taken, so a slow platform check does not block threads in
    // enqueue.
    const bool available = checkNetwork();
    util::MutexLock lock(mutex);
    if (runningCount >= maxInFlight || pending.empty()) return;
    // With four transfers running, at most two more start in this pass. Refused and no-network
    // actions leave the budget alone, as they occupy no transfer.
    int budget = maxInFlight - runningCount;
    while (!pending.empty() && budget > 0) {
        ANetQueueAction* action = pending.back();
        pending.pop_back();
        if (const std::string fault = action->request->getProtocolLineFault(); !fault.empty()) {
            refuseAction(action, fault);
        } else if (available) {
            startAction(action, session);
            inFlight.push_back(action);
            --budget;
        } else {
            failForNoNetwork(action, retryList);
        }
    }
}

void NetQueue::startAction(ANetQueueAction* action, std::unique_ptr<ANetQueueSession>& session) {
    NetRequest& request = *action->request;
    LOGGING_LOG(Info) << "NetQueue: Starting net action " << request.getLogName();
    if (request.verbose) LOGGING_LOG(Info) << request.getDebugDetails();
    if (request.trackElapsedTime) {
        // Same clock and unit as getElapsedMs, which subtracts this value from the current time.
        request.startTime =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
    }
    const std::string& agent = request.userAgent.empty() ? userAgent : request.userAgent;
    action->start(agent, session);
}

void NetQueue::failForNoNetwork(ANetQueueAction* action, ActionList& retryList) {
    auto request = action->request;
    LOGGING_LOG(Info) << "NetQueue: No connection available for " << request->getLogName();
    request->response.responseCode = 0;
    request->response.status = NetRequest::NoNetwork;
    request->response.errorText = "No network connection available";
    if (auto handler = request->getHandler()) {
        if (handler->onComplete(request.get()) == NetHandler::Retry) {
            // The next attempt must not inherit the NoNetwork status or its text. The action was
            // not started, so it has no transfer to reset.
            request->response = NetRequest::Response{};
            retryList.push_front(action);
            return;
        }
    }
    finishAction(action);
}

void NetQueue::refuseAction(ANetQueueAction* action, const std::string& fault) {
    auto request = action->request;
    // The log name may be the address that holds the control character, hence the escaping.
    SENTRY_LOG(Error, Network) << "NetQueue: Request refused (" << fault << "): "
                               << logging::escapeControls(request->getLogName(), logging::ControlEscaping::AllAsHex);
    request->response.responseCode = 0;
    request->response.status = NetRequest::Failed;
    request->response.errorText = "Request refused: " + fault;
    // Sending it again would be refused again: the handler's answer only informs it.
    if (auto handler = request->getHandler()) handler->onComplete(request.get());
    finishAction(action);
}

void NetQueue::requeueActions(ActionList& retryList) {
    if (retryList.empty()) return;
    util::MutexLock lock(mutex);
    // Keeps the order of the failed requests: if A failed before B, push_front made the list B, A;
    // appended in that order, A is at the back of `pending` and is taken first.
    for (ANetQueueAction* action : retryList)
        pending.push_back(action);
    retryList.clear();
}

bool NetQueue::checkNetwork() {
    util::MutexLock lock(networkCheckMutex);
    const auto now = std::chrono::steady_clock::now();
    // A cached answer still counts at an age of exactly 30 seconds. The steady clock keeps changes
    // of the system time out of this.
    if (networkAvailable.has_value() && !(networkCheckTime + networkCheckInterval < now)) return *networkAvailable;
    // Cleared first, so that no outdated answer stays behind if the platform check throws.
    networkAvailable.reset();
    networkAvailable = platform::isNetworkAvailable();
    networkCheckTime = now;
    return *networkAvailable;
}

void NetQueue::waitForWork() {
    util::UniqueLock lock(mutex);
    while (keepRunning && pending.empty()) {
        // A notified or spurious wakeup ends the wait, which is harmless because runLoop looks at
        // `pending` and `keepRunning` again. After a timeout the loop tests both here.
        if (wakeCondition.wait_for(lock, std::chrono::seconds(10)) == std::cv_status::no_timeout) break;
    }
}

void NetQueue::completeAction(const ActionResult& result, std::unique_ptr<ANetQueueSession>& session) {
    ANetQueueAction* action = result.action;
    auto request = action->request;
    auto& response = request->response;
    // Keeps the low 32 bits, so the default of -1 stays -1.
    response.responseCode = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(result.responseCode)));
    response.elapsedMs = request->getElapsedMs();
    response.tlsConnectFailed = result.tlsConnectFailed;
    response.stalled = result.stalled;
    response.errorText = result.errorText;
    response.status = result.status;

    const std::string logName(request->getLogName());
    LOGGING_LOG(Info) << "NetQueue: Action finished: " << logName;
    if (request->verbose) {
        // The error text stands in for the body, which is never logged.
        LOGGING_LOG(Info) << "NetQueue: Action finished debug details: " << logName
                          << "\n\tResponse code: " << std::to_string(response.responseCode)
                          << "\n\tResponse body: " << response.errorText;
    }

    if (auto handler = request->getHandler()) {
        // The handler's answer outranks the transport's status: Done turns even a failed transfer
        // into Success, and Failed does the reverse. Without a handler the transport's status
        // stands.
        switch (handler->onComplete(request.get())) {
        case NetHandler::Failed:
            // An Info breadcrumb beside a Warning log line.
            SENTRY_LOG_AT(Info, Warning, Network)
                << "Action " << logName
                << " failed in response handler. response code: " << std::to_string(response.responseCode)
                << " - error string: '" << response.errorText;
            response.status = NetRequest::Failed;
            break;
        case NetHandler::Retry:
            SENTRY_LOG(Info, Network) << "Action should retry: " << logName;
            response = NetRequest::Response{};
            // The old transfer is freed before the action goes back to `pending`, since start will
            // run on it again. The request is not completed, so whoever waits on its future keeps
            // waiting.
            action->reset();
            removeInFlight(action, true);
            return;
        case NetHandler::Done:
            SENTRY_LOG(Info, Network) << "Action finalized: " << logName;
            response.status = NetRequest::Success;
            break;
        default:
            break;
        }
    }
    // The action leaves `inFlight` before finishAction deletes it; otherwise a later abortActions
    // would use a dangling pointer.
    removeInFlight(action, false);
    action->release(session);
    finishAction(action);
}

void NetQueue::removeInFlight(ANetQueueAction* action, bool requeue) {
    util::MutexLock lock(mutex);
    std::erase(inFlight, action);
    // Moves the action between the lists under one lock. At the front it waits behind the requests
    // already pending.
    if (requeue) pending.push_front(action);
}

void NetQueue::finishAction(ANetQueueAction* action) {
    // This copy keeps the request alive when the action that holds it is deleted. Completion comes
    // last, because a waiting thread may read the response as soon as the future is ready.
    auto request = action->request;
    delete action;
    if (request) request->complete();
}

void NetQueue::enqueue(std::shared_ptr<NetRequest> request) {
    if (!request) return;
    ANetQueueAction* action = createAction();
    action->request = request;

    util::MutexLock lock(mutex);
    // The test and the push share one lock with abortAllActions, which clears `running` under it.
    // A request is therefore either in the list before the abort walks it or rejected here.
    if (running) {
        pending.push_front(action);
        wakeCondition.notify_one();
        return;
    }
    request->response.status = NetRequest::Aborted;
    if (auto handler = request->getHandler()) handler->onComplete(request.get());
    finishAction(action);
}

void NetQueue::shutdown() {
    std::thread worker;
    {
        util::MutexLock lock(mutex);
        LOGGING_LOG(Info) << "NetQueue: Initiating shutdown.";
        if (!running) {
            LOGGING_LOG(Info) << "NetQueue: No thread currently running";
            return;
        }
        if (!workerThread.joinable()) return;
        keepRunning = false;
        wakeCondition.notify_one();
        LOGGING_LOG(Info) << "NetQueue: Waiting for worker thread to finish...";
        // Moved out so that the join below runs without the mutex, which the worker needs to
        // finish its actions and abort the rest. A later call finds nothing to join and returns.
        worker = std::move(workerThread);
    }

    worker.join();
    LOGGING_LOG(Info) << "NetQueue: Done.";
    running = false;
}

void NetQueue::abortAllActions(std::unique_ptr<ANetQueueSession>& session) {
    util::MutexLock lock(mutex);
    // From here on enqueue rejects requests at once: nothing may be left in `pending` that no
    // worker will ever take.
    running = false;
    abortActions(inFlight, session);
    abortActions(pending, session);
    if (session) session->close();
}

template <typename List>
void NetQueue::abortActions(List& list, std::unique_ptr<ANetQueueSession>& session) {
    if (list.empty()) return;
    LOGGING_LOG(Info) << "NetQueue: Aborting (" << std::to_string(list.size()) << ") in progress requests";
    for (ANetQueueAction* action : list) {
        auto request = action->request;
        // The transfer is detached before the handler hears of the abort. The handler's answer is
        // ignored here, so even Retry ends in completion.
        action->abort(session);
        request->response.elapsedMs = request->getElapsedMs();
        request->response.status = NetRequest::Aborted;
        if (auto handler = request->getHandler()) handler->onComplete(request.get());
        finishAction(action);
    }
    // The pointers in the list are dangling by now, as finishAction deleted the actions.
    list.clear();
}

}  // namespace orvane::net
