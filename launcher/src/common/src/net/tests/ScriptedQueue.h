/*
 * Replaces the transport of a queue with lists that a test controls. A started action is entered
 * in the live map; finish() turns it into a result, which the next pass of perform() hands back to
 * the queue while removing the action from the map. One mutex guards this state between test and
 * worker, and one condition variable announces its changes. A test has to see a request started
 * before finishing it.
 */
#pragma once
// A NetQueue over a scripted transport: the test decides when each started request finishes
// and with what outcome. perform() waits briefly for such decisions, or blocks while held.
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "net/NetQueue.h"

namespace nettest {

using orvane::net::ActionResult;
using orvane::net::ANetQueueAction;
using orvane::net::ANetQueueSession;
using orvane::net::NetRequest;

class ScriptedQueue : public orvane::net::NetQueue {
public:
    ~ScriptedQueue() override {
        // Released first, since a worker blocked in perform() could not go on to stop. Shutting
        // down here, not in the base destructor, keeps the overrides and the mutex alive while the
        // worker may still use them.
        release();
        shutdown();
    }

    // While held, perform() blocks (the worker starts nothing new).
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }

    void finish(NetRequest* request, NetRequest::Status status, int64_t code = 200, std::string error = {}) {
        std::lock_guard lock(mutex_);
        ActionResult result;
        // at() throws std::out_of_range for a request that has not started, was aborted or has
        // already been handed back.
        result.action = live_.at(request);
        result.status = status;
        result.responseCode = code;
        result.errorText = std::move(error);
        finished_.push_back(result);
        changed_.notify_all();
    }

    // Requests in the order their transfers started (retries appear again).
    std::vector<NetRequest*> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    bool waitStarted(size_t count) {
        std::unique_lock lock(mutex_);
        // False means that 60 seconds passed without enough starts, so a stuck queue fails a test
        // instead of hanging it.
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return started_.size() >= count; });
    }
    // Waits until perform() has run `count` more times (each pass may start requests).
    bool waitPasses(size_t count) {
        std::unique_lock lock(mutex_);
        // Counted from now: if 7 passes have run and count is 2, the wait ends at 9.
        const size_t target = passes_ + count;
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return passes_ >= target; });
    }
    // Waits until the worker is blocked inside perform() by hold().
    bool waitHeld() {
        std::unique_lock lock(mutex_);
        // Checking held_ would not do, because hold() sets it while the worker may still be
        // outside perform().
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return heldInside_; });
    }
    size_t maxRunning() {
        std::lock_guard lock(mutex_);
        return maxRunning_;
    }

    bool network = true;

protected:
    bool checkNetwork() override { return network; }

    std::unique_ptr<ANetQueueSession> createSession() override { return std::make_unique<Session>(); }

    ANetQueueAction* createAction() override { return new Action(*this); }

    std::vector<ActionResult> perform(int& runningCount, std::unique_ptr<ANetQueueSession>&) override {
        std::unique_lock lock(mutex_);
        ++passes_;
        // Published before the wait below, so that waitHeld() can return while this pass is
        // blocked.
        heldInside_ = held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
        heldInside_ = false;
        // finish() ends this wait early; otherwise the pass returns no results after about 20 ms,
        // which lets the queue start or abort requests between passes.
        changed_.wait_for(lock, std::chrono::milliseconds(20), [&] { return !finished_.empty(); });
        std::vector<ActionResult> results;
        results.swap(finished_);
        // Finished requests leave the map before it is counted: with 3 live and 1 finished,
        // runningCount becomes 2.
        for (const auto& result : results)
            live_.erase(result.action->request.get());
        runningCount = static_cast<int>(live_.size());
        return results;
    }

private:
    struct Session : ANetQueueSession {
        int close() override { return 0; }
    };

    struct Action : ANetQueueAction {
        explicit Action(ScriptedQueue& queue) : queue(queue) {}
        void start(std::string_view, std::unique_ptr<ANetQueueSession>&) override {
            std::lock_guard lock(queue.mutex_);
            queue.started_.push_back(request.get());
            queue.live_[request.get()] = this;
            queue.maxRunning_ = std::max(queue.maxRunning_, queue.live_.size());
            queue.changed_.notify_all();
        }
        // Takes the request out of the running count without producing a result; it stays in the
        // list of started ones.
        void abort(std::unique_ptr<ANetQueueSession>&) override {
            std::lock_guard lock(queue.mutex_);
            queue.live_.erase(request.get());
        }
        void reset() override {}
        void release(std::unique_ptr<ANetQueueSession>&) override {}
        ScriptedQueue& queue;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool heldInside_ = false;
    size_t passes_ = 0;
    // Plain pointers that own nothing; a retry adds the same one again, whereas the live map holds
    // one entry per request.
    std::vector<NetRequest*> started_;
    std::map<NetRequest*, ANetQueueAction*> live_;
    std::vector<ActionResult> finished_;
    size_t maxRunning_ = 0;
};

}  // namespace nettest
