/*
 * Builds a log line piece by piece in text and hands it to the log system in the destructor. Both
 * constructors go through begin, which either silences the record or writes the header. Streamed
 * operands then arrive through appendSanitized, appendUnsanitized or format, and each of these
 * does nothing once isPrinting is false. At the end the length of header separates the body, which
 * alone is sealed or escaped.
 */
#include "utils/logging/LogMessage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <date/date.h>

#include "utils/logging/ControlEscape.h"
#include "utils/logging/DataSeal.h"
#include "utils/logging/LogSystemInternal.h"
#include "utils/logging/PathSanitizer.h"
#include "utils/logging/StringSanitizer.h"
#include "utils/support/Encoding.h"

namespace logging {

namespace {

std::atomic<bool> perfLogging{false};

void appendSanitizedText(std::string& out, std::string_view text) {
    // When lock yields nothing, the text is appended unchanged instead of being lost.
    if (auto sanitizer = util::StringSanitizer::getInstance().lock())
        sanitizer->appendSanitized(out, text);
    else
        out.append(text);
}

// Writes `value` as `width` decimal digits ending just before `end`; returns the first digit.
char* putDigits(char* end, unsigned value, int width) {
    // Works from the last digit backwards and pads with zeros: 7 with width 2 becomes "07". Digits
    // beyond the width are dropped.
    for (int i = 0; i < width; ++i) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return end;
}

// "YYYY-MM-DD HH:MM:SS.nnnnnnnnn", as date::format("%F %T") writes a nanosecond time.
void appendTime(std::string& out, std::chrono::sys_time<std::chrono::nanoseconds> now) {
    const auto day = date::floor<date::days>(now);
    const date::year_month_day ymd{day};
    const int year = static_cast<int>(ymd.year());
    // The buffer below has room for exactly four year digits, so other years take the slower
    // general formatting.
    if (year < 1000 || year > 9999) {
        out += date::format("%F %T", now);
        return;
    }
    const date::hh_mm_ss<std::chrono::nanoseconds> time{now - day};
    // 10 characters of date, a space, 8 of time, a point and 9 of fraction make 29; there is no
    // terminating zero. It is filled from the end, fraction first.
    char buffer[29];
    char* end = buffer + sizeof buffer;
    end = putDigits(end, static_cast<unsigned>(time.subseconds().count()), 9);
    *--end = '.';
    end = putDigits(end, static_cast<unsigned>(time.seconds().count()), 2);
    *--end = ':';
    end = putDigits(end, static_cast<unsigned>(time.minutes().count()), 2);
    *--end = ':';
    end = putDigits(end, static_cast<unsigned>(time.hours().count()), 2);
    *--end = ' ';
    end = putDigits(end, static_cast<unsigned>(ymd.day()), 2);
    *--end = '-';
    end = putDigits(end, static_cast<unsigned>(ymd.month()), 2);
    *--end = '-';
    putDigits(end, static_cast<unsigned>(year), 4);
    out.append(buffer, sizeof buffer);
}

// The calling thread's tag, computed once per thread.
const char* cachedThreadTag() {
    // A trivially destructible cache: a thread_local with a destructor would keep a core
    // component that logs on a long-lived thread from ever being unloaded.
    thread_local char tag[13] = {};
    // Base64 text never starts with a zero byte, so a zero here means the tag is not computed yet.
    if (tag[0] == '\0') {
        const std::string computed = threadTagFromHash(std::hash<std::thread::id>{}(std::this_thread::get_id()));
        // Copies at most 12 characters; the thirteenth byte stays zero and ends the string.
        computed.copy(tag, sizeof tag - 1);
    }
    return tag;
}

}  // namespace

LogMessage::LogMessage(LogLevel level, std::string_view file, unsigned line) {
    begin(level, sourceFileName(file), line);
}

LogMessage::LogMessage(LogLevel level, SourceFile file, unsigned line) {
    begin(level, file.name, line);
}

LogMessage::LogMessage(LogMessage&& other) noexcept
    : text(std::move(other.text)), header(std::move(other.header)), isData(other.isData), isPrinting(other.isPrinting),
      stream(std::move(other.stream)) {
    // A moved-from string has an unspecified value, so both are emptied. Clearing isPrinting keeps
    // the line from being written twice.
    other.header.clear();
    other.text.clear();
    other.isPrinting = false;
}

LogMessage::~LogMessage() {
    if (!isPrinting) return;
    try {
        // The shared pointer keeps the log system alive until the write is done.
        std::shared_ptr<LogSystem> sys = currentLogSystem();
        if (!sys) return;
        // text is a public member and may have been made shorter than the header; substr would
        // throw for a start past its end.
        const std::string_view body = std::string_view(text).substr(std::min(header.size(), text.size()));
        // The body is sealed unescaped, since its hex form cannot contain a line break.
        if (isData)
            sys->write(header + sealDataBody(body));
        else if (!hasControlToEscape(body, ControlEscaping::Record))
            sys->write(text);
        else
            sys->write(header + escapeControls(body, ControlEscaping::Record));
    } catch (...) {
        // A log statement never ends the program.
    }
}

std::string LogMessage::line() const {
    const std::string_view body = std::string_view(text).substr(std::min(header.size(), text.size()));
    if (!hasControlToEscape(body, ControlEscaping::Record)) return text;
    return header + escapeControls(body, ControlEscaping::Record);
}

LogMessage& LogMessage::markAsData() {
    isData = true;
    return *this;
}

void LogMessage::begin(LogLevel level, std::string_view fileName, unsigned line) {
    // Relaxed order is enough because the flag guards no other data.
    if (level == LogLevel::Debug || (level == LogLevel::Perf && !perfLogging.load(std::memory_order_relaxed)))
        isPrinting = false;
    else
        writeHeader(level, fileName, line);
}

void LogMessage::writeHeader(LogLevel level, std::string_view fileName, unsigned line) {
    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    // A typical header takes about 70 characters, which leaves room for a short message without
    // another allocation.
    text.reserve(160);
    text += '[';
    text += levelName(level);
    text += ": ";
    appendTime(text, now);
    text += ": ";
    text += cachedThreadTag();
    text += ": ";
    text += fileName;
    text += '(';
    char digits[16];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, line).ptr);
    text += ")] ";
    // Kept so that the body can be found by length; a search for "] " could be misled by the file
    // name.
    header = text;
}

std::ostream& LogMessage::formatter() {
    // Once made, the stream stays for the rest of the record, so flags set by one operand still
    // apply to later ones.
    if (!stream) stream = std::make_unique<std::ostringstream>();
    return *stream;
}

void LogMessage::takeFormatted() {
    if (stream->fail()) {
        // As with one stream for the whole record: a failed stream silences it.
        isPrinting = false;
        return;
    }
    text += stream->view();
    // Empties the buffer but keeps flags and width, so the next operand adds only its own output.
    // After a hex manipulator, 255 is added as "ff".
    stream->str(std::string());
}

void LogMessage::appendUnsanitized(std::string_view piece) {
    if (!isPrinting) return;
    if (stream) {
        // Going through the stream lets a pending width apply: after setw(5), "ab" is padded to
        // five characters.
        formatter() << piece;
        takeFormatted();
    } else {
        text += piece;
    }
}

void LogMessage::appendSanitized(std::string_view piece) {
    if (!isPrinting) return;
    if (!stream) {
        appendSanitizedText(text, piece);
        return;
    }
    // Sanitized before formatting, so the width is measured on the text that is really written.
    std::string sanitizedPiece;
    appendSanitizedText(sanitizedPiece, piece);
    formatter() << sanitizedPiece;
    takeFormatted();
}

LogMessage& operator<<(LogMessage& m, const char* text) {
    // A null pointer adds nothing; making a string_view from it would be undefined.
    if (text) m.appendSanitized(text);
    return m;
}

LogMessage& operator<<(LogMessage& m, const std::string& text) {
    m.appendSanitized(text);
    return m;
}

LogMessage& operator<<(LogMessage& m, std::string_view text) {
    m.appendSanitized(text);
    return m;
}

LogMessage& operator<<(LogMessage& m, const orvane::filesystem::path& p) {
    // Tested here because the path would otherwise be sanitized before appendSanitized could
    // ignore it.
    if (m.printing()) m.appendSanitized(util::PathSanitizer::getInstance().sanitize(p));
    return m;
}

// std::endl is a template, so it needs this exact signature to be resolved. The line feed it adds
// is escaped like any other.
LogMessage& operator<<(LogMessage& m, std::ostream& (*manipulator)(std::ostream&)) {
    m.format(manipulator);
    return m;
}

std::string sanitized(const std::string& text) {
    std::string out;
    appendSanitizedText(out, text);
    return out;
}

void setPerfLogging(bool on) {
    perfLogging.store(on, std::memory_order_relaxed);
}

std::string threadTagFromHash(std::uint64_t hash) {
    // Shifting puts the lowest byte first on any machine, whatever its own byte order.
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(hash >> (8 * i));
    return util::toBase64(bytes, sizeof bytes);
}

std::string threadTag() {
    return cachedThreadTag();
}

}  // namespace logging
