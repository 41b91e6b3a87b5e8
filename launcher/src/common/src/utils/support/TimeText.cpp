/*
 * Checks a time text from left to right and collects its fields on the way. scanTimeText picks
 * scanStored or scanExact; both drive one Scanner through year, date, clock, seconds and zone, and
 * the first step that fails ends the scan with an empty result. The steps share the scanner's
 * position, so the order of the calls is the pattern itself. The fraction handed back is a view
 * into the caller's text and is valid only as long as that text.
 */
#include "utils/support/TimeText.h"

namespace util {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A cursor over the text; each step takes its bytes only when they follow the pattern.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    [[nodiscard]] bool literal(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // One '+' or '-'; false (nothing taken) without one.
    [[nodiscard]] bool sign(bool& negative) {
        if (at_ >= text_.size() || (text_[at_] != '+' && text_[at_] != '-')) return false;
        negative = text_[at_++] == '-';
        return true;
    }
    // `min` to `max` decimal digits (at most 9, so the value fits).
    [[nodiscard]] bool digits(std::size_t min, std::size_t max, unsigned& value) {
        value = 0;
        std::size_t count = 0;
        // Stops at `max` even when more digits follow and leaves them to the next step: "20977-"
        // yields 2097, then fails where '-' is expected.
        while (count < max && at_ < text_.size() && isDigit(text_[at_])) {
            value = value * 10 + static_cast<unsigned>(text_[at_++] - '0');
            ++count;
        }
        // A failed call keeps the digits it took, so the caller has to give up rather than try
        // another reading.
        return count >= min;
    }
    // Every digit from here on.
    std::string_view digitRun() {
        const std::size_t start = at_;
        while (at_ < text_.size() && isDigit(text_[at_]))
            ++at_;
        return text_.substr(start, at_ - start);
    }
    [[nodiscard]] bool atEnd() const { return at_ == text_.size(); }
    [[nodiscard]] std::size_t position() const { return at_; }
    // The '\0' given at the end is neither digit nor point, so storedSeconds stops there as at any
    // other foreign byte.
    [[nodiscard]] char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    // Checks no bound: call it only after peek has shown a byte that belongs to the field.
    void skip() { ++at_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// "-M-DTh:m:" after the year: two digits each (Exact), or one or two (Stored).
bool dateAndClock(Scanner& in, bool exact, TimeText& out) {
    const std::size_t min = exact ? 2 : 1;
    return in.literal('-') && in.digits(min, 2, out.month) && in.literal('-') && in.digits(min, 2, out.day) &&
           in.literal('T') && in.digits(min, 2, out.hour) && in.literal(':') && in.digits(min, 2, out.minute) &&
           in.literal(':');
}

// The date library's seconds: 1-6 characters of digits and at most one point.
bool storedSeconds(Scanner& in, std::string_view text, TimeText& out) {
    constexpr std::size_t kMaxCharacters = 6;
    const std::size_t start = in.position();
    bool point = false;
    std::size_t fractionStart = 0;
    // The point counts toward the six: "20.1234" stops after "20.123", and storedZone then refuses
    // the '4' left over.
    while (in.position() - start < kMaxCharacters) {
        const char c = in.peek();
        if (c == '.' && !point) {
            point = true;
            fractionStart = in.position() + 1;
        } else if (isDigit(c)) {
            if (!point) out.second = out.second * 10 + static_cast<unsigned>(c - '0');
        } else {
            break;
        }
        in.skip();
    }
    if (in.position() == start) return false;
    if (point) out.fraction = text.substr(fractionStart, in.position() - fractionStart);
    return true;
}

// "Z", or a sign, 1-2 hour digits and optionally ":" with 2 minute digits.
bool storedZone(Scanner& in, TimeText& out) {
    if (in.literal('Z')) return true;
    bool negative = false;
    unsigned hours = 0;
    if (!in.sign(negative) || !in.digits(1, 2, hours)) return false;
    // The offset's digits are checked but not kept; the caller learns only that an offset is
    // there.
    out.utc = false;
    unsigned minutes = 0;
    // Without a ':' the zone is complete, so "+0230" passes on "02" and leaves "30" unread.
    return !in.literal(':') || in.digits(2, 2, minutes);
}

std::optional<TimeText> scanStored(std::string_view text) {
    Scanner in(text);
    TimeText out;
    bool negative = false;
    const bool signedYear = in.sign(negative);
    unsigned year = 0;
    if (!in.digits(1, 4, year)) return std::nullopt;
    // Four digits at most, so 9999 bounds the value and neither cast nor negation can overflow.
    out.year = signedYear && negative ? -static_cast<int>(year) : static_cast<int>(year);
    if (!dateAndClock(in, false, out) || !storedSeconds(in, text, out) || !storedZone(in, out)) return std::nullopt;
    return out;
}

std::optional<TimeText> scanExact(std::string_view text) {
    constexpr std::size_t kFractionDigits = 6;
    Scanner in(text);
    TimeText out;
    unsigned year = 0;
    if (!in.digits(4, 4, year) || !dateAndClock(in, true, out) || !in.digits(2, 2, out.second) || !in.literal('.'))
        return std::nullopt;
    out.year = static_cast<int>(year);
    out.fraction = in.digitRun();
    // digitRun took every digit, so the byte after it must be the 'Z', and nothing may follow.
    if (out.fraction.size() < kFractionDigits || !in.literal('Z') || !in.atEnd()) return std::nullopt;
    return out;
}

}  // namespace

std::optional<TimeText> scanTimeText(std::string_view text, TimePattern pattern) {
    return pattern == TimePattern::Exact ? scanExact(text) : scanStored(text);
}

}  // namespace util
