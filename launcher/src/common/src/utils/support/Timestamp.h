#pragma once
// UTC timestamps in the ISO-8601 form "%FT%TZ" and conversion between the steady and the system
// clock. Millisecond forms write exactly three decimals ("2023-11-14T22:13:20.123Z"), second forms
// none ("2023-11-14T22:13:20Z"). Nothing here keeps state; every function may run on any thread.
#include <chrono>
#include <optional>
#include <string>

namespace util {

using MillisecondTimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

// system now + (t - steady now), and the reverse.
std::chrono::system_clock::time_point steadyToSystemTime(std::chrono::steady_clock::time_point t);
std::chrono::steady_clock::time_point systemToSteadyTime(std::chrono::system_clock::time_point t);

std::string formatTimestamp(const MillisecondTimePoint& t);
// Now truncated toward zero to whole milliseconds, plus `offset`.
std::string formatTimestampFromNow(const std::chrono::milliseconds& offset);
// Now floored to whole milliseconds.
std::string formatCurrentTimestamp();
// `t` floored to whole seconds, without decimals.
std::string formatTimestampSeconds(const std::chrono::system_clock::time_point& t);
std::string formatCurrentTimestampSeconds();

// Reads "%FT%TZ"; when a '+' or '-' follows the seconds, reads "%FT%T%Ez" instead (the offset is
// subtracted, giving UTC). Text after the format is ignored. Empty when the text is no timestamp:
// it is checked against util::TimePattern::Stored before the date library reads it.
std::optional<MillisecondTimePoint> parseTimestamp(const std::string& text);
// True when `text` does not parse or lies strictly before now (truncated to milliseconds).
bool isTimestampInPast(const std::string& text);

}  // namespace util
