#pragma once
// MemoryBackend: a credential store in memory for the token storage tests; it can be told to
// refuse writes and removals, and counts its calls.
#include "SecureTokenStorageBackend.h"

#include <map>
#include <string>

namespace tokentest {

class MemoryBackend final : public io::SecureTokenStorageBackend {
public:
    explicit MemoryBackend(std::map<std::string, std::string>& items, bool available = true)
        : SecureTokenStorageBackend("com.orvane.tokenstore", available), items_(items) {}

    bool refuse = false;  // writes and removals fail, the items stay as they are
    int writes = 0;

    bool remove(std::string_view key) override { return !refuse && items_.erase(std::string(key)) > 0; }
    bool exists(std::string_view key) override { return items_.count(std::string(key)) > 0; }
    void removeAllButExcluded(const std::vector<std::string>& excludedKeys) override {
        for (auto it = items_.begin(); it != items_.end();) {
            const std::string identifier = it->first.substr(0, it->first.find('|'));
            bool keep = false;
            for (const auto& key : excludedKeys)
                keep = keep || key == identifier;
            it = keep ? std::next(it) : items_.erase(it);
        }
    }
    bool create(std::string_view key, std::string_view value) override { return write(key, value); }
    bool update(std::string_view key, std::string_view value) override { return write(key, value); }
    std::optional<std::string> read(std::string_view key) override {
        const auto it = items_.find(std::string(key));
        if (it == items_.end()) return std::nullopt;
        return it->second;
    }

private:
    bool write(std::string_view key, std::string_view value) {
        ++writes;
        if (refuse) return false;
        items_[std::string(key)] = std::string(value);
        return true;
    }
    std::map<std::string, std::string>& items_;
};

}  // namespace tokentest
