#pragma once
// The process-wide log system: every finished line goes to the current sink under one mutex.
//
// From process start until a sink is attached, lines are kept in memory; logging::open rotates
// the earlier log files, opens the new one and replays the kept lines into it, so the file
// begins with everything logged since start. Each line is written with "\n" in one write call.
// The file's descriptor is close-on-exec (started programs do not inherit it); the first write
// that fails is reported on stderr, once per opened file.
//
// LogHandle is what crosses to the core component through its SetLogger entry point; both
// sides use this one layout, so LogHandle and LogSystem keep exactly these members in this order
// (no virtual functions, nothing added).
//
// The process-wide handle, its log system and the kept lines are never destroyed: threads that
// run past main (the crash reporter's queue worker) go on writing safely until the process ends.
//
// Concurrency: LogSystem::write and setSink lock LogSystem::mutex. open, close, setSink,
// setLogHandle and restoreFileSink are meant for start-up, on one thread.
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "filesystem/path.h"

namespace logging {

// Takes one line, without line end.
using LogSink = std::function<void(std::string_view)>;

struct LogSystem {
    // A plain std::mutex, outside the lock checking (util::Mutex): the core component, built on
    // its own, locks this very member through the shared layout as a std::mutex, so its type is
    // part of that layout and stays the standard one.
    std::mutex mutex;
    LogSink sink;

    // Puts a copy of `newSink` in place of the current sink (the previous one is destroyed),
    // then hands it the lines kept since start, oldest first, and forgets them.
    void setSink(const LogSink& newSink);
    // Passes `line` to the sink under the mutex.
    void write(std::string_view line);
};

struct LogHandle {
    std::shared_ptr<LogSystem> system;

    // Makes a log system that keeps lines in memory.
    LogHandle();
    // Gives up this handle's share (the process-wide handle is never destroyed).
    ~LogHandle();
    LogHandle(const LogHandle&) = delete;
    LogHandle& operator=(const LogHandle&) = delete;
};

// Opens `file` for logging. append == false moves an existing file into the ring of ten
// numbered names beside it (see LogRotation.h) and starts the file empty; append == true writes
// after the existing content. Missing parent folders are created. A symbolic link at `file` is
// never followed: the open fails (ELOOP) and the link and its target stay as they are.
// Returns true when the file is open and the kept lines were written into it. When the file
// cannot be opened the kept lines stay in memory, isOpen() stays as it was, an Error line says
// so (and goes to stderr too), and false is returned. When the earlier file could not be moved
// away it is appended to rather than truncated.
[[nodiscard]] bool open(const orvane::filesystem::path& file, bool append);

// Detaches the file: from now on lines, and any kept ones, are dropped. isOpen() stays as it was.
void close();

// True once a file was opened, a sink set or a handle shared.
bool isOpen();

// The process-wide handle; never destroyed. Handed to the core component's SetLogger.
LogHandle* getLogHandle();

// Makes the process-wide handle share `other`'s log system (what a component handed a
// LogHandle through SetLogger does); sets isOpen().
void setLogHandle(const LogHandle& other);

// Attaches a copy of `sink` (kept lines are replayed into it); sets isOpen().
void setSink(const LogSink& sink);

// Attaches the file sink of the last successful open again. Without one, the current sink
// stays in place. isOpen() is left unchanged.
void restoreFileSink();

}  // namespace logging
