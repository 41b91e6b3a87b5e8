#pragma once
// A request queue that completes every enqueued request at once on the enqueuing thread with
// the scripted reply (body, status, HTTP code), and keeps the requests for inspection. With
// `holding`, requests wait for completeHeld(). With `stopped`, requests go to the base queue, which is never started:
// they complete as Aborted.
#include "net/NetHandler.h"
#include "net/NetQueue.h"
#include "net/NetRequest.h"

#include <memory>
#include <string>
#include <vector>

namespace servicetest {

class FakeQueue : public orvane::net::NetQueue {
public:
    struct Reply {
        orvane::net::NetRequest::Status status = orvane::net::NetRequest::Success;
        int32_t code = 200;
        std::string body;
        std::string error;
    };

    ~FakeQueue() override { shutdown(); }

    void enqueue(std::shared_ptr<orvane::net::NetRequest> request) override {
        sent.push_back(request);
        if (holding) {
            held.push_back(request);
            return;
        }
        if (stopped) {
            NetQueue::enqueue(request);
            return;
        }
        complete(request);
    }

    // Completes the requests kept while `holding`, with the current reply.
    void completeHeld() {
        for (const auto& request : held)
            complete(request);
        held.clear();
    }

    Reply reply;
    bool stopped = false;
    bool holding = false;
    std::vector<std::shared_ptr<orvane::net::NetRequest>> sent;
    std::vector<std::shared_ptr<orvane::net::NetRequest>> held;

private:
    void complete(const std::shared_ptr<orvane::net::NetRequest>& request) {
        request->response.status = reply.status;
        request->response.responseCode = reply.code;
        request->response.errorText = reply.error;
        const auto handler = request->getHandler();
        if (!handler) return;
        if (!reply.body.empty()) (void)handler->onData(request.get(), reply.body.data(), reply.body.size());
        (void)handler->onComplete(request.get());
    }

protected:
    std::vector<orvane::net::ActionResult> perform(int& runningCount,
                                                   std::unique_ptr<orvane::net::ANetQueueSession>&) override {
        runningCount = 0;
        return {};
    }
    std::unique_ptr<orvane::net::ANetQueueSession> createSession() override { return nullptr; }
    orvane::net::ANetQueueAction* createAction() override { return new Action; }

private:
    struct Action : orvane::net::ANetQueueAction {
        void start(std::string_view, std::unique_ptr<orvane::net::ANetQueueSession>&) override {}
        void abort(std::unique_ptr<orvane::net::ANetQueueSession>&) override {}
        void reset() override {}
        void release(std::unique_ptr<orvane::net::ANetQueueSession>&) override {}
    };
};

}  // namespace servicetest
