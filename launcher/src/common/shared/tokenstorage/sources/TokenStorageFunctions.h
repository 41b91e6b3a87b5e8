#pragma once
// The token storage's function set. Every function writes its outcome to `error` and never
// throws; a failing function returns a neutral result (null handle, -1, empty string, false).
//
// Calling order: stsCreate first, every other storage function on the handle it made, stsDestroy
// last. Tokens handed to stsSet and stsUpdate stay owned by the caller.
#include "STSError.h"
#include "STSToken.h"
#include "SecureTokenStorageBackend.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace io {

// Null means no storage. Made by stsCreate, freed by stsDestroy.
using STSHandle = std::unique_ptr<SecureTokenStorageBackend>;

using STSLogFunction = void (*)(const char* file, std::size_t line, const char* message);

// A token with the value; no expiry when `expirySeconds` is -1. 13 when the clock cannot hold it.
void stsTokenCreate(STSToken& token, std::int64_t expirySeconds, std::string_view value, STSError& error);
void stsTokenFree(STSToken& token, STSError& error);
// Whole seconds since the epoch; -1 with 6 (null) or 15 (no expiry).
[[nodiscard]] std::int64_t stsTokenGetExpiry(const STSToken& token, STSError& error);
[[nodiscard]] std::string stsTokenGetValue(const STSToken& token, STSError& error);

// A storage over the platform's credential store; it is made also when the store cannot be
// used (stsIsAvailable then gives 0). Its log callbacks 1 to 4 write to the program's log.
void stsCreate(STSHandle& handle, std::string_view name, STSError& error);
void stsDestroy(STSHandle& handle, STSError& error);
[[nodiscard]] std::string stsGetName(const STSHandle& handle, STSError& error);

// Writes the token (update when the key exists, create otherwise); 64 when the store refuses.
void stsSet(const STSHandle& handle, std::string_view key, const STSToken& token, STSError& error);
// Writes the token without asking whether the key exists; 64 when the store refuses.
void stsCreateItem(const STSHandle& handle, std::string_view key, const STSToken& token, STSError& error);
// Replaces the token of an existing key; 2 when there is none, 64 when the store refuses.
void stsUpdate(const STSHandle& handle, std::string_view key, const STSToken& token, STSError& error);
// 2 when the key has no token, 64 when the store refuses.
void stsRemove(const STSHandle& handle, std::string_view key, STSError& error);
[[nodiscard]] bool stsExists(const STSHandle& handle, std::string_view key, STSError& error);
// The stored token: null with 2, 16 (expired; the item stays), 32 or 48 (unreadable; it stays).
// The value read is registered with the log sanitizer.
[[nodiscard]] STSToken stsGet(const STSHandle& handle, std::string_view key, STSError& error);
[[nodiscard]] int stsIsAvailable(const STSHandle& handle, STSError& error);
void stsRemoveAllButExcluded(const STSHandle& handle, const std::string* excludedKeys, std::size_t count,
                             STSError& error);

void stsSetLogCallback1(const STSHandle& handle, STSLogFunction function, STSError& error);
void stsSetLogCallback2(const STSHandle& handle, STSLogFunction function, STSError& error);
void stsSetLogCallback3(const STSHandle& handle, STSLogFunction function, STSError& error);
void stsSetLogCallback4(const STSHandle& handle, STSLogFunction function, STSError& error);

}  // namespace io
