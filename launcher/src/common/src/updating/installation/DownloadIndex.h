#pragma once
// updating::DownloadIndex: a release's contents looked up by SHA-1 text, each with the source it
// is downloaded from: the first (smallest) of its sources of kind DownloadSource::kDownload.
// Texts match exactly as written (no case folding); contents with no such source, and keys that
// are not 40 characters (never a file's valid SHA-1), are left out.
//
// Contents are numbered 0..size()-1. Open addressing over keys held in the table itself, so a
// lookup reads one slot, not a map node and its key.
#include "updating/installation/DownloadSource.h"

#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace updating {

class DownloadIndex {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    explicit DownloadIndex(const std::map<std::string, std::set<DownloadSource>>& sources);

    // The number of the content whose SHA-1 text is `sha1`, or kNone.
    [[nodiscard]] std::size_t find(std::string_view sha1) const;
    [[nodiscard]] const DownloadSource& source(std::size_t content) const { return *sources_[content]; }
    [[nodiscard]] std::size_t size() const { return sources_.size(); }

private:
    static constexpr std::size_t kKeySize = 40;
    struct Slot {
        std::array<char, kKeySize> key;
        std::size_t content = kNone;  // kNone: empty
    };

    std::vector<Slot> slots_;  // a power of two in size, at most half full
    std::vector<const DownloadSource*> sources_;
};

}  // namespace updating
