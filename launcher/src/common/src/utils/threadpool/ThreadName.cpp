/*
 * Passes a thread's name to an optional observer, whose shared pointer is swapped and copied under
 * one mutex.
 */
#include "utils/threadpool/ThreadName.h"

#include "utils/support/ThreadAnnotations.h"

#include <memory>

namespace threadpool {
namespace {

util::Mutex observerMutex;
std::shared_ptr<const std::function<void(const std::string&)>> observer GUARDED_BY(observerMutex);

}  // namespace

void setCurrentThreadName(const std::string& name) {
    std::shared_ptr<const std::function<void(const std::string&)>> current;
    {
        util::MutexLock lock(observerMutex);
        current = observer;
    }
    // Called outside the lock on a private copy, so threads can report at the same time and a
    // replacement cannot destroy the observer in mid-call.
    if (current) (*current)(name);
}

void setThreadNameObserverForTesting(std::function<void(const std::string&)> replacement) {
    util::MutexLock lock(observerMutex);
    observer =
        replacement ? std::make_shared<const std::function<void(const std::string&)>>(std::move(replacement)) : nullptr;
}

}  // namespace threadpool
