// Logs in a fresh process, for the logging tests:
//   LogWriter order <file>                 3 lines, open <file>, 2 lines
//   LogWriter threads <file> <n> <count>   open <file>, then n threads write count lines each
//   LogWriter failopen <bad> <good>        1 line, open <bad> (fails), 1 line, open <good>
//   LogWriter append <file> <n>            open <file> for appending, then n lines
//   LogWriter closefirst <file>            1 line, close, open <file>, 1 line
//   LogWriter late <file>                  open <file>, 1 line, and 1 line from a static
//                                          object's destructor after main
//   LogWriter pastmain <file>              open <file>; a thread logs without end, main returns
//                                          once it has written a line
//   LogWriter sanitizerexit <first|never>  asks for the string sanitizer at exit (first: also
//                                          once before, with a secret added)
// Prints "open=<0|1>" lines for the results of open where the test needs them.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "utils/logging/LogMessage.h"
#include "utils/logging/LogSystem.h"
#include "utils/logging/StringSanitizer.h"

namespace {

// Destroyed after main returned.
struct LateWriter {
    bool active = false;
    bool askSanitizer = false;
    ~LateWriter() {
        if (active) LOGGING_LOG(Error) << "late line";
        if (askSanitizer)
            std::printf("expired=%d text=%s\n", util::StringSanitizer::getInstance().expired() ? 1 : 0,
                        logging::sanitized("hunter2").c_str());
    }
} lateWriter;

int order(const std::string& file) {
    if (auto s = util::StringSanitizer::getInstance().lock()) s->add("hunter2", "[PASSWORD]");
    LOGGING_LOG(Info) << "early one";
    LOGGING_LOG(Warning) << "early two " << orvane::filesystem::path("/var/lib/some/where.txt");
    LOGGING_LOG(Debug) << "never printed";
    LOGGING_LOG(Error) << "early three hunter2";
    const bool opened = logging::open(file, false);
    LOGGING_LOG(Info) << "late one " << 42;
    LOGGING_LOG(Fatal) << "late two";
    std::printf("open=%d\n", opened ? 1 : 0);
    return opened ? 0 : 1;
}

int threads(const std::string& file, int n, int count) {
    if (!logging::open(file, false)) return 1;
    std::vector<std::thread> workers;
    for (int t = 0; t < n; ++t)
        workers.emplace_back([t, count] {
            for (int i = 0; i < count; ++i)
                LOGGING_LOG(Info) << "thread " << t << " line " << i << " "
                                  << "................................................................";
        });
    for (auto& w : workers)
        w.join();
    return 0;
}

int failopen(const std::string& bad, const std::string& good) {
    LOGGING_LOG(Info) << "before failed open";
    const bool badOpened = logging::open(bad, false);
    std::printf("open=%d isOpen=%d\n", badOpened ? 1 : 0, logging::isOpen() ? 1 : 0);
    LOGGING_LOG(Info) << "after failed open";
    const bool goodOpened = logging::open(good, false);
    std::printf("open=%d isOpen=%d\n", goodOpened ? 1 : 0, logging::isOpen() ? 1 : 0);
    return 0;
}

int append(const std::string& file, int n) {
    if (!logging::open(file, true)) return 1;
    for (int i = 0; i < n; ++i)
        LOGGING_LOG(Info) << "appended " << i;
    return 0;
}

int closeFirst(const std::string& file) {
    LOGGING_LOG(Info) << "kept until close";
    logging::close();
    std::printf("isOpen=%d\n", logging::isOpen() ? 1 : 0);
    if (!logging::open(file, false)) return 1;
    LOGGING_LOG(Info) << "after open";
    return 0;
}

int late(const std::string& file) {
    if (!logging::open(file, false)) return 1;
    LOGGING_LOG(Info) << "last regular line";
    lateWriter.active = true;
    return 0;
}

int pastMain(const std::string& file) {
    if (!logging::open(file, false)) return 1;
    std::mutex mutex;
    std::condition_variable wrote;
    bool first = false;
    std::thread([&] {
        for (long i = 0;; ++i) {
            LOGGING_LOG(Info) << "still running " << i << " " << logging::sanitized("hunter2");
            if (i == 0) {
                std::lock_guard lock(mutex);
                first = true;
                wrote.notify_one();
            }
        }
    }).detach();
    std::unique_lock lock(mutex);
    wrote.wait(lock, [&] { return first; });
    return 0;  // the thread stops only with the process; it uses nothing of main's after i == 0
}

int sanitizerAtExit(const std::string& when) {
    if (when == "first") {
        if (auto s = util::StringSanitizer::getInstance().lock()) s->add("hunter2", "[PASSWORD]");
        std::printf("now=%s\n", logging::sanitized("hunter2").c_str());
    }
    lateWriter.askSanitizer = true;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "order" && argc == 3) return order(argv[2]);
    if (mode == "threads" && argc == 5) return threads(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (mode == "failopen" && argc == 4) return failopen(argv[2], argv[3]);
    if (mode == "append" && argc == 4) return append(argv[2], std::atoi(argv[3]));
    if (mode == "closefirst" && argc == 3) return closeFirst(argv[2]);
    if (mode == "late" && argc == 3) return late(argv[2]);
    if (mode == "pastmain" && argc == 3) return pastMain(argv[2]);
    if (mode == "sanitizerexit" && argc == 3) return sanitizerAtExit(argv[2]);
    std::fprintf(stderr, "usage: LogWriter order|threads|failopen|append|closefirst|late|pastmain|sanitizerexit ...\n");
    return 2;
}
