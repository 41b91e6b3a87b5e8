#include "utils/support/Timestamp.h"

#include <date/date.h>

#include <sstream>

namespace util {

namespace {

constexpr const char* kUtcFormat = "%FT%TZ";
constexpr const char* kOffsetFormat = "%FT%T%Ez";

template <class Duration>
std::string formatUtc(const std::chrono::time_point<std::chrono::system_clock, Duration>& t) {
    return date::format(kUtcFormat, t);
}

// True when the text reads as "%FT%T" and a sign follows the seconds. Without that guard the
// offset format would take a stray digit after the seconds ("20.1234Z") as an hour offset.
bool signFollowsSeconds(const std::string& text) {
    std::istringstream in(text);
    date::local_time<std::chrono::milliseconds> local;
    in >> date::parse("%FT%T", local);
    if (in.fail()) return false;
    const int next = in.peek();
    return next == '+' || next == '-';
}

}  // namespace

std::chrono::system_clock::time_point steadyToSystemTime(std::chrono::steady_clock::time_point t) {
    const auto steadyNow = std::chrono::steady_clock::now();
    const auto systemNow = std::chrono::system_clock::now();
    return systemNow + std::chrono::duration_cast<std::chrono::system_clock::duration>(t - steadyNow);
}

std::chrono::steady_clock::time_point systemToSteadyTime(std::chrono::system_clock::time_point t) {
    const auto systemNow = std::chrono::system_clock::now();
    const auto steadyNow = std::chrono::steady_clock::now();
    return steadyNow + std::chrono::duration_cast<std::chrono::steady_clock::duration>(t - systemNow);
}

std::string formatTimestamp(const MillisecondTimePoint& t) {
    return formatUtc(t);
}

std::string formatTimestampFromNow(const std::chrono::milliseconds& offset) {
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return formatUtc(now + offset);
}

std::string formatCurrentTimestamp() {
    return formatUtc(date::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()));
}

std::string formatTimestampSeconds(const std::chrono::system_clock::time_point& t) {
    return formatUtc(date::floor<std::chrono::seconds>(t));
}

std::string formatCurrentTimestampSeconds() {
    return formatTimestampSeconds(std::chrono::system_clock::now());
}

std::optional<MillisecondTimePoint> parseTimestamp(const std::string& text) {
    MillisecondTimePoint t;
    {
        std::istringstream in(text);
        in >> date::parse(kUtcFormat, t);
        if (!in.fail()) return t;
    }
    if (!signFollowsSeconds(text)) return std::nullopt;
    std::istringstream in(text);
    in >> date::parse(kOffsetFormat, t);
    if (in.fail()) return std::nullopt;
    return t;
}

bool isTimestampInPast(const std::string& text) {
    const auto parsed = parseTimestamp(text);
    if (!parsed) return true;
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return now > *parsed;
}

}  // namespace util
