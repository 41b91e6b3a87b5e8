#pragma once
// logging::LogMessage: one log record. Made with a level, the source file and line, filled by
// stream insertion, and written as one whole line to the process-wide log system when it goes
// out of scope:
//
//     [Warning: 2024-03-05 14:07:09.123456789: AAECAwQFBgc=: Example.cpp(87)] download finished
//
// level name, UTC time with nanoseconds, the 12-character thread tag, file name(line), then the
// streamed text. Strings (const char*, std::string, std::string_view) pass through the string
// sanitizer (registered secrets become their placeholders); paths are shortened by the path
// sanitizer ("/.../name") and then string-sanitized; everything else (numbers, characters,
// manipulators, types with an ostream operator<<) uses the stream's standard formatting.
// Every operator returns the record, so each piece of a chained statement is sanitized. Control
// characters in the streamed text are escaped in the line (LF as the two characters backslash
// and 'n', CR as backslash and 'r', other C0 controls but tab as backslash, 'x' and two hex
// digits), so logged text never starts a line of its own.
//
// A Debug record, and a Perf record while Perf logging is off, is silent: it reads no clock and
// writes nothing, whatever is streamed into it.
//
// One statement, one line: the operators take LogMessage&, so a temporary record is used through
// self(), or through the LOGGING_LOG macro:
//
//     LOGGING_LOG(Info) << "Opened " << file << " (" << size << " bytes)";
//     logging::LogMessage(logging::LogLevel::Error, __FILE__, __LINE__).self() << "failed";
//
// A record is used only by the thread that made it; lines of different threads never interleave
// inside a line. The record can be moved (stream content, header and data mark go along; the
// moved-from record writes nothing) but not copied.
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "filesystem/path.h"
#include "utils/logging/LogLevel.h"

namespace logging {

class LogMessage {
public:
    LogMessage(LogLevel level, std::string_view file, unsigned line);
    ~LogMessage();
    LogMessage(LogMessage&& other) noexcept;
    LogMessage& operator=(LogMessage&&) = delete;
    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;

    // Marks the record as data: its text after the header is sealed for the recipient whose
    // public key is a build setting, and written as "[DATA]" + hex digits.
    LogMessage& markAsData();

    // The record itself as an lvalue, for streaming into a temporary.
    LogMessage& self() { return *this; }

    // False for a silent record (and once the stream failed).
    bool printing() const { return !stream.fail(); }

    // The header and the streamed text with its control characters escaped: the line this
    // record writes (a data record's before sealing).
    std::string line() const;

    // The header followed by the streamed text.
    std::ostringstream stream;
    // A copy of the header as written at construction; empty for a silent record.
    std::string header;
    bool isData = false;

private:
    void writeHeader(LogLevel level, std::string_view file, unsigned line);
    void initSilent();
};

LogMessage& operator<<(LogMessage& m, const char* text);
LogMessage& operator<<(LogMessage& m, const std::string& text);
LogMessage& operator<<(LogMessage& m, std::string_view text);
LogMessage& operator<<(LogMessage& m, const orvane::filesystem::path& p);
LogMessage& operator<<(LogMessage& m, std::ostream& (*manipulator)(std::ostream&));

// Any other operand: the stream's own formatting, not sanitized.
template <class T>
    requires(!std::is_convertible_v<const T&, std::string_view> &&
             !std::is_same_v<T, orvane::filesystem::path> &&
             requires(std::ostream& os, const T& v) { os << v; })
LogMessage& operator<<(LogMessage& m, const T& value) {
    m.stream << value;
    return m;
}

// The string-sanitized copy of `text` (unchanged once the sanitizer is gone at exit).
std::string sanitized(const std::string& text);

// Switches Perf records (and scope timers) on or off; off by default. Set before logging.
void setPerfLogging(bool on);

// The 12-character tag of the calling thread: Base64 of the little-endian bytes of the
// standard hash of its id; always ends in "=".
std::string threadTag();
// The tag for a given hash value: 0x0706050403020100 gives "AAECAwQFBgc=".
std::string threadTagFromHash(std::uint64_t hash);

} // namespace logging

// The file name that records made by the logging macros carry: the source file, unless a file
// sets a fixed log name after its includes:
//
//     #undef TUNDREL_LOG_FILE
//     #define TUNDREL_LOG_FILE "CurlNetQueue"
#ifndef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE __FILE__
#endif

// A record of level logging::LogLevel::<level> for the current source line, ready for <<.
#define LOGGING_LOG(level) ::logging::LogMessage(::logging::LogLevel::level, TUNDREL_LOG_FILE, __LINE__).self()
