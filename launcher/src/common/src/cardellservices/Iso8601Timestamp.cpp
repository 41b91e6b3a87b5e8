#include "cardellservices/Iso8601Timestamp.h"

#include <cctype>
#include <ctime>
#include <iomanip>
#include <limits>
#include <locale>
#include <regex>
#include <sstream>

namespace io::cardellservices {

namespace {

// "YYYY-MM-DDTHH:MM:SS.ffffff": what the pattern below needs ahead of any further digits.
constexpr std::size_t kHeadLength = 26;

// True when every byte of text[begin, end) is a decimal digit.
bool allDigits(const std::string& text, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parseIso8601Timestamp(const std::string& text) {
    static const std::regex pattern(R"((\d\d\d\d-\d\d-\d\dT\d\d:\d\d:\d\d)\.(\d\d\d\d\d\d)\d*Z)",
                                    std::regex::ECMAScript);
    // The regex engine recurses once per byte of a digit run, so a long fraction would overflow
    // the stack: digits past the sixth are checked here and the pattern sees the bounded head.
    if (text.size() <= kHeadLength || !allDigits(text, kHeadLength, text.size() - 1)) return std::nullopt;
    const std::string bounded = text.substr(0, kHeadLength) + text.back();
    std::smatch match;
    if (!std::regex_match(bounded, match, pattern)) return std::nullopt;

    std::tm fields{};
    std::istringstream in(match[1].str());
    in.imbue(std::locale::classic());
    in >> std::get_time(&fields, "%Y-%m-%dT%H:%M:%S");
    if (in.fail()) return std::nullopt;
    const std::tm read = fields;
    const std::time_t seconds = ::timegm(&fields);
    // timegm normalises what does not exist (month 13 becomes January); such a text is refused.
    std::tm back{};
    if (::gmtime_r(&seconds, &back) == nullptr || back.tm_year != read.tm_year || back.tm_mon != read.tm_mon ||
        back.tm_mday != read.tm_mday || back.tm_hour != read.tm_hour || back.tm_min != read.tm_min ||
        back.tm_sec != read.tm_sec)
        return std::nullopt;

    using std::chrono::nanoseconds;
    constexpr auto kMaxSeconds = std::numeric_limits<nanoseconds::rep>::max() / 1000000000 - 1;
    if (seconds > kMaxSeconds || seconds < -kMaxSeconds) return std::nullopt;
    long microseconds = 0;
    for (char digit : match[2].str())
        microseconds = microseconds * 10 + (digit - '0');
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        nanoseconds(static_cast<nanoseconds::rep>(seconds) * 1000000000 + microseconds * 1000)));
}

}  // namespace io::cardellservices
