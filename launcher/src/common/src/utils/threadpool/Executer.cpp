#include "utils/threadpool/Executer.h"

#include <chrono>
#include <utility>

namespace threadpool {

Executer::Executer(std::string name, int threadCount) : name_(std::move(name)) {
    addThreads(threadCount);
}

Executer::~Executer() {
    stopAndJoin();
    // Tasks that never ran break their promises here.
    tasks_.clear();
}

void Executer::addThreads(int count) {
    for (int i = 0; i < count; ++i) {
        std::string threadName = "threadpool_" + name_ + "_" + std::to_string(i);
        {
            util::MutexLock lock(mutex_);
            ++workers_;
        }
        try {
            threads_.emplace_back([this, threadName] { workerLoop(threadName); });
        } catch (...) {
            stopAndJoin();
            throw;
        }
    }
}

void Executer::stopAndJoin() {
    {
        // Under the lock, so a worker between its stop test and its wait cannot miss the wakeup.
        util::MutexLock lock(mutex_);
        stop_ = true;
        stopping_ = true;
    }
    if (auto hook = std::exchange(stopHook_, nullptr)) hook();
    wakeup_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

void Executer::workerLoop(const std::string& threadName) {
    setCurrentThreadName(threadName);
    std::vector<std::unique_ptr<Task::IPromise>> batch;
    batch.reserve(kMaxBatch);
    for (;;) {
        bool wakeNext;
        {
            util::UniqueLock lock(mutex_);
            while (tasks_.empty() && !stop_) {
                ++sleeping_;
                wakeup_.wait_until(lock, std::chrono::system_clock::now() + std::chrono::seconds(30));
                --sleeping_;
                wakeupPending_ = false;
            }
            if (stop_) return;
            // A share of a long queue at once, so tiny tasks take the mutex less often; one task
            // while the queue is short, so every worker still gets one.
            const size_t share = tasks_.size() / std::max<size_t>(workers_, 1);
            const size_t take = std::clamp<size_t>(share, 1, kMaxBatch);
            for (size_t i = 0; i < take; ++i) {
                batch.push_back(std::move(tasks_.front().promise));
                std::pop_heap(tasks_.begin(), tasks_.end(), lowerPriority);
                tasks_.pop_back();
            }
            wakeNext = !tasks_.empty() && claimWakeup();
        }
        if (wakeNext) wakeup_.notify_one();
        for (size_t i = 0; i < batch.size(); ++i) {
            if (i > 0 && stopping_.load(std::memory_order_relaxed))
                break;  // the rest break their promises below, as queued tasks do
            batch[i]->run();
        }
        batch.clear();
    }
}

}  // namespace threadpool
