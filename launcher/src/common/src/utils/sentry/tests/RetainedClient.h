#pragma once
// Crash-report clients are never destroyed: their queue's worker runs until the process ends.
// A test that swaps one out keeps it here, reachable, as the program keeps its one client.
#include "utils/sentry/Client.h"
#include "utils/support/NoDestructor.h"

#include <vector>

namespace sentrytest {

inline void retainClient(sentry::Client* client) {
    static util::NoDestructor<std::vector<sentry::Client*>> clients;
    if (client != nullptr) clients->push_back(client);
}

}  // namespace sentrytest
