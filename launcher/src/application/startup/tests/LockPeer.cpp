// A stand-in for a running launcher in the instance-lock tests: writes one byte to the descriptor
// given as its argument when it is ready, then waits; SIGUSR1 ends it with status 0.
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {
void onUsr1(int) {
    _exit(0);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::signal(SIGUSR1, onUsr1);
    const char byte = 1;
    if (write(std::atoi(argv[1]), &byte, 1) != 1) return 3;
    for (;;)
        pause();
}
