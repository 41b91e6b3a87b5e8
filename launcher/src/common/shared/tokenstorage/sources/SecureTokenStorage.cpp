/*
 * Wraps one storage handle and forwards each operation to the matching sts function, passing the
 * caller's error through for the outcome. The object owns the handle and destroys it when replaced
 * or at the end.
 */
#include "SecureTokenStorage.h"

#include <utility>

namespace io {

SecureTokenStorage::SecureTokenStorage(STSHandle handle) : handle_(std::move(handle)) {}

SecureTokenStorage::~SecureTokenStorage() {
    // A destructor has no caller to tell, so this outcome is dropped.
    STSError error = STSError::Ok;
    stsDestroy(handle_, error);
}

void SecureTokenStorage::setHandle(STSHandle handle) {
    STSError error = STSError::Ok;
    // The old storage is destroyed before the new handle moves in.
    stsDestroy(handle_, error);
    handle_ = std::move(handle);
}

void SecureTokenStorage::set(std::string_view key, const STSToken& token, STSError& error) {
    stsSet(handle_, key, token, error);
}

void SecureTokenStorage::create(std::string_view key, const STSToken& token, STSError& error) {
    stsCreateItem(handle_, key, token, error);
}

void SecureTokenStorage::update(std::string_view key, const STSToken& token, STSError& error) {
    stsUpdate(handle_, key, token, error);
}

void SecureTokenStorage::remove(std::string_view key, STSError& error) {
    stsRemove(handle_, key, error);
}

bool SecureTokenStorage::exists(std::string_view key, STSError& error) {
    return stsExists(handle_, key, error);
}

std::optional<STSToken> SecureTokenStorage::get(std::string_view key, STSError& error) {
    STSToken token = stsGet(handle_, key, error);
    // A null token becomes an empty optional, so a returned optional with a value holds a real
    // token.
    if (!token) return std::nullopt;
    return token;
}

void SecureTokenStorage::removeAllButExcluded(const std::vector<std::string>& excludedKeys, STSError& error) {
    stsRemoveAllButExcluded(handle_, excludedKeys.data(), excludedKeys.size(), error);
}

bool SecureTokenStorage::isAvailable(STSError& error) {
    // Only a positive result counts as available; zero and negative give false.
    return stsIsAvailable(handle_, error) > 0;
}

}  // namespace io
