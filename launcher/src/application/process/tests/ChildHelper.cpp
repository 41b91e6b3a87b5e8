// The child of the child-process tests. Its last argument must be "--chainLoad" (else it exits
// with 100). Modes: "exit <n>"; "kill-self <signal>"; "ready <fd>" (writes one byte to fd, then
// waits for a signal); "pdeathsig" (exits with the parent-death signal it was given); none
// (exits 0).
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[argc - 1], "--chainLoad") != 0) {
        return 100;
    }
    if (argc == 2) {
        return 0;
    }
    const char* mode = argv[1];
    const int value = argc > 3 ? std::atoi(argv[2]) : 0;
    if (std::strcmp(mode, "exit") == 0) {
        return value;
    }
    if (std::strcmp(mode, "kill-self") == 0) {
        raise(value);
        return 101;
    }
    if (std::strcmp(mode, "pdeathsig") == 0) {
        int signal = 0;
        return prctl(PR_GET_PDEATHSIG, &signal) == 0 ? signal : 104;
    }
    if (std::strcmp(mode, "ready") == 0) {
        const char byte = 1;
        if (write(value, &byte, 1) != 1) {
            return 102;
        }
        for (;;) {
            pause();
        }
    }
    return 103;
}
