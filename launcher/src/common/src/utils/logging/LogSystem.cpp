#include "utils/logging/LogSystem.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "filesystem/directory_tree.h"
#include "utils/logging/LogMessage.h"
#include "utils/logging/LogRotation.h"
#include "utils/logging/LogSystemInternal.h"

namespace logging {

namespace {

std::atomic<bool> writeEnabled{true};
bool openFlag = false;
// Guards the process-wide handle's pointer against a writer on another thread at exit.
std::mutex handleMutex;

// Static initialisation in this order, destruction in reverse: the handle last. The vector and
// the sink start empty without running code, so the handle's constructor may already use them.
LogHandle processHandle;
std::vector<std::string> earlyLines;
LogSink savedFileSink;

// Declared last, so destroyed first at exit: stops every writer, and waits for one in progress,
// before the buffer and the file sink above are torn down (threads may still log at exit).
struct WriteStopper {
    ~WriteStopper() {
        writeEnabled = false;
        std::shared_ptr<LogSystem> sys;
        {
            std::lock_guard lock(handleMutex);
            sys = processHandle.system;
        }
        if (sys)
            std::lock_guard drain(sys->mutex);
    }
} writeStopper;

void bufferingSink(std::string_view line) {
    earlyLines.emplace_back(line);
}

void closedSink(std::string_view) {}

LogSink makeFileSink(std::shared_ptr<std::ofstream> stream) {
    return [stream = std::move(stream)](std::string_view line) {
        stream->write(line.data(), static_cast<std::streamsize>(line.size()));
        stream->put('\n');
        stream->flush();
    };
}

} // namespace

std::shared_ptr<LogSystem> currentLogSystem() {
    std::lock_guard lock(handleMutex);
    return processHandle.system;
}

void LogSystem::setSink(const LogSink& newSink) {
    std::lock_guard lock(mutex);
    sink = newSink;
    // Taken out first: the buffering sink itself appends to earlyLines.
    std::vector<std::string> kept = std::move(earlyLines);
    earlyLines.clear();
    if (sink)
        for (const std::string& line : kept)
            sink(line);
}

void LogSystem::write(std::string_view line) {
    if (!writeEnabled.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(mutex);
    if (sink && writeEnabled.load(std::memory_order_relaxed))
        sink(line);
}

LogHandle::LogHandle() : system(std::make_shared<LogSystem>()) {
    system->setSink(bufferingSink);
}

LogHandle::~LogHandle() {
    if (this != &processHandle) {
        system.reset();
        return;
    }
    writeEnabled = false;
    std::shared_ptr<LogSystem> last;
    std::lock_guard lock(handleMutex);
    last.swap(system); // released after the lock, never under it
}

bool open(const orvane::filesystem::path& file, bool append) {
    auto& fs = orvane::filesystem::get_filesystem();
    std::error_code ec;
    const orvane::filesystem::path directory = logDirectory(file);
    // Kept for the message: the open then fails with an errno that hides the cause.
    std::error_code directoryError;
    if (!directory.empty() && !orvane::filesystem::create_directories(fs, directory, ec))
        directoryError = ec;

    bool keepContent = append;
    if (!append && !rotateLogFiles(fs, file))
        keepContent = true; // the earlier log is still there: never truncate it

    auto stream = std::make_shared<std::ofstream>();
    stream->open(file.string(), keepContent ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
    const int openError = errno;
    std::shared_ptr<LogSystem> sys = currentLogSystem();
    if (!stream->is_open() || !sys) {
        const std::string reason = std::strerror(openError);
        {
            LogMessage line(LogLevel::Error, __FILE__, __LINE__);
            line << "Cannot open log file " << file << ": " << reason;
            if (directoryError)
                line << " (creating " << directory << " failed: " << directoryError.message() << ")";
            line << "; lines are kept in memory";
        }
        std::fprintf(stderr, "Cannot open log file %s: %s\n", file.string().c_str(), reason.c_str());
        return false;
    }
    savedFileSink = makeFileSink(std::move(stream));
    sys->setSink(savedFileSink);
    openFlag = true;
    return true;
}

void close() {
    savedFileSink = nullptr;
    if (auto sys = currentLogSystem())
        sys->setSink(closedSink);
}

bool isOpen() {
    return openFlag;
}

LogHandle* getLogHandle() {
    return &processHandle;
}

void setLogHandle(const LogHandle& other) {
    std::shared_ptr<LogSystem> shared = other.system;
    {
        std::lock_guard lock(handleMutex);
        processHandle.system.swap(shared);
    }
    openFlag = true;
}

void setSink(const LogSink& sink) {
    if (auto sys = currentLogSystem())
        sys->setSink(sink);
    openFlag = true;
}

void restoreFileSink() {
    if (!savedFileSink)
        return;
    if (auto sys = currentLogSystem())
        sys->setSink(savedFileSink);
}

} // namespace logging
