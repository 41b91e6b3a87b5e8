#pragma once
// SecureTokenStorageLinux: tokens as items of the desktop keyring through libsecret.
//
// Each token is one item of the schema named after the storage (attribute "tokenkey", a string)
// in the "default" collection: label and "tokenkey" are the key, the secret is the token string.
// Without libsecret the storage is unavailable; without a Secret Service, or with a locked
// default collection, every call fails at once. No call ever asks the user to unlock.
#include "../SecureTokenStorageBackend.h"
#include "LibsecretLibrary.h"

#include <optional>

namespace io {

class SecureTokenStorageLinux final : public SecureTokenStorageBackend {
public:
    explicit SecureTokenStorageLinux(std::string_view name);

    [[nodiscard]] bool remove(std::string_view key) override;
    [[nodiscard]] bool exists(std::string_view key) override;
    void removeAllButExcluded(const std::vector<std::string>& excludedKeys) override;
    [[nodiscard]] bool create(std::string_view key, std::string_view value) override;
    [[nodiscard]] bool update(std::string_view key, std::string_view value) override;
    [[nodiscard]] std::optional<std::string> read(std::string_view key) override;

private:
    class Session;

    SecureTokenStorageLinux(std::string_view name, std::optional<LibsecretFunctions> functions);

    // The functions and a reachable Secret Service; empty after logging why not.
    [[nodiscard]] std::optional<Session> open();
    // Logs "<what>: <libsecret's message>" to callback 3 and frees the error.
    void logError(const char* what, GError* error);

    std::optional<LibsecretFunctions> secret_;
};

}  // namespace io
