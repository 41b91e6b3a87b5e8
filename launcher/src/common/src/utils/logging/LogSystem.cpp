#include "utils/logging/LogSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filesystem/directory_tree.h"
#include "utils/logging/LogMessage.h"
#include "utils/logging/LogRotation.h"
#include "utils/logging/LogSystemInternal.h"
#include "utils/support/NoDestructor.h"
#include "utils/support/ThreadAnnotations.h"

namespace logging {

namespace {

bool openFlag = false;
// Guards the process-wide handle's pointer (setLogHandle swaps it while others write).
util::Mutex handleMutex;

// Never destroyed (util::NoDestructor): threads still running past main may log at any time.
// Made on first use, so logging from other static initialisers works too.
std::vector<std::string>& earlyLines() {
    static util::NoDestructor<std::vector<std::string>> lines;
    return *lines;
}

LogSink& savedFileSink() {
    static util::NoDestructor<LogSink> sink;
    return *sink;
}

LogHandle& processHandle() {
    static util::NoDestructor<LogHandle> handle;
    return *handle;
}

void bufferingSink(std::string_view line) {
    earlyLines().emplace_back(line);
}

void closedSink(std::string_view) {}

// The open log file, through the filesystem layer: close-on-exec, so started programs do not
// inherit it. Called under LogSystem::mutex only. Never destroyed while threads may log: the
// sink that holds it lives until exit, and so does the filesystem instance.
class LogFile {
public:
    LogFile(orvane::filesystem::file_handle file, std::string name) : file_(file), name_(std::move(name)) {}
    ~LogFile() {
        std::error_code ec;
        (void)orvane::filesystem::get_filesystem().close_file(file_, ec);  // every line was flushed already
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // The line and its "\n" written and flushed at once (one write call for a line that fits
    // the stream buffer); the first failure goes to stderr, later ones are dropped silently (the
    // log itself is what fails).
    void writeLine(std::string_view line) {
        auto& fs = orvane::filesystem::get_filesystem();
        buffer_.assign(line);
        buffer_ += '\n';
        std::error_code ec;
        if (fs.write(file_, buffer_.data(), buffer_.size(), ec) && fs.flush(file_, ec)) return;
        if (!failureReported_) {
            failureReported_ = true;
            std::fprintf(stderr, "Cannot write to log file %s: %s; later lines may be lost\n", name_.c_str(),
                         std::strerror(ec ? ec.value() : EIO));
        }
    }

private:
    orvane::filesystem::file_handle file_;
    std::string name_;
    std::string buffer_;
    bool failureReported_ = false;
};

LogSink makeFileSink(std::shared_ptr<LogFile> file) {
    return [file = std::move(file)](std::string_view line) { file->writeLine(line); };
}

}  // namespace

std::shared_ptr<LogSystem> currentLogSystem() {
    LogHandle& handle = processHandle();  // made outside the lock: its constructor logs nothing
    util::MutexLock lock(handleMutex);
    return handle.system;
}

void LogSystem::setSink(const LogSink& newSink) {
    std::lock_guard lock(mutex);
    sink = newSink;
    // Taken out first: the buffering sink itself appends to earlyLines.
    std::vector<std::string> kept = std::move(earlyLines());
    earlyLines().clear();
    if (sink)
        for (const std::string& line : kept)
            sink(line);
}

void LogSystem::write(std::string_view line) {
    std::lock_guard lock(mutex);
    if (sink) sink(line);
}

LogHandle::LogHandle() : system(std::make_shared<LogSystem>()) {
    system->setSink(bufferingSink);
}

LogHandle::~LogHandle() = default;

bool open(const orvane::filesystem::path& file, bool append) {
    auto& fs = orvane::filesystem::get_filesystem();
    std::error_code ec;
    const orvane::filesystem::path directory = logDirectory(file);
    // Kept for the message: the open then fails with an errno that hides the cause.
    std::error_code directoryError;
    if (!directory.empty() && !orvane::filesystem::create_directories(fs, directory, ec)) directoryError = ec;

    // A link in place of the log is refused before rotation could move it aside.
    const bool planted = fs.symlink_status(file, ec).type == orvane::filesystem::file_type::symlink;
    bool keepContent = append;
    if (!planted && !append && !rotateLogFiles(fs, file))
        keepContent = true;  // the earlier log is still there: never truncate it

    // Never through a symbolic link at `file`, should one appear after the check above.
    orvane::filesystem::file_handle handle;
    if (!planted) handle = fs.open_file(file, keepContent ? "an" : "wn", ec);
    const int openError = planted ? ELOOP : ec.value();
    std::shared_ptr<LogSystem> sys = currentLogSystem();
    if (!handle || !sys) {
        std::error_code scratch;
        (void)fs.close_file(handle, scratch);  // nothing written yet: its close loses nothing
        const std::string reason = std::strerror(openError);
        {
            LogMessage line(LogLevel::Error, __FILE__, __LINE__);
            line << "Cannot open log file " << file << ": " << reason;
            if (directoryError) line << " (creating " << directory << " failed: " << directoryError.message() << ")";
            line << "; lines are kept in memory";
        }
        std::fprintf(stderr, "Cannot open log file %s: %s\n", file.string().c_str(), reason.c_str());
        return false;
    }
    savedFileSink() = makeFileSink(std::make_shared<LogFile>(handle, file.string()));
    sys->setSink(savedFileSink());
    openFlag = true;
    return true;
}

void close() {
    savedFileSink() = nullptr;
    if (auto sys = currentLogSystem()) sys->setSink(closedSink);
}

bool isOpen() {
    return openFlag;
}

LogHandle* getLogHandle() {
    return &processHandle();
}

void setLogHandle(const LogHandle& other) {
    std::shared_ptr<LogSystem> shared = other.system;
    {
        LogHandle& handle = processHandle();
        util::MutexLock lock(handleMutex);
        handle.system.swap(shared);  // the old share is released after the lock
    }
    openFlag = true;
}

void setSink(const LogSink& sink) {
    if (auto sys = currentLogSystem()) sys->setSink(sink);
    openFlag = true;
}

void restoreFileSink() {
    if (!savedFileSink()) return;
    if (auto sys = currentLogSystem()) sys->setSink(savedFileSink());
}

}  // namespace logging
