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
// inside a line. The record can be moved (text, header and data mark go along; the moved-from
// record writes nothing) but not copied. The text is built in one string; a formatting stream is
// made only for an operand that needs one.
#include <charconv>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "filesystem/path.h"
#include "utils/logging/LogLevel.h"

namespace logging {

// The name a record's header shows for a source path: its last component (empty and "."
// components skipped), else its root ("/" or nothing), as orvane::filesystem::path parses it.
constexpr std::string_view sourceFileName(std::string_view path) {
    std::size_t end = path.size();
    while (true) {
        while (end > 0 && path[end - 1] == '/')
            --end;
        if (end == 0) break;
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
        const std::string_view component = path.substr(begin, end - begin);
        if (component != ".") return component;
        end = begin;
    }
    return !path.empty() && path[0] == '/' ? std::string_view("/") : std::string_view();
}

// A source file name found when the program is compiled: what the logging macros pass.
struct SourceFile {
    consteval explicit SourceFile(std::string_view path) : name(sourceFileName(path)) {}
    std::string_view name;
};

class LogMessage {
public:
    LogMessage(LogLevel level, std::string_view file, unsigned line);
    LogMessage(LogLevel level, SourceFile file, unsigned line);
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

    // False for a silent record (and once the formatting stream failed).
    bool printing() const { return isPrinting; }

    // The header and the streamed text with its control characters escaped: the line this
    // record writes (a data record's before sealing).
    std::string line() const;

    // Appends text to the record as it is, not sanitized.
    void appendUnsanitized(std::string_view piece);
    // Appends the string-sanitized text.
    void appendSanitized(std::string_view piece);
    // Formats a value with the standard stream formatting. Integers, characters and booleans
    // are put into the text directly until a manipulator or another operand made the stream;
    // from then on every operand goes through it, so its flags apply as they would.
    template <class T>
    void format(const T& value);

    // The header followed by the streamed text.
    std::string text;
    // A copy of the header as written at construction; empty for a silent record.
    std::string header;
    bool isData = false;

private:
    void begin(LogLevel level, std::string_view fileName, unsigned line);
    void writeHeader(LogLevel level, std::string_view fileName, unsigned line);
    std::ostream& formatter();
    void takeFormatted();

    bool isPrinting = true;
    // Made for the first operand that needs the standard formatting; its output is moved into
    // `text` after each operand.
    std::unique_ptr<std::ostringstream> stream;
};

template <class T>
void LogMessage::format(const T& value) {
    if (!isPrinting) return;
    if (!stream) {
        if constexpr (std::is_same_v<T, bool>) {
            text += value ? '1' : '0';
            return;
        } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                             std::is_same_v<T, unsigned char>) {
            text += static_cast<char>(value);
            return;
        } else if constexpr (std::is_integral_v<T>) {
            char digits[24];
            const auto result = std::to_chars(digits, digits + sizeof digits, value);
            text.append(digits, result.ptr);
            return;
        }
    }
    formatter() << value;
    takeFormatted();
}

LogMessage& operator<<(LogMessage& m, const char* text);
LogMessage& operator<<(LogMessage& m, const std::string& text);
LogMessage& operator<<(LogMessage& m, std::string_view text);
LogMessage& operator<<(LogMessage& m, const orvane::filesystem::path& p);
LogMessage& operator<<(LogMessage& m, std::ostream& (*manipulator)(std::ostream&));

// Any other operand: the stream's own formatting, not sanitized.
template <class T>
requires(!std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, orvane::filesystem::path> &&
         requires(std::ostream & os, const T& v) { os << v; }) LogMessage&
operator<<(LogMessage& m, const T& value) {
    m.format(value);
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

}  // namespace logging

// The file name that records made by the logging macros carry: the source file, unless a file
// sets a fixed log name after its includes:
//
//     #undef TUNDREL_LOG_FILE
//     #define TUNDREL_LOG_FILE "CurlNetQueue"
#ifndef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE __FILE__
#endif

// A record of level logging::LogLevel::<level> for the current source line, ready for <<. The
// file name is found when the program is compiled.
#define LOGGING_LOG(level)                                                                                             \
    ::logging::LogMessage(::logging::LogLevel::level, ::logging::SourceFile(TUNDREL_LOG_FILE), __LINE__).self()
