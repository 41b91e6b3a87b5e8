#include "utils/threadpool/Executer.h"

#include <chrono>
#include <utility>

namespace threadpool {

Executer::Executer(std::string name, int threadCount) : name_(std::move(name)) { addThreads(threadCount); }

Executer::~Executer() {
    stopAndJoin();
    // Tasks that never ran break their promises here.
    tasks_.clear();
}

void Executer::addThreads(int count) {
    for (int i = 0; i < count; ++i) {
        std::string threadName = "threadpool_" + name_ + "_" + std::to_string(i);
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
    }
    if (auto hook = std::exchange(stopHook_, nullptr))
        hook();
    wakeup_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();
}

void Executer::workerLoop(const std::string& threadName) {
    setCurrentThreadName(threadName);
    for (;;) {
        std::unique_ptr<Task::IPromise> work;
        bool wakeNext;
        {
            util::UniqueLock lock(mutex_);
            while (tasks_.empty() && !stop_) {
                ++sleeping_;
                wakeup_.wait_until(lock, std::chrono::system_clock::now() + std::chrono::seconds(30));
                --sleeping_;
                wakeupPending_ = false;
            }
            if (stop_)
                return;
            work = std::move(tasks_.front().promise);
            std::pop_heap(tasks_.begin(), tasks_.end(), lowerPriority);
            tasks_.pop_back();
            wakeNext = !tasks_.empty() && claimWakeup();
        }
        if (wakeNext)
            wakeup_.notify_one();
        work->run();
    }
}

} // namespace threadpool
