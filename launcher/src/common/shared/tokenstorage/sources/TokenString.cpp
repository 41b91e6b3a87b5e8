/*
 * Converts tokens to and from their stored string. Writing joins marker, version, expiry and
 * value; parsing strips the first two, lifts the rest step by step to the current layout with
 * upgradeInputStep, and then reads expiry and value from fixed positions. Seconds are the common
 * unit, with -1 standing for no expiry in both directions. No state is shared, so the functions
 * can be called in any order.
 */
#include "TokenString.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace io {
namespace {

constexpr std::size_t kVersionDigits = 8;
constexpr std::size_t kExpiryDigits = 16;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Reads a hex field the way strtoull does (blanks, sign, "0x"; stops at the first non-digit).
// Empty when there is no digit or the number overflows.
std::optional<unsigned long long> readHexField(std::string_view field) {
    const std::string text(field);  // NUL-terminated copy: the field ends where the C call stops
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 16);
    if (end == text.c_str() || errno == ERANGE) return std::nullopt;
    return value;
}

// Fills from the right, one hex digit per 4 bits, and leaves leading zeros: 1 with 8 digits gives
// "00000001". Bits beyond `digits` are dropped, so the width must fit the value.
std::string hexDigits(std::uint64_t value, std::size_t digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(digits, '0');
    for (std::size_t i = digits; i > 0 && value != 0; --i, value >>= 4)
        out[i - 1] = kDigits[value & 0xf];
    return out;
}

}  // namespace

std::int64_t expirySeconds(const STSTokenData& token) {
    if (!token.expiry) return -1;
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(token.expiry->time_since_epoch()).count();
    // The fraction is lost: an expiry at 10.9 s is stored as 10, so a token read back can expire
    // up to a second earlier than the one written.
    return nanos / kNanosPerSecond;
}

bool expiryFromSeconds(std::int64_t seconds, std::optional<std::chrono::system_clock::time_point>& expiry) {
    if (seconds == -1) {
        expiry.reset();
        return true;
    }
    // The limit is 9223372036 seconds, the largest count whose product with kNanosPerSecond fits
    // in 64 bits. It must be tested before the multiplication, because signed overflow is
    // undefined.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / kNanosPerSecond;
    if (seconds > limit || seconds < -limit) return false;
    expiry = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::nanoseconds(seconds * kNanosPerSecond)));
    return true;
}

std::string serializeToken(const STSTokenData& token) {
    std::string out(kTokenMarker);
    out += hexDigits(static_cast<std::uint32_t>(STSTokenVersion::Current), kVersionDigits);
    // An expiry of 1700000000 becomes "000000006553f100", and no expiry (-1) becomes sixteen "f".
    // With the value "abc" the whole string has 36 + 8 + 16 + 3 = 63 characters.
    out += hexDigits(static_cast<std::uint64_t>(expirySeconds(token)), kExpiryDigits);
    out += token.value;
    return out;
}

std::optional<std::string> upgradeInputStep(STSTokenVersion version, std::string input) {
    switch (version) {
    case STSTokenVersion::Legacy:
        // A legacy string is all value, so this step puts the "no expiry" field in front and gives
        // it the same layout as a marked body.
        return hexDigits(std::numeric_limits<std::uint64_t>::max(), kExpiryDigits) + input;
    case STSTokenVersion::Marked:
        return input;
    }
    return std::nullopt;
}

STSToken parseStoredToken(std::string_view stored) {
    if (stored.empty()) return nullptr;

    std::uint32_t version = static_cast<std::uint32_t>(STSTokenVersion::Legacy);
    std::optional<std::string> body;
    if (stored.substr(0, kTokenMarker.size()) == kTokenMarker) {
        const std::string_view rest = stored.substr(kTokenMarker.size());
        if (rest.size() < kVersionDigits) return nullptr;
        const auto field = readHexField(rest.substr(0, kVersionDigits));
        // Compared at full width before narrowing, so a large number cannot wrap round to an
        // accepted version.
        if (!field || *field > static_cast<std::uint32_t>(STSTokenVersion::Current)) return nullptr;
        version = static_cast<std::uint32_t>(*field);
        body = std::string(rest.substr(kVersionDigits));
    } else {
        body = std::string(stored);
    }

    // Legacy "abc" enters at 0, gains sixteen "f", passes step 1 unchanged and leaves at 2. A new
    // version needs its own case in upgradeInputStep, or the chain ends empty and the token is
    // refused.
    for (; body && version <= static_cast<std::uint32_t>(STSTokenVersion::Current); ++version)
        body = upgradeInputStep(static_cast<STSTokenVersion>(version), std::move(*body));
    if (!body || body->size() < kExpiryDigits) return nullptr;

    const auto expiry = readHexField(std::string_view(*body).substr(0, kExpiryDigits));
    if (!expiry) return nullptr;
    auto token = std::make_unique<STSTokenData>();
    if (!expiryFromSeconds(static_cast<std::int64_t>(*expiry), token->expiry)) return nullptr;
    token->value = body->substr(kExpiryDigits);
    return token;
}

bool isTokenExpired(const STSTokenData& token) {
    return token.expiry && std::chrono::system_clock::now() >= *token.expiry;
}

}  // namespace io
