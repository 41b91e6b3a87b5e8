/*
 * Turns time points into UTC text and back, and carries times between the steady and the system
 * clock. The formatters differ in how they cut the time down; the resulting duration type decides
 * how many decimals date::format writes. Reading takes two stages: scanTimeText checks the form
 * and tells which format applies, then the date library converts and refuses values such as month
 * 13.
 */
#include "utils/support/Timestamp.h"

#include "utils/support/TimeText.h"

#include <date/date.h>

#include <locale>
#include <sstream>

namespace util {

namespace {

constexpr const char* kUtcFormat = "%FT%TZ";
constexpr const char* kOffsetFormat = "%FT%T%Ez";

template <class Duration>
std::string formatUtc(const std::chrono::time_point<std::chrono::system_clock, Duration>& t) {
    return date::format(kUtcFormat, t);
}

}  // namespace

std::chrono::system_clock::time_point steadyToSystemTime(std::chrono::steady_clock::time_point t) {
    // The two clocks share no epoch, so only the distance from now carries over. Both are read
    // back to back, because any delay between the readings shifts the result.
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
    // The date library sees only a text whose fields it reads to the end: one that breaks off
    // inside a field would make it convert seconds it never set.
    const std::optional<TimeText> fields = scanTimeText(text, TimePattern::Stored);
    if (!fields) return std::nullopt;
    MillisecondTimePoint t;
    std::istringstream in(text);
    in.imbue(std::locale::classic());  // the seconds' point, as the check read it
    in >> date::parse(fields->utc ? kUtcFormat : kOffsetFormat, t);
    if (in.fail()) return std::nullopt;
    return t;
}

bool isTimestampInPast(const std::string& text) {
    const auto parsed = parseTimestamp(text);
    // Unreadable text and a time gone by give the same answer; a caller that must tell them apart
    // needs parseTimestamp.
    if (!parsed) return true;
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return now > *parsed;
}

}  // namespace util
