/*
 * Converts a UTC timestamp text to a system clock time point, checking the form, the calendar and
 * the range before the arithmetic that depends on each.
 */
#include "cardellservices/Iso8601Timestamp.h"

#include "utils/support/TimeText.h"

#include <date/date.h>

#include <limits>

namespace io::cardellservices {

std::optional<std::chrono::system_clock::time_point> parseIso8601Timestamp(const std::string& text) {
    using namespace std::chrono;
    const std::optional<util::TimeText> fields = util::scanTimeText(text, util::TimePattern::Exact);
    if (!fields) return std::nullopt;
    const date::year_month_day day{date::year{fields->year}, date::month{fields->month}, date::day{fields->day}};
    // The date is checked before sys_days uses it, because converting a date that does not exist
    // gives no meaningful day count.
    if (!day.ok() || fields->hour > 23 || fields->minute > 59 || fields->second > 59) return std::nullopt;
    const seconds since = date::sys_days(day).time_since_epoch() + hours(fields->hour) + minutes(fields->minute) +
                          seconds(fields->second);

    // The nanosecond clock holds about 292 years either side of 1970; one second is kept spare for
    // the fraction.
    constexpr auto kMaxSeconds = std::numeric_limits<nanoseconds::rep>::max() / 1000000000 - 1;
    // The limit is 9223372036 - 1 = 9223372035 seconds; a date in the year 2300 lies beyond it and
    // would overflow the nanosecond cast below.
    if (since.count() > kMaxSeconds || since.count() < -kMaxSeconds) return std::nullopt;
    long micros = 0;
    // Six digits are read as whole microseconds without scaling: "1234567" gives 123456. A shorter
    // fraction would come out too small, which is why the pattern has to demand six.
    for (char digit : fields->fraction.substr(0, 6))
        micros = micros * 10 + (digit - '0');
    return system_clock::time_point(
        duration_cast<system_clock::duration>(duration_cast<nanoseconds>(since) + microseconds(micros)));
}

}  // namespace io::cardellservices
