// A log statement written to an open log file (each line goes out in its own write), beside
// fprintf + fflush of a line of the same length, in interleaved rounds of one process (the order
// of the two turns every round). Prints the median and spread of the time per line of each and
// the ratio of the medians (goal: at most 1.5).
// Usage: tundrel_logging_bench [rounds] [lines-per-round]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "../Series.h"
#include "utils/logging/LogMessage.h"
#include "utils/logging/LogSystem.h"

namespace {

std::string benchDir() {
    static std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/logbench.XXXXXX";
        if (!::mkdtemp(templ.data())) std::abort();
        return templ;
    }();
    return dir;
}

// Nanoseconds per line of `lines` runs of `line(i)`.
template <class Line>
double nanosecondsPerLine(int lines, Line line) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; ++i)
        line(i);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / lines;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int lines = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000;
    if (!logging::open(benchDir() + "/bench_log.txt", false)) {
        std::fprintf(stderr, "cannot open the log file\n");
        return 1;
    }
    FILE* f = std::fopen((benchDir() + "/fprintf_log.txt").c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "cannot open the file\n");
        return 1;
    }
    auto logLine = [](int i) {
        LOGGING_LOG(Info) << "Downloaded file " << i << " of the release manifest, 4096 bytes";
    };
    auto printLine = [f](int i) {
        std::fprintf(f,
                     "[Info: 2024-03-05 14:07:09.123456789: AAECAwQFBgc=: logging_bench.cpp(71)] "
                     "Downloaded file %d of the release manifest, 4096 bytes\n",
                     i);
        std::fflush(f);
    };
    bench::Series logged{"LOGGING_LOG to the log file", "ns/line", {}};
    bench::Series printed{"fprintf + fflush", "ns/line", {}};
    nanosecondsPerLine(lines / 10 + 1, logLine);  // warm-up
    nanosecondsPerLine(lines / 10 + 1, printLine);
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            logged.values.push_back(nanosecondsPerLine(lines, logLine));
            printed.values.push_back(nanosecondsPerLine(lines, printLine));
        } else {
            printed.values.push_back(nanosecondsPerLine(lines, printLine));
            logged.values.push_back(nanosecondsPerLine(lines, logLine));
        }
    }
    logging::close();
    std::fclose(f);
    std::printf("%d interleaved rounds of %d lines\n", rounds, lines);
    logged.print();
    printed.print();
    std::printf("ratio %.2f\n", logged.median() / printed.median());
    const std::string command = "rm -rf '" + benchDir() + "'";
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
