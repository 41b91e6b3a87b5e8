/*
 * Builds the argument list for the probe executable and passes it to the shared capture helper,
 * and trims command output so that tests can compare it.
 */
#include "ProbeRunner.h"

#include "unprivileged.h"

namespace platformtest {

std::string probePath() {
    return PLATFORM_PROBE;
}

testsupport::CommandResult probe(const std::vector<std::string>& args, testsupport::RunOptions options) {
    if (options.asUser && options.programFd < 0) {
        // Static, so one descriptor stays open for all later calls in this process; a programFd
        // set by the caller is kept.
        static const testsupport::RunnableProgram runnable(PLATFORM_PROBE);
        options.programFd = runnable.fd();
    }
    std::vector<std::string> argv = {PLATFORM_PROBE};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::capture(argv, options);
}

std::string outputLine(const std::vector<std::string>& argv) {
    std::string text = testsupport::capture(argv).out;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace platformtest
