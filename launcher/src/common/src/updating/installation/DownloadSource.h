#pragma once
// updating::DownloadSource: one way of fetching a file's content. The sources of one content are
// kept in a std::set ordered by operator<: smallest `size` first, then `kind`. Two sources equal
// in both are one element whatever their compression, hash or address: the first inserted stays.
#include "updating/shared/CompressionType.h"

#include <cstdint>
#include <string>

namespace updating {

struct DownloadSource {
    static constexpr std::int32_t kDownload = 2;  // fetched from `url`; the only kind there is

    std::int32_t kind = kDownload;
    CompressionType compression = CompressionType::Raw;
    std::string sha1;  // of the bytes at `url` (the compressed bytes of an Lzma source)
    std::string url;
    std::uint64_t size = 0;  // bytes at `url`

    friend bool operator<(const DownloadSource& a, const DownloadSource& b) {
        if (a.size != b.size) return a.size < b.size;
        return a.kind < b.kind;
    }
};

}  // namespace updating
