#pragma once
// SecureTokenStorageBackend: the platform credential store under the token storage, one
// implementation per platform (SecureTokenStorageLinux on Linux).
//
// Writes and removals report whether the store took them; a store that is unavailable takes
// nothing, reads as empty, and says so through log callback 3.
#include "STSLogMessage.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace io {

class SecureTokenStorageBackend {
public:
    SecureTokenStorageBackend(std::string_view name, bool available);
    // Logs "Closing Secure Storage Instance [<name>]" to log callback 1.
    virtual ~SecureTokenStorageBackend();
    SecureTokenStorageBackend(const SecureTokenStorageBackend&) = delete;
    SecureTokenStorageBackend& operator=(const SecureTokenStorageBackend&) = delete;

    // Deletes the item of the key; true when the store removed it.
    [[nodiscard]] virtual bool remove(std::string_view key) = 0;
    [[nodiscard]] virtual bool exists(std::string_view key) = 0;
    // Removes every item whose identifier (the key up to the first "|") is not one of the keys.
    virtual void removeAllButExcluded(const std::vector<std::string>& excludedKeys) = 0;
    // Stores the value under the key; true when the store took it.
    [[nodiscard]] virtual bool create(std::string_view key, std::string_view value) = 0;
    // Replaces the value stored under the key; true when the store took it.
    [[nodiscard]] virtual bool update(std::string_view key, std::string_view value) = 0;
    [[nodiscard]] virtual std::optional<std::string> read(std::string_view key) = 0;

    std::string name() const { return name_; }
    bool isAvailable() const { return available_; }

    // Callback 1 receives notices, callback 3 failures; 0, 2 and 4 receive nothing here.
    STSLogCallback logCallback0;
    STSLogCallback logCallback1;
    STSLogCallback logCallback2;
    STSLogCallback logCallback3;
    STSLogCallback logCallback4;

private:
    const std::string name_;
    const bool available_;
};

}  // namespace io
