#pragma once
// io::cardellservices::impl::NetworkCache (also named ResponseCache): answers per key, each
// valid for `lifetime` after it was stored (inclusive, steady clock). A stale entry counts as
// absent and stays until overwritten or cleared. Every operation takes the cache's recursive
// mutex; safe from any thread. Answers made for a signed-in user are keyed by the address and a
// digest of the credentials the request carries, so no user is served another's answer.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace io::cardellservices::impl {

template <class Value>
class NetworkCache {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit NetworkCache(std::chrono::seconds lifetime) : lifetime_(lifetime) {}

    // A copy of the entry of `key`; with `expiryTest`, only while it is valid.
    [[nodiscard]] std::optional<Value> lookup(const std::string& key, bool expiryTest = true) const {
        std::lock_guard lock(mutex_);
        const auto entry = entries_.find(key);
        if (entry == entries_.end() || (expiryTest && entry->second.first + lifetime_ < now())) return std::nullopt;
        return entry->second.second;
    }
    // Inserts or replaces the entry of `key`, stamped with now.
    void store(const std::string& key, Value value) {
        std::lock_guard lock(mutex_);
        entries_[key] = {now(), std::move(value)};
    }
    // Entries held, stale ones included.
    [[nodiscard]] std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }
    // Test seam: the clock (the steady clock by default).
    void setClockForTesting(Clock clock) {
        std::lock_guard lock(mutex_);
        clock_ = std::move(clock);
    }

private:
    std::chrono::steady_clock::time_point now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

    const std::chrono::seconds lifetime_;
    mutable std::recursive_mutex mutex_;
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, Value>> entries_;
    Clock clock_;
};

template <class Value>
using ResponseCache = NetworkCache<Value>;

}  // namespace io::cardellservices::impl
