// Lines per second (items_per_second) of a log statement written to an open log file, each line
// flushed, beside the same amount of text written with fprintf + fflush.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "utils/logging/LogMessage.h"
#include "utils/logging/LogSystem.h"

namespace {

std::string benchDir() {
    static std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/logbench.XXXXXX";
        if (!::mkdtemp(templ.data()))
            std::abort();
        return templ;
    }();
    return dir;
}

void BM_LogMessageFlushPerLine(benchmark::State& state) {
    if (!logging::open(benchDir() + "/bench_log.txt", false)) {
        state.SkipWithError("cannot open the log file");
        return;
    }
    std::int64_t i = 0;
    for (auto _ : state)
        LOGGING_LOG(Info) << "Downloaded file " << i++ << " of the release manifest, 4096 bytes";
    state.SetItemsProcessed(state.iterations());
    logging::close();
}
BENCHMARK(BM_LogMessageFlushPerLine);

void BM_FprintfFflushPerLine(benchmark::State& state) {
    FILE* f = std::fopen((benchDir() + "/fprintf_log.txt").c_str(), "w");
    if (!f) {
        state.SkipWithError("cannot open the file");
        return;
    }
    std::int64_t i = 0;
    for (auto _ : state) {
        std::fprintf(f, "[Info: 2024-03-05 14:07:09.123456789: AAECAwQFBgc=: logging_bench.cpp(40)] "
                        "Downloaded file %lld of the release manifest, 4096 bytes\n",
                     static_cast<long long>(i++));
        std::fflush(f);
    }
    state.SetItemsProcessed(state.iterations());
    std::fclose(f);
}
BENCHMARK(BM_FprintfFflushPerLine);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::string command = "rm -rf '" + benchDir() + "'";
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
