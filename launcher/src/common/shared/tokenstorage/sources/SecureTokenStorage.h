#pragma once
// io::SecureTokenStorage: an object over one storage handle, forwarding to the function set.
//
//     auto storage = std::make_shared<io::SecureTokenStorage>();
//     io::STSHandle handle;
//     io::stsCreate(handle, "com.orvane.tokenstore", error);
//     storage->setHandle(std::move(handle));
//
// No locks: each call runs on the caller's thread and blocks while the keyring answers.
#include "STSError.h"
#include "STSToken.h"
#include "TokenStorageFunctions.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace io {

class SecureTokenStorage {
public:
    SecureTokenStorage() = default;
    explicit SecureTokenStorage(STSHandle handle);
    virtual ~SecureTokenStorage();
    SecureTokenStorage(const SecureTokenStorage&) = delete;
    SecureTokenStorage& operator=(const SecureTokenStorage&) = delete;

    // Takes the handle; the backend of a handle held before is destroyed.
    void setHandle(STSHandle handle);

    virtual void set(std::string_view key, const STSToken& token, STSError& error);
    // Writes without asking whether the key exists; 64 when the store refuses.
    virtual void create(std::string_view key, const STSToken& token, STSError& error);
    virtual void update(std::string_view key, const STSToken& token, STSError& error);
    virtual void remove(std::string_view key, STSError& error);
    [[nodiscard]] virtual bool exists(std::string_view key, STSError& error);
    [[nodiscard]] virtual std::optional<STSToken> get(std::string_view key, STSError& error);
    virtual void removeAllButExcluded(const std::vector<std::string>& excludedKeys, STSError& error);
    [[nodiscard]] virtual bool isAvailable(STSError& error);

private:
    STSHandle handle_;
};

}  // namespace io
