// Uses the sign-in caches from an exit handler that runs after every static object of the
// process is destroyed, as a request queue's worker may still complete a sign-in while the
// process ends. Exits 0 when the caches still answered; 3 when they had lost their entries.
#include "cardellservices/SignIn.h"

#include <cstdlib>

namespace {

using namespace io::cardellservices::impl;

void useCachesAtExit() {
    const bool found =
        tdTokenSuccessCache().lookup("key").has_value() && tdTokenFailureCache().lookup("key").has_value();
    tdTokenSuccessCache().store("later", {});
    tdTokenFailureCache().store("later", io::cardellservices::ServiceError::RequestFailed);
    if (!found) std::_Exit(3);
}

// Registered before any other static object is built, so it runs after they are all destroyed.
struct EarlyExitHandler {
    EarlyExitHandler() { std::atexit(useCachesAtExit); }
};
[[gnu::init_priority(101)]] EarlyExitHandler earlyExitHandler;

}  // namespace

int main() {
    tdTokenSuccessCache().store("key", {});
    tdTokenFailureCache().store("key", io::cardellservices::ServiceError::RequestFailed);
    return 0;
}
