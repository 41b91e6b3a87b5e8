#pragma once
// nettest::FakeNetQueue: a request queue for tests. Every enqueued request is kept in sent();
// what else happens to it is the queue's `mode`:
//   Answer     completed at once on the enqueuing thread with `reply` (body, status, HTTP code);
//   Hold       kept in held until completeHeld() completes it with the then current `reply`;
//   Transport  handed to the queue's own worker, which runs it over a scripted transport: the
//              test decides when each started request finishes and with what outcome (finish()),
//              and perform() waits briefly for such decisions, or blocks while held (hold()).
//              A queue that is not running completes it at once as Aborted.
// `mode` and `reply` are set by the test before it enqueues.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/NetHandler.h"
#include "net/NetQueue.h"
#include "net/NetRequest.h"

namespace nettest {

class FakeNetQueue : public orvane::net::NetQueue {
public:
    using ActionResult = orvane::net::ActionResult;
    using ANetQueueAction = orvane::net::ANetQueueAction;
    using ANetQueueSession = orvane::net::ANetQueueSession;
    using NetRequest = orvane::net::NetRequest;

    enum Mode { Answer, Hold, Transport };

    struct Reply {
        NetRequest::Status status = NetRequest::Success;
        int32_t code = 200;
        std::string body;
        std::string error;
    };

    explicit FakeNetQueue(Mode mode = Transport) : mode(mode) {}

    ~FakeNetQueue() override {
        release();
        shutdown();
    }

    void enqueue(std::shared_ptr<NetRequest> request) override {
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(request);
            if (mode == Hold) {
                held_.push_back(request);
                return;
            }
        }
        if (mode == Transport)
            NetQueue::enqueue(request);
        else
            complete(request);
    }

    // Every request enqueued, in order.
    std::vector<std::shared_ptr<NetRequest>> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    void clearSent() {
        std::lock_guard lock(mutex_);
        sent_.clear();
    }

    // Completes the requests kept while in Hold mode, with the current reply.
    void completeHeld() {
        std::vector<std::shared_ptr<NetRequest>> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
        }
        for (const auto& request : held)
            complete(request);
    }

    // The scripted transport. While held, perform() blocks (the worker starts nothing new).
    void hold() {
        std::lock_guard lock(mutex_);
        transportHeld_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        transportHeld_ = false;
        changed_.notify_all();
    }

    void finish(NetRequest* request, NetRequest::Status status, int64_t code = 200, std::string error = {}) {
        std::lock_guard lock(mutex_);
        ActionResult result;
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
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return started_.size() >= count; });
    }
    // Waits until perform() has run `count` more times (each pass may start requests).
    bool waitPasses(size_t count) {
        std::unique_lock lock(mutex_);
        const size_t target = passes_ + count;
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return passes_ >= target; });
    }
    // Waits until the worker is blocked inside perform() by hold().
    bool waitHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return heldInside_; });
    }
    size_t maxRunning() {
        std::lock_guard lock(mutex_);
        return maxRunning_;
    }

    Mode mode;
    Reply reply;
    bool network = true;

protected:
    bool checkNetwork() override { return network; }

    std::unique_ptr<ANetQueueSession> createSession() override { return std::make_unique<Session>(); }

    ANetQueueAction* createAction() override { return new Action(*this); }

    std::vector<ActionResult> perform(int& runningCount, std::unique_ptr<ANetQueueSession>&) override {
        std::unique_lock lock(mutex_);
        ++passes_;
        heldInside_ = transportHeld_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !transportHeld_; });
        heldInside_ = false;
        changed_.wait_for(lock, std::chrono::milliseconds(20), [&] { return !finished_.empty(); });
        std::vector<ActionResult> results;
        results.swap(finished_);
        for (const auto& result : results)
            live_.erase(result.action->request.get());
        runningCount = static_cast<int>(live_.size());
        return results;
    }

private:
    void complete(const std::shared_ptr<NetRequest>& request) const {
        request->response.status = reply.status;
        request->response.responseCode = reply.code;
        request->response.errorText = reply.error;
        const auto handler = request->getHandler();
        if (!handler) return;
        if (!reply.body.empty()) (void)handler->onData(request.get(), reply.body.data(), reply.body.size());
        (void)handler->onComplete(request.get());
    }

    struct Session : ANetQueueSession {
        int close() override { return 0; }
    };

    struct Action : ANetQueueAction {
        explicit Action(FakeNetQueue& queue) : queue(queue) {}
        void start(std::string_view, std::unique_ptr<ANetQueueSession>&) override {
            std::lock_guard lock(queue.mutex_);
            queue.started_.push_back(request.get());
            queue.live_[request.get()] = this;
            queue.maxRunning_ = std::max(queue.maxRunning_, queue.live_.size());
            queue.changed_.notify_all();
        }
        void abort(std::unique_ptr<ANetQueueSession>&) override {
            std::lock_guard lock(queue.mutex_);
            queue.live_.erase(request.get());
        }
        void reset() override {}
        void release(std::unique_ptr<ANetQueueSession>&) override {}
        FakeNetQueue& queue;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<NetRequest>> sent_;
    std::vector<std::shared_ptr<NetRequest>> held_;
    bool transportHeld_ = false;
    bool heldInside_ = false;
    size_t passes_ = 0;
    std::vector<NetRequest*> started_;
    std::map<NetRequest*, ANetQueueAction*> live_;
    std::vector<ActionResult> finished_;
    size_t maxRunning_ = 0;
};

}  // namespace nettest
