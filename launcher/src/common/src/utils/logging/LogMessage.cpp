#include "utils/logging/LogMessage.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <date/date.h>

#include "utils/logging/DataSeal.h"
#include "utils/logging/LogSystemInternal.h"
#include "utils/logging/PathSanitizer.h"
#include "utils/logging/StringSanitizer.h"

namespace logging {

namespace {

std::atomic<bool> perfLogging{false};

std::string sanitizedText(std::string_view text) {
    std::string copy(text);
    if (auto sanitizer = util::StringSanitizer::getInstance().lock())
        return sanitizer->sanitize(copy);
    return copy;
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
        std::string content = std::move(stream).str();
        if (isData)
            content = header + sealDataBody(std::string_view(content).substr(std::min(header.size(), content.size())));
        sys->write(content);
    } catch (...) {
        // A log statement never ends the program.
    }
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
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    unsigned char bytes[9] = {};
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(hash >> (8 * i));
    std::string tag;
    tag.reserve(12);
    for (int group = 0; group < 3; ++group) {
        const unsigned char* b = bytes + 3 * group;
        const unsigned value = (b[0] << 16) | (b[1] << 8) | b[2];
        tag += alphabet[(value >> 18) & 63];
        tag += alphabet[(value >> 12) & 63];
        tag += alphabet[(value >> 6) & 63];
        tag += group < 2 ? alphabet[value & 63] : '=';
    }
    return tag;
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
