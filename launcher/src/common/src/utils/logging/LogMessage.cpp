#include "utils/logging/LogMessage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <date/date.h>

#include "utils/logging/DataSeal.h"
#include "utils/logging/LogSystemInternal.h"
#include "utils/logging/PathSanitizer.h"
#include "utils/logging/StringSanitizer.h"
#include "utils/support/Encoding.h"

namespace logging {

namespace {

std::atomic<bool> perfLogging{false};

std::string sanitizedText(std::string_view text) {
    std::string copy(text);
    if (auto sanitizer = util::StringSanitizer::getInstance().lock())
        return sanitizer->sanitize(copy);
    return copy;
}

bool isEscaped(unsigned char c) {
    return c < 0x20 && c != '\t';
}

// LF and CR become backslash 'n' and backslash 'r', every other C0 control but tab backslash 'x'
// and two hex digits: one record, one line.
std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!isEscaped(c)) {
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += "\\x";
            out += util::toHex(&c, 1);
        }
    }
    return out;
}

} // namespace

LogMessage::LogMessage(LogLevel level, std::string_view file, unsigned line) {
    if (level == LogLevel::Debug || (level == LogLevel::Perf && !perfLogging.load(std::memory_order_relaxed)))
        initSilent();
    else
        writeHeader(level, file, line);
}

LogMessage::LogMessage(LogMessage&& other) noexcept
    : stream(std::move(other.stream)), header(std::move(other.header)), isData(other.isData) {
    other.header.clear();
    other.stream.setstate(std::ios::badbit);
}

LogMessage::~LogMessage() {
    if (stream.fail())
        return;
    try {
        std::shared_ptr<LogSystem> sys = currentLogSystem();
        if (!sys)
            return;
        if (isData) {
            const std::string content = std::move(stream).str();
            sys->write(header + sealDataBody(std::string_view(content).substr(std::min(header.size(), content.size()))));
        } else {
            sys->write(line());
        }
    } catch (...) {
        // A log statement never ends the program.
    }
}

std::string LogMessage::line() const {
    std::string content = stream.str();
    const std::string_view body = std::string_view(content).substr(std::min(header.size(), content.size()));
    if (std::none_of(body.begin(), body.end(), [](char c) { return isEscaped(static_cast<unsigned char>(c)); }))
        return content;
    return header + escapeControls(body);
}

LogMessage& LogMessage::markAsData() {
    isData = true;
    return *this;
}

void LogMessage::initSilent() {
    header.clear();
    stream.setstate(std::ios::badbit);
}

void LogMessage::writeHeader(LogLevel level, std::string_view file, unsigned line) {
    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    const orvane::filesystem::path source{std::string(file)};
    const std::string& fileName = source.components.empty() ? source.root : source.components.back();
    stream << '[' << levelName(level) << ": " << date::format("%F %T", now) << ": " << threadTag() << ": "
           << fileName << '(' << line << ")] ";
    header = stream.str();
}

LogMessage& operator<<(LogMessage& m, const char* text) {
    if (m.printing() && text)
        m.stream << sanitizedText(text);
    return m;
}

LogMessage& operator<<(LogMessage& m, const std::string& text) {
    if (m.printing())
        m.stream << sanitizedText(text);
    return m;
}

LogMessage& operator<<(LogMessage& m, std::string_view text) {
    if (m.printing())
        m.stream << sanitizedText(text);
    return m;
}

LogMessage& operator<<(LogMessage& m, const orvane::filesystem::path& p) {
    if (m.printing())
        m.stream << sanitizedText(util::PathSanitizer::getInstance().sanitize(p));
    return m;
}

LogMessage& operator<<(LogMessage& m, std::ostream& (*manipulator)(std::ostream&)) {
    m.stream << manipulator;
    return m;
}

std::string sanitized(const std::string& text) {
    return sanitizedText(text);
}

void setPerfLogging(bool on) {
    perfLogging.store(on, std::memory_order_relaxed);
}

std::string threadTagFromHash(std::uint64_t hash) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(hash >> (8 * i));
    return util::toBase64(bytes, sizeof bytes);
}

std::string threadTag() {
    // A trivially destructible cache: a thread_local with a destructor would keep a core
    // component that logs on a long-lived thread from ever being unloaded.
    thread_local char tag[13] = {};
    if (tag[0] == '\0') {
        const std::string computed = threadTagFromHash(std::hash<std::thread::id>{}(std::this_thread::get_id()));
        computed.copy(tag, sizeof tag - 1);
    }
    return tag;
}

} // namespace logging
