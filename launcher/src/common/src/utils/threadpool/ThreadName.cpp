#include "utils/threadpool/ThreadName.h"

#include <memory>
#include <mutex>

namespace threadpool {
namespace {

std::mutex observerMutex;
std::shared_ptr<const std::function<void(const std::string&)>> observer;

}  // namespace

void setCurrentThreadName(const std::string& name) {
    std::shared_ptr<const std::function<void(const std::string&)>> current;
    {
        std::lock_guard lock(observerMutex);
        current = observer;
    }
    if (current) (*current)(name);
}

void setThreadNameObserverForTesting(std::function<void(const std::string&)> replacement) {
    std::lock_guard lock(observerMutex);
    observer =
        replacement ? std::make_shared<const std::function<void(const std::string&)>>(std::move(replacement)) : nullptr;
}

}  // namespace threadpool
