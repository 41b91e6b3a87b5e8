// Starts the crash-report client, sends one event and leaves while the client's worker still
// runs: `sentry_exit_probe HOST return|exit`. It leaves once its standard input ends.
#include "net/CurlNetQueue.h"
#include "utils/sentry/NetClient.h"
#include "utils/sentry/ReportLog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    if (!orvane::net::CurlNetQueue::initialize()) return 3;
    sentry::init("launcher-bootstrap@0.0.1", argv[1], "1234567", "00112233445566778899aabbccddeeff");
    SENTRY_REPORT(Error) << "leaving with the event in flight";
    while (std::getchar() != EOF) {
    }
    if (std::string(argv[2]) == "exit") std::exit(0);
    return 0;
}
