/*
 * Checks arguments, turns tokens into stored strings and back, and maps the backend's answers to
 * error codes. A write passes checkWrite, serializeToken and the backend, and `written` makes the
 * result; a read goes from the backend through parseStoredToken to the expiry check. Nothing is
 * kept here between calls: all state lives in the handle and the token that the caller passes.
 * Every storage call except stsCreate answers a null handle with NullHandle before it touches the
 * backend.
 */
#include "TokenStorageFunctions.h"

#include "FrontEndLog.h"
#include "PlatformBackend.h"
#include "TokenString.h"
#include "utils/logging/StringSanitizer.h"

#include <vector>

namespace io {
namespace {

// The checks shared by stsSet and stsUpdate; true when the write may go on.
bool checkWrite(const STSHandle& handle, std::string_view key, const STSToken& token, STSError& error) {
    if (!handle) {
        error = STSError::NullHandle;
        return false;
    }
    // The null test must come before `token->value` is read. stsTokenCreate accepts an empty
    // value, so such a token is refused only here, when it is about to be written.
    if (key.empty() || !token || token->value.empty()) {
        error = STSError::InvalidArgument;
        return false;
    }
    return true;
}

// The checks shared by the key operations; true when the call may go on.
bool checkKey(const STSHandle& handle, std::string_view key, STSError& error) {
    if (!handle) {
        error = STSError::NullHandle;
        return false;
    }
    if (key.empty()) {
        error = STSError::InvalidArgument;
        return false;
    }
    return true;
}

// `slot` is a pointer to member, so the public setters share these checks and differ only in the
// field they assign. A null function leaves the slot as it was, which means a callback cannot be
// cleared this way.
void setLogCallback(const STSHandle& handle, STSLogFunction function, STSLogCallback SecureTokenStorageBackend::*slot,
                    STSError& error) {
    if (!handle) {
        error = STSError::NullHandle;
        return;
    }
    if (function == nullptr) {
        error = STSError::InvalidArgument;
        return;
    }
    (*handle).*slot = function;
    error = STSError::Ok;
}

STSError written(bool stored) {
    return stored ? STSError::Ok : STSError::StoreFailed;
}

}  // namespace

void stsTokenCreate(STSToken& token, std::int64_t expirySeconds, std::string_view value, STSError& error) {
    auto made = std::make_unique<STSTokenData>();
    // A refused expiry also frees the token passed in, so the caller never goes on with an old
    // one. For example, 9223372037 seconds does not fit in 64-bit nanoseconds and gives
    // InvalidArgument.
    if (!expiryFromSeconds(expirySeconds, made->expiry)) {
        token.reset();
        error = STSError::InvalidArgument;
        return;
    }
    // The value is copied before the old token is released on the next line, so `value` may be a
    // view into that old token.
    made->value = std::string(value);
    token = std::move(made);
    error = STSError::Ok;
}

void stsTokenFree(STSToken& token, STSError& error) {
    token.reset();
    error = STSError::Ok;
}

std::int64_t stsTokenGetExpiry(const STSToken& token, STSError& error) {
    if (!token) {
        error = STSError::NullHandle;
        return -1;
    }
    if (!token->expiry) {
        error = STSError::NoExpiry;
        return -1;
    }
    error = STSError::Ok;
    return expirySeconds(*token);
}

std::string stsTokenGetValue(const STSToken& token, STSError& error) {
    if (!token) {
        error = STSError::NullHandle;
        return {};
    }
    error = STSError::Ok;
    return token->value;
}

void stsCreate(STSHandle& handle, std::string_view name, STSError& error) {
    if (name.empty()) {
        handle.reset();
        error = STSError::InvalidArgument;
        return;
    }
    // The assignment destroys a backend held before. The log callbacks are connected only after
    // construction, so nothing the constructor did could have reached the log.
    handle = makePlatformBackend(name);
    logToFrontEnd(*handle);
    error = STSError::Ok;
}

void stsDestroy(STSHandle& handle, STSError& error) {
    if (!handle) {
        error = STSError::NullHandle;
        return;
    }
    // Ownership moves to a local, so the caller's handle is already null when the backend's
    // destructor runs at the end of the function and logs its closing notice.
    const STSHandle backend = std::move(handle);
    handle.reset();
    error = STSError::Ok;
}

std::string stsGetName(const STSHandle& handle, STSError& error) {
    if (!handle) {
        error = STSError::NullHandle;
        return {};
    }
    error = STSError::Ok;
    return handle->name();
}

void stsSet(const STSHandle& handle, std::string_view key, const STSToken& token, STSError& error) {
    if (!checkWrite(handle, key, token, error)) return;
    const std::string stored = serializeToken(*token);
    // The lookup and the write are two separate backend calls. On Linux a keyring that cannot be
    // reached makes `exists` false, so `create` is tried, fails as well, and the result is
    // StoreFailed.
    error = written(handle->exists(key) ? handle->update(key, stored) : handle->create(key, stored));
}

void stsCreateItem(const STSHandle& handle, std::string_view key, const STSToken& token, STSError& error) {
    if (!checkWrite(handle, key, token, error)) return;
    error = written(handle->create(key, serializeToken(*token)));
}

void stsUpdate(const STSHandle& handle, std::string_view key, const STSToken& token, STSError& error) {
    if (!checkWrite(handle, key, token, error)) return;
    // NotFound also covers a store that could not be asked, since the Linux backend answers false
    // in that case; the cause is then in log callback 3.
    if (!handle->exists(key)) {
        error = STSError::NotFound;
        return;
    }
    error = written(handle->update(key, serializeToken(*token)));
}

void stsRemove(const STSHandle& handle, std::string_view key, STSError& error) {
    if (!checkKey(handle, key, error)) return;
    if (!handle->exists(key)) {
        error = STSError::NotFound;
        return;
    }
    error = written(handle->remove(key));
}

bool stsExists(const STSHandle& handle, std::string_view key, STSError& error) {
    if (!checkKey(handle, key, error)) return false;
    error = STSError::Ok;
    return handle->exists(key);
}

STSToken stsGet(const STSHandle& handle, std::string_view key, STSError& error) {
    if (!checkKey(handle, key, error)) return nullptr;
    if (!handle->exists(key)) {
        error = STSError::NotFound;
        return nullptr;
    }
    const std::optional<std::string> stored = handle->read(key);
    // The item was found but gave no text, as happens when it is locked: the lookup sees locked
    // items, while the read never unlocks them.
    if (!stored || stored->empty()) {
        error = STSError::ReadFailed;
        return nullptr;
    }
    STSToken token = parseStoredToken(*stored);
    if (!token) {
        error = STSError::Unreadable;
        return nullptr;
    }
    // Registered before the expiry check, so that an expired value is known to the sanitizer too.
    // The sanitizer is held weakly, and the step is skipped once it is gone.
    if (auto sanitizer = util::StringSanitizer::getInstance().lock()) sanitizer->add(token->value);
    if (isTokenExpired(*token)) {
        error = STSError::Expired;
        return nullptr;
    }
    error = STSError::Ok;
    return token;
}

int stsIsAvailable(const STSHandle& handle, STSError& error) {
    if (!handle) {
        error = STSError::NullHandle;
        return 0;
    }
    error = STSError::Ok;
    return handle->isAvailable() ? 1 : 0;
}

void stsRemoveAllButExcluded(const STSHandle& handle, const std::string* excludedKeys, std::size_t count,
                             STSError& error) {
    if (!handle) {
        error = STSError::NullHandle;
        return;
    }
    if (excludedKeys == nullptr && count > 0) {
        error = STSError::InvalidArgument;
        return;
    }
    // A null pointer gets here only with a count of 0, which makes an empty range. The Linux
    // backend answers an empty list by removing nothing.
    const std::vector<std::string> keys(excludedKeys, excludedKeys + count);
    handle->removeAllButExcluded(keys);
    error = STSError::Ok;
}

void stsSetLogCallback1(const STSHandle& handle, STSLogFunction function, STSError& error) {
    setLogCallback(handle, function, &SecureTokenStorageBackend::logCallback1, error);
}
void stsSetLogCallback2(const STSHandle& handle, STSLogFunction function, STSError& error) {
    setLogCallback(handle, function, &SecureTokenStorageBackend::logCallback2, error);
}
void stsSetLogCallback3(const STSHandle& handle, STSLogFunction function, STSError& error) {
    setLogCallback(handle, function, &SecureTokenStorageBackend::logCallback3, error);
}
void stsSetLogCallback4(const STSHandle& handle, STSLogFunction function, STSError& error) {
    setLogCallback(handle, function, &SecureTokenStorageBackend::logCallback4, error);
}

}  // namespace io
