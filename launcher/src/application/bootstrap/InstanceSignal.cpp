/*
 * Gives SIGUSR1 an empty handler for the whole process; SA_RESTART lets system calls that support
 * it resume after the signal instead of failing with EINTR.
 */
#include "application/bootstrap/InstanceSignal.h"

#include <csignal>

namespace {

void ignoreInstanceSignal(int) {}

}  // namespace

bool keepRunningOnInstanceSignal() {
    struct sigaction action {};
    action.sa_handler = &ignoreInstanceSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGUSR1, &action, nullptr) == 0;
}
