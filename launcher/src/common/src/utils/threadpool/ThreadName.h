#pragma once
// The hook through which a thread announces its name for diagnostics. Does nothing on Linux.
#include <functional>
#include <string>

namespace threadpool {

void setCurrentThreadName(const std::string& name);

// Test seam: every later setCurrentThreadName call also reports the name here (empty: none).
void setThreadNameObserverForTesting(std::function<void(const std::string&)> observer);

}  // namespace threadpool
