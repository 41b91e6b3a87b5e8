#include "updating/installation/DownloadIndex.h"

#include <cstdint>
#include <cstring>

namespace updating {

namespace {

// Mixes all 40 bytes, 8 at a time, and spreads every bit over the low ones the table uses (keys
// may differ in their last characters only).
std::uint64_t hashOf(const char* key) {
    std::uint64_t hash = 0x9E3779B97F4A7C15u;
    for (std::size_t at = 0; at < 40; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, key + at, sizeof word);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
        hash ^= hash >> 29;
    }
    hash *= 0x94D049BB133111EBu;
    return hash ^ (hash >> 32);
}

const DownloadSource* smallestDownload(const std::set<DownloadSource>& sources) {
    for (const DownloadSource& source : sources)
        if (source.kind == DownloadSource::kDownload) return &source;
    return nullptr;
}

}  // namespace

DownloadIndex::DownloadIndex(const std::map<std::string, std::set<DownloadSource>>& sources) {
    std::size_t capacity = 16;
    while (capacity < 2 * sources.size())
        capacity *= 2;
    slots_.resize(capacity);
    sources_.reserve(sources.size());
    const std::size_t mask = capacity - 1;
    for (const auto& [sha1, ofContent] : sources) {
        if (sha1.size() != kKeySize) continue;
        const DownloadSource* smallest = smallestDownload(ofContent);
        if (!smallest) continue;
        // Map keys are distinct: each goes to the first empty slot of its probe sequence.
        std::size_t at = hashOf(sha1.data()) & mask;
        while (slots_[at].content != kNone)
            at = (at + 1) & mask;
        std::memcpy(slots_[at].key.data(), sha1.data(), kKeySize);
        slots_[at].content = sources_.size();
        sources_.push_back(smallest);
    }
}

std::size_t DownloadIndex::find(std::string_view sha1) const {
    if (sha1.size() != kKeySize) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hashOf(sha1.data()) & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.content == kNone) return kNone;
        if (std::memcmp(slot.key.data(), sha1.data(), kKeySize) == 0) return slot.content;
    }
}

}  // namespace updating
