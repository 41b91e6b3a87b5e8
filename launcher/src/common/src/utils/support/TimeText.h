#pragma once
// Time texts checked byte by byte against their pattern before anything converts them: the date
// library half reads a text that breaks off inside a field (and then converts a value it never
// set), so no reader hands it a text this check has not passed.
//
//     scanTimeText("2023-11-14T22:13:20.123Z", TimePattern::Stored)      -> 2023-11-14 22:13:20, ".123", UTC
//     scanTimeText("2097-11-16T2x", TimePattern::Stored)                 -> empty
//     scanTimeText("2024-01-02T03:04:05.123456Z", TimePattern::Exact)    -> 2024-01-02 03:04:05, "123456"
//
// The check is of form only: month 13 or 30 February pass it, and the converting reader refuses
// them. Nothing here keeps state.
#include <optional>
#include <string_view>

namespace util {

enum class TimePattern {
    // What the date library reads as "%FT%TZ" or "%FT%T%Ez" into a millisecond time point: an
    // optional sign and 1-4 year digits, "-", 1-2 month digits, "-", 1-2 day digits, "T", 1-2
    // hour digits, ":", 1-2 minute digits, ":", the seconds as 1-6 characters of digits with one
    // point at most, then "Z" or an offset (a sign, 1-2 hour digits, optionally ":" and 2 minute
    // digits). The text after the zone is not looked at.
    Stored,
    // "YYYY-MM-DDTHH:MM:SS." with six fraction digits or more, then "Z" as the last byte.
    Exact,
};

struct TimeText {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    unsigned hour = 0;
    unsigned minute = 0;
    // The whole seconds (0 for Stored seconds that begin with the point).
    unsigned second = 0;
    // The digits after the seconds' point; empty without one.
    std::string_view fraction;
    // False when an offset follows the seconds in place of "Z".
    bool utc = true;
};

// The fields of `text`, or empty when it does not follow `pattern`.
[[nodiscard]] std::optional<TimeText> scanTimeText(std::string_view text, TimePattern pattern);

}  // namespace util
