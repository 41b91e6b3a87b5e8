// A stand-in for the core component "liblauncher.so", built in several variants (see README.md).
// Every entry point it exports appends one line to the record file named by TUNDREL_CORE_RECORD.
//
// Variant switches (compile definitions):
//   FIXTURE_NAME             name written with the Load/Unload lines
//   FIXTURE_ABI_VERSION      what GetABIVersion answers
//   FIXTURE_VERSION_INFO     0: SetBootstrapVersionInfo is not exported
//   FIXTURE_OPTIONAL         0: only the three required entry points are exported
//   FIXTURE_LOGGING          1: SetLogger shares the handed log system and writes through it
#include "utils/plugin/CoreEntryPoints.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>

#if FIXTURE_LOGGING
#include "utils/logging/LogMessage.h"
#include "utils/logging/LogSystem.h"
#endif

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Backslash, tab, line feed and carriage return are escaped so that one call stays one line.
std::string escaped(const char* text) {
    if (text == nullptr) {
        return "(null)";
    }
    std::string out;
    for (const char* c = text; *c != '\0'; ++c) {
        switch (*c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += *c;
        }
    }
    return out;
}

class Record {
public:
    explicit Record(const char* event) : line_(event) {}
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    Record& arg(const char* text) {
        line_ += '\t';
        line_ += escaped(text);
        return *this;
    }
    Record& arg(long value) { return arg(std::to_string(value).c_str()); }

    // One write(2) with O_APPEND: the line is on disk even when the process dies right after.
    ~Record() {
        const char* file = std::getenv("TUNDREL_CORE_RECORD");
        if (file == nullptr || *file == '\0') {
            return;
        }
        line_ += '\n';
        int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            return;
        }
        const char* data = line_.data();
        size_t left = line_.size();
        while (left > 0) {
            ssize_t n = ::write(fd, data, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            data += n;
            left -= static_cast<size_t>(n);
        }
        ::close(fd);
    }

private:
    std::string line_;
};

int exitCode() {
    const char* text = std::getenv("TUNDREL_CORE_EXIT_CODE");
    return text != nullptr ? std::atoi(text) : 0;
}

std::string mode() {
    const char* text = std::getenv("TUNDREL_CORE_MODE");
    return text != nullptr ? text : "";
}

#if FIXTURE_LOGGING
bool loggerReceived = false;

// Writes one Info line through the log system and records its text. The log records keep a
// thread-local tag with a destructor; one left pending on the caller's thread would keep this
// library mapped after dlclose, so the line is written from a short-lived thread.
void logLine(const std::string& text) {
    if (!loggerReceived) {
        return;
    }
    std::thread([&text] { LOGGING_LOG(Info) << text; }).join();
    Record("Log").arg(text.c_str());
}
#else
void logLine(const std::string&) {}
#endif

int signalPipe[2] = {-1, -1};

void onSigusr1(int) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Blocks until SIGUSR1 arrives (true) or the time limit passes (false).
bool waitForSigusr1() {
    if (::pipe2(signalPipe, O_CLOEXEC) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onSigusr1;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, nullptr);
    Record("WaitingForSIGUSR1");

    const char* limitText = std::getenv("TUNDREL_CORE_WAIT_SECONDS");
    int limitMs = (limitText != nullptr ? std::atoi(limitText) : 60) * 1000;
    pollfd fd{signalPipe[0], POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&fd, 1, limitMs);
    } while (ready < 0 && errno == EINTR);

    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(SIGUSR1, &fallback, nullptr);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    return ready > 0;
}

__attribute__((constructor)) void onLoad() {
    Record("Load").arg(FIXTURE_NAME);
}

__attribute__((destructor)) void onUnload() {
    Record("Unload").arg(FIXTURE_NAME);
}

}  // namespace

FIXTURE_EXPORT int GetABIVersion() {
    Record("GetABIVersion");
    return FIXTURE_ABI_VERSION;
}

FIXTURE_EXPORT int RunLauncher(const char* workDir, const char* unused, const char* lockDir, int argc, char** argv) {
    if (mode() == "clock") {  // taken first, so a start-up measure ends here
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        Record("RunLauncherClock").arg(static_cast<long>(now.tv_sec) * 1000000000L + now.tv_nsec);
    }
    {  // the call is on disk before any mode runs
        Record call("RunLauncher");
        call.arg(workDir).arg(unused).arg(lockDir).arg(static_cast<long>(argc));
        for (int i = 0; i < argc; ++i) {
            call.arg(argv[i]);
        }
    }

    int result = exitCode();
    const std::string how = mode();
    if (how == "crash") {
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    } else if (how == "wait-sigusr1") {
        bool got = waitForSigusr1();
        Record(got ? "GotSIGUSR1" : "SIGUSR1Timeout");
        if (!got) {
            result = 124;
        }
    }
    logLine("Core component RunLauncher returns " + std::to_string(result));
    Record("RunLauncherReturns").arg(static_cast<long>(result));
    return result;
}

#if FIXTURE_VERSION_INFO
FIXTURE_EXPORT void SetBootstrapVersionInfo(const char* version, const char* commit, const char* buildTime) {
    Record("SetBootstrapVersionInfo").arg(version).arg(commit).arg(buildTime);
}
#endif

#if FIXTURE_OPTIONAL
FIXTURE_EXPORT void SetBootstrapLicenseInfo(const char* json) {
    Record("SetBootstrapLicenseInfo").arg(json);
}

FIXTURE_EXPORT void SetLogger(logging::LogHandle* handle) {
    Record("SetLogger").arg(handle != nullptr ? "handle" : "(null)");
#if FIXTURE_LOGGING
    if (handle != nullptr) {
        logging::setLogHandle(*handle);
        loggerReceived = true;
        logLine("Core component received the log handle.");
    }
#endif
}

FIXTURE_EXPORT int SetLauncherType(const char* type) {
    Record("SetLauncherType").arg(type);
    return 0;
}

FIXTURE_EXPORT void SetUpdateManifestURL(const char* url) {
    Record("SetUpdateManifestURL").arg(url);
}
#endif
