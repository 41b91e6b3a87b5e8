#pragma once
// io::STSError: the outcome code that every function of the token storage writes.
#include <cstdint>

namespace io {

enum class STSError : std::int64_t {
    Ok = 0,
    NotFound = 2,          // no token is stored under the key
    NullHandle = 6,        // the storage or token handle is null
    InvalidArgument = 13,  // empty name or key, null or empty token, null function or key list
    NoExpiry = 15,         // the token has no expiry
    Expired = 16,          // the stored token's expiry has passed
    ReadFailed = 32,       // the key exists but nothing could be read
    Unreadable = 48,       // the stored string is not a token string
    StoreFailed = 64,      // the credential store refused or could not run a write or removal
};

// The code as the number that log lines print.
constexpr std::int64_t toNumber(STSError error) {
    return static_cast<std::int64_t>(error);
}

}  // namespace io
