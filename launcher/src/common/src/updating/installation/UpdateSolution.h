#pragma once
// updating::UpdateSolution: what the planner hands to the update run, the downloads into the
// staging folder and the operations in the order they are applied.
#include "filesystem/path.h"
#include "updating/installation/DownloadSource.h"
#include "updating/installation/UpdateOperation.h"
#include "updating/shared/CompressionType.h"

#include <cstdint>
#include <string>
#include <vector>

namespace updating {

// One download into the staging folder, stored there still encoded as `compression` says.
struct FileDownload {
    FileDownload() = default;  // empty, to be assigned
    FileDownload(std::string contentSha1, const DownloadSource& source, orvane::filesystem::path staging)
        : compression(source.compression), sha1(std::move(contentSha1)), downloadSha1(source.sha1), url(source.url),
          size(source.size), stagingPath(std::move(staging)) {}

    CompressionType compression = CompressionType::Raw;
    std::string sha1;          // of the content after any decompression; names the staging file
    std::string downloadSha1;  // of the bytes at `url`
    std::string url;
    std::uint64_t size = 0;         // bytes at `url`
    std::uint64_t contentSize = 0;  // bytes of the content after any decompression
    orvane::filesystem::path stagingPath;
};

struct UpdateSolution {
    bool valid = true;  // false when the planner refused its input; both lists are then empty
    std::vector<UpdateOperation> operations;
    std::vector<FileDownload> downloads;  // one per distinct content the operations read
};

}  // namespace updating
