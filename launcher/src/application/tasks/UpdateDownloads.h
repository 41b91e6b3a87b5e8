#pragma once
// The network half of an update run: the release packages of the entries, merged into the wanted
// contents of the component folder, and the planned file downloads into the staging folder with
// SHA-1 checks, retries, progress and cancellation.
//
// Calling order within a run: getAllManifests -> planning -> buildDownloadOperations ->
// hasRoomToStage -> enqueue every OperationData::request in vector order -> stageDownloads (or
// waitForDownloads, which leaves LZMA bodies packed).
//
// The staging file of a download (FileDownload::stagingPath, named by the content SHA-1) holds
// the content as it will stand in the folder. An LZMA body is saved beside it as "<sha1>.lzma",
// checked against its own SHA-1, then decompressed on a thread pool while the other downloads
// go on, into the staging file only when exactly the listed size and SHA-1 came out.
//
// Every download is bounded by what its release package says: a body longer than its "size" is
// cut off at once and counts as a failed attempt (3 retries), and its SHA-1 is checked before the
// staged file replaces anything. A release package body is bounded by kMaxReleasePackageBytes.
// A queue shut down from another thread completes every request (status Aborted), which ends
// waitForDownloads with DownloadFailed.
//
// Threads: every handler link and the progress functions (hence UpdateCallbacks::progress) run on
// the queue's single worker thread and update the stage's AbsoluteProgressInfo and the
// OperationData totals without a lock; the run's thread only enqueues, sets cancel flags and
// waits. The vector of operations must therefore not change once its requests are enqueued.
#include "filesystem/path.h"
#include "updating/installation/ReleaseContents.h"
#include "updating/installation/UpdateSolution.h"
#include "updating/shared/AbsoluteProgressInfo.h"
#include "updating/shared/UpdateCallbacks.h"
#include "updating/shared/UpdateEntry.h"
#include "updating/shared/UpdateResult.h"

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::net {
class ChainedNetHandler;
class NetQueue;
class NetRequest;
}  // namespace orvane::net

// One started download; its index in the run's vector is the progress id of its request.
struct OperationData {
    std::shared_ptr<orvane::net::NetRequest> request;
    std::int64_t downloaded = 0;  // bytes reported so far (never below 0)
    std::int64_t total = 0;       // the download's size, then the totals the transfer reports
    // The request's completion; taken from the request when empty (its future can be taken once).
    std::shared_future<void> completion;
    updating::FileDownload download;  // what the request fetches
};

// The most a release package body may hold; a longer one fails its download.
inline constexpr std::uint64_t kMaxReleasePackageBytes = std::uint64_t{64} << 20;

using DownloadProgress = std::function<void(int id, long received, long expected)>;

// The merged wanted contents; `valid` is false unless the package of every entry was fetched and
// merged (one that fails is logged and makes the whole result invalid) or when the user asked to
// stop.
[[nodiscard]] updating::ReleaseContents getAllManifests(const std::shared_ptr<orvane::net::NetQueue>& queue,
                                                        AbsoluteProgressInfo& progress,
                                                        const std::vector<UpdateEntry>& entries,
                                                        const updating::UpdateCallbacks& callbacks);

[[nodiscard]] std::optional<updating::ReleaseContents>
downloadAndParseReleaseManifest(const std::shared_ptr<orvane::net::NetQueue>& queue, const UpdateEntry& entry,
                                const DownloadProgress& progress);

// The manifest bytes, checked against UpdateEntry::manifestSha1; absent on failure.
[[nodiscard]] std::optional<std::vector<std::uint8_t>>
downloadToBuffer(const std::shared_ptr<orvane::net::NetQueue>& queue, const UpdateEntry& entry,
                 const DownloadProgress& progress);

[[nodiscard]] std::optional<updating::ReleaseContents>
parseReleaseManifest(const std::vector<std::uint8_t>& bytes,
                     const std::function<std::string(const std::string&)>& urlTransform);

// One request per download not already staged; false when a download cannot be set up.
[[nodiscard]] bool buildDownloadOperations(const updating::UpdateSolution& solution,
                                           std::vector<OperationData>& operations, AbsoluteProgressInfo& progress);

// True when the staged file is a regular file holding the content (SHA-1 FileDownload::sha1).
[[nodiscard]] bool isStagedFileCurrent(const updating::FileDownload& download, std::error_code& ec);

// Where the packed body of an LZMA download is saved: the staging file's name + ".lzma".
[[nodiscard]] orvane::filesystem::path packedStagingPath(const updating::FileDownload& download);

// The bytes the operations will stage: each body, and the unpacked content of an LZMA one.
[[nodiscard]] std::uint64_t bytesToStage(const std::vector<OperationData>& operations);

// False, with an Error record, when the staging folder's file system has less room than
// bytesToStage (statvfs: the space available to this user).
[[nodiscard]] bool hasRoomToStage(const std::vector<OperationData>& operations,
                                  const orvane::filesystem::path& staging);

// Not yet enqueued; empty when the download is refused: an Unknown compression, or SHA-1 texts
// that are not 40 hex digits, or a staging path not named by the content SHA-1.
[[nodiscard]] std::shared_ptr<orvane::net::NetRequest>
makeDownloadRequest(const updating::FileDownload& download, int id, const DownloadProgress& progress, bool decompress);

[[nodiscard]] std::shared_ptr<orvane::net::ChainedNetHandler>
makeDownloadHandler(int id, const DownloadProgress& progress, const updating::FileDownload& download, bool decompress);

// Success, Aborted or DownloadFailed. Returns only when every request it waited for, or
// cancelled, has completed.
[[nodiscard]] UpdateResult waitForDownloads(std::vector<OperationData>& operations,
                                            const std::function<bool()>& shouldAbort);

// As waitForDownloads, and every LZMA body that arrived is decompressed into its staging file on
// up to kDecompressThreads threads; a body that does not decompress to exactly the listed content
// fails the run (DownloadFailed). Returns once every decompression has ended.
inline constexpr int kDecompressThreads = 6;
[[nodiscard]] UpdateResult stageDownloads(std::vector<OperationData>& operations,
                                          const std::function<bool()>& shouldAbort);

// Sets every request's cancel flag, then waits for every completion, in order.
void cancelDownloads(std::vector<OperationData>& operations);
