// A stand-in for a running launcher in the instance-lock tests: writes one byte to the descriptor
// given as its argument when it is ready, then waits; SIGUSR1 ends it with status 0.
// The signal is blocked and taken with sigwaitinfo, never by a handler: ThreadSanitizer defers a
// handler's signal to the next instrumented point, which a process asleep in pause() never reaches.
#include <csignal>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    if (sigprocmask(SIG_BLOCK, &usr1, nullptr) != 0) return 4;
    const char byte = 1;
    if (write(std::atoi(argv[1]), &byte, 1) != 1) return 3;
    for (;;)
        if (sigwaitinfo(&usr1, nullptr) == SIGUSR1) _exit(0);
}
