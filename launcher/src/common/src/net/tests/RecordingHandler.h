/*
 * Records the status and thread of each completion, then answers with the next scripted action or,
 * when none is left, with the base handler's default. Completion records are guarded by the mutex,
 * while progress values are atomics and need no lock.
 */
#pragma once
// A handler that records its calls and answers onComplete from a script.
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/DownloadToStringBufferHandler.h"
#include "net/NetRequest.h"

namespace nettest {

class RecordingHandler : public orvane::net::DownloadToStringBufferHandler {
public:
    FinishAction onComplete(orvane::net::NetRequest* request) override {
        std::lock_guard lock(mutex);
        statuses.push_back(request->response.status);
        threads.push_back(std::this_thread::get_id());
        // The hook runs with the mutex held, so it must not call completions() or lock the mutex
        // itself.
        if (onCompleteHook) onCompleteHook(request);
        if (!answers.empty()) {
            const FinishAction answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return NetHandler::onComplete(request);
    }

    void onProgress(orvane::net::NetRequest*, int64_t current, int64_t total) override {
        lastProgress = current;
        lastTotal = total;
    }

    size_t completions() {
        std::lock_guard lock(mutex);
        return statuses.size();
    }

    std::mutex mutex;
    // Used up from the front, one per completion; for example, two entries serve the first two
    // calls and the third gets the default.
    std::deque<FinishAction> answers;
    std::vector<orvane::net::NetRequest::Status> statuses;
    std::vector<std::thread::id> threads;
    std::function<void(orvane::net::NetRequest*)> onCompleteHook;
    std::atomic<int64_t> lastProgress{0};
    std::atomic<int64_t> lastTotal{0};
};

}  // namespace nettest
