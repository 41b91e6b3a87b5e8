/*
 * Fetches the release manifests of an update, turns the planned file downloads into network
 * requests and brings the bodies, checked by SHA-1, into the staging folder. The manifest
 * functions block on one request at a time and merge the parsed results. buildDownloadOperations
 * then makes one operation for each file not yet staged, but does not enqueue the requests: that
 * must happen before waitForDownloads, stageDownloads or cancelDownloads, which block on their
 * completion. A request reports progress under its index in the operations vector, and the
 * callback holds references to that vector and to the progress object, so both must stay alive and
 * in place until the requests have ended.
 */
#include "application/tasks/UpdateDownloads.h"

#include "filesystem/base_filesystem.h"
#include "filesystem/directory_tree.h"
#include "net/ChainedNetHandler.h"
#include "net/HttpsAddress.h"
#include "net/NetQueue.h"
#include "net/NetRequest.h"
#include "updating/checking/ManifestDownload.h"
#include "updating/installation/ReleaseContentsReading.h"
#include "updating/shared/PackageSafety.h"
#include "utils/logging/LogMessage.h"
#include "utils/logging/PathSanitizer.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"
#include "utils/lzma/LzmaFile.h"
#include "utils/sha1/SHA1.h"
#include "utils/threadpool/Executer.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <utility>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "UpdateDownloads"

namespace {

using orvane::net::ChainedNetHandler;
using orvane::net::NetRequest;
using updating::CompressionType;

constexpr int kRetries = 3;

// The staged file of a download must be named by its content SHA-1 and both hashes must be
// SHA-1 texts: anything else would name a file outside the staging folder or never match.
bool isWellFormed(const updating::FileDownload& download) {
    return updating::remote::isSha1Text(download.sha1) && updating::remote::isSha1Text(download.downloadSha1) &&
           !download.stagingPath.components.empty() && download.stagingPath.components.back() == download.sha1;
}

// A promise hands out its future once, so the shared future is kept in the operation and can be
// waited on repeatedly. buildDownloadOperations fills it in; an operation built in another way
// gets it here on the first wait.
void waitForCompletion(OperationData& operation) {
    if (!operation.completion.valid()) operation.completion = operation.request->completion.get_future().share();
    operation.completion.wait();
}

// Flags all the remaining requests before waiting for the first, so that they wind down together
// instead of one after another.
void cancelFrom(std::vector<OperationData>& operations, std::size_t first) {
    // Sequentially consistent stores: each is a full barrier of its own, no fence needed.
    for (std::size_t i = first; i < operations.size(); ++i)
        operations[i].request->abortRequested.store(1, std::memory_order_seq_cst);
    // Returning earlier would let the caller destroy operations that a running request's progress
    // callback still refers to.
    for (std::size_t i = first; i < operations.size(); ++i)
        waitForCompletion(operations[i]);
}

}  // namespace

// Blocks the calling thread until the request has ended, so it must not run on the thread that
// serves the queue. A null queue, a refused address and a failed request all give nullopt.
std::optional<std::vector<std::uint8_t>> downloadToBuffer(const std::shared_ptr<orvane::net::NetQueue>& queue,
                                                          const UpdateEntry& entry, const DownloadProgress& progress) {
    if (!queue) {
        SENTRY_LOG(Error, Update) << "Invalid NetQueue. Aborting download...";
        return std::nullopt;
    }
    SENTRY_LOG(Info, Update) << "Downloading " << entry.manifestUrl;
    // The query is added before the address check, so the check sees the exact string that is
    // requested. The log lines print manifestUrl without the query.
    const std::string address = UpdateTools::appendAccessQuery(entry, entry.manifestUrl);
    if (!orvane::net::isAcceptedHttpsAddress(address)) {
        SENTRY_LOG(Error, Update) << "Refusing a release package address that is not an accepted https address: "
                                  << entry.manifestUrl;
        return std::nullopt;
    }

    auto request = std::make_shared<NetRequest>(NetRequest::GET, address, "");
    std::vector<unsigned char> bytes;
    auto handler = std::make_shared<ChainedNetHandler>();
    handler->WithSizeLimit(kMaxReleasePackageBytes)
        .WithShaChecking(entry.manifestSha1)
        .WithRetry(kRetries, {})
        .WithBufferWriting(bytes)
        .WithProgress(0, progress);
    request->setHandler(handler);
    auto done = request->completion.get_future();
    queue->enqueue(request);
    // The handler fills the local buffer, so this function may not return before the request has
    // ended.
    done.wait();

    if (request->response.status != NetRequest::Success) {
        SENTRY_LOG(Error, Update) << "Could not get manifest from backend.";
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::optional<updating::ReleaseContents>
parseReleaseManifest(const std::vector<std::uint8_t>& bytes,
                     const std::function<std::string(const std::string&)>& urlTransform) {
    const std::string text(bytes.begin(), bytes.end());
    updating::ReleaseContents contents = updating::fromReleasePackageText(text, urlTransform);
    if (!contents.valid) {
        SENTRY_LOG(Error, Update) << "Failed to parse manifest from backend.";
        return std::nullopt;
    }
    return contents;
}

std::optional<updating::ReleaseContents>
downloadAndParseReleaseManifest(const std::shared_ptr<orvane::net::NetQueue>& queue, const UpdateEntry& entry,
                                const DownloadProgress& progress) {
    const auto bytes = downloadToBuffer(queue, entry, progress);
    if (!bytes) return std::nullopt;
    return parseReleaseManifest(
        *bytes, [&entry](const std::string& url) { return UpdateTools::appendAccessQuery(entry, url); });
}

// Takes the entries in order and asks for an abort before each one, not while one is downloading.
// A failed entry does not stop the loop: if the second of three fails, the third is still fetched
// and merged, but the result is marked invalid. An empty list is invalid too.
updating::ReleaseContents getAllManifests(const std::shared_ptr<orvane::net::NetQueue>& queue,
                                          AbsoluteProgressInfo& progress, const std::vector<UpdateEntry>& entries,
                                          const updating::UpdateCallbacks& callbacks) {
    updating::ReleaseContents contents;
    // This function itself only ever clears the flag; a valid result gets it from mergeContents.
    contents.valid = false;
    // Every entry must arrive: a plan against only some of the packages would remove or keep
    // the wrong files, and the version files would claim releases that were never installed.
    bool everyEntry = !entries.empty();
    for (const UpdateEntry& entry : entries) {
        if (callbacks.shouldAbort && callbacks.shouldAbort()) {
            LOGGING_LOG(Warning) << "User request to abort during manifest retrieval";
            contents.valid = false;
            return contents;
        }
        if (callbacks.status) callbacks.status("Downloading manifest...");
        // The figures are overwritten, not summed, so the progress starts again with each
        // manifest. Negative values become 0: 500 received of -1 expected is shown as 500 of 0.
        const auto bytes = downloadToBuffer(queue, entry, [&progress](int, long received, long expected) {
            progress.current = std::max(0L, received);
            progress.total = std::max(0L, expected);
            progress.publish();
        });
        std::optional<updating::ReleaseContents> parsed;
        if (bytes)
            parsed = parseReleaseManifest(
                *bytes, [&entry](const std::string& url) { return UpdateTools::appendAccessQuery(entry, url); });
        if (!parsed || !updating::mergeContents(contents, *parsed)) everyEntry = false;
    }
    if (!everyEntry) contents.valid = false;
    return contents;
}

// Compares with the hash of the unpacked content, because that is what the staging name stands
// for, even when the download itself is packed. A true result lets a repeated run skip the file;
// an error also returns false, with ec telling the caller why.
bool isStagedFileCurrent(const updating::FileDownload& download, std::error_code& ec) {
    auto& fs = orvane::filesystem::get_filesystem();
    // Only a regular file counts; a link or anything else there is fetched anew (and replaced).
    const orvane::filesystem::file_status status = fs.symlink_status(download.stagingPath, ec);
    if (ec || status.type != orvane::filesystem::file_type::regular) return false;
    const auto actual = util::sha1OfFile(download.stagingPath, ec);
    return actual && *actual == download.sha1;
}

// Names the packed body next to its staging file, so "staging/abc" gives "staging/abc.lzma".
// makeDownloadHandler writes to this path and unpack reads from it, so both must go through here.
// A packed body thus never sits under the name that isStagedFileCurrent looks at.
orvane::filesystem::path packedStagingPath(const updating::FileDownload& download) {
    orvane::filesystem::path packed = download.stagingPath;
    if (!packed.components.empty()) packed.components.back() += ".lzma";
    return packed;
}

// An Lzma file counts twice, since its packed and unpacked forms lie on the disk together until
// unpack removes the first. A Raw file of 100 bytes and an Lzma file of 40 that unpacks to 120
// need 100 + 40 + 120 = 260. Files already staged have no operation and add nothing.
std::uint64_t bytesToStage(const std::vector<OperationData>& operations) {
    std::uint64_t bytes = 0;
    for (const OperationData& operation : operations) {
        bytes += operation.download.size;
        if (operation.download.compression == CompressionType::Lzma) bytes += operation.download.contentSize;
    }
    return bytes;
}

// Refuses only when the free space is known and too small; exactly the needed amount is enough.
// With nothing to stage, the file system is not asked.
bool hasRoomToStage(const std::vector<OperationData>& operations, const orvane::filesystem::path& staging) {
    const std::uint64_t needed = bytesToStage(operations);
    if (needed == 0) return true;
    std::error_code ec;
    const orvane::filesystem::space_info space = orvane::filesystem::get_filesystem().space(staging, ec);
    if (!space.valid) {
        SENTRY_LOG(Warning, Update) << "The free space of " << staging << " is unknown (" << ec.message()
                                    << "); downloading anyway.";
        return true;
    }
    if (space.available >= needed) return true;
    SENTRY_LOG(Error, Update) << "Not enough free space to stage the update in " << staging << ": " << needed
                              << " bytes needed, " << space.available << " available.";
    return false;
}

std::shared_ptr<ChainedNetHandler> makeDownloadHandler(int id, const DownloadProgress& progress,
                                                       const updating::FileDownload& download, bool decompress) {
    auto handler = std::make_shared<ChainedNetHandler>();
    // The body never grows past what the release package announced.
    handler->WithSizeLimit(download.size);
    // True when the body is to be saved as it arrives, under the ".lzma" name, leaving the
    // unpacking and the check of the content hash to unpack.
    const bool packed = download.compression == CompressionType::Lzma && !decompress;
    if (download.compression == CompressionType::Lzma) {
        handler->WithShaChecking(download.downloadSha1);
        // The order of the chain matters: the check added before decompression sees the packed
        // bytes and compares downloadSha1, the one added after it sees the content and compares
        // sha1.
        if (decompress) handler->WithDecompressing().WithShaChecking(download.sha1);
    } else {
        handler->WithShaChecking(download.sha1);
    }
    // The apply stage flushes the file system once before it changes the folder, so the
    // downloads need not each wait for the disk.
    handler->WithRetry(kRetries, {})
        .WithFileSaving(packed ? packedStagingPath(download) : download.stagingPath,
                        orvane::filesystem::atomic_save_file::flush::deferred)
        .WithProgress(id, progress);
    return handler;
}

// Returns null for a download it refuses, and otherwise a request that is ready but not enqueued.
// The id comes back with each progress call. A Raw download also needs a well-formed downloadSha1,
// although its handler checks only sha1.
std::shared_ptr<NetRequest> makeDownloadRequest(const updating::FileDownload& download, int id,
                                                const DownloadProgress& progress, bool decompress) {
    if (download.compression != CompressionType::Raw && download.compression != CompressionType::Lzma) {
        SENTRY_REPORT(Warning) << "Unsupported compression type: " << updating::toString(download.compression) << " "
                               << "while trying to download "
                               << util::PathSanitizer::getInstance().sanitize(download.stagingPath);
        return {};
    }
    if (!isWellFormed(download)) {
        SENTRY_LOG(Error, Update) << "Refusing a download whose SHA-1 or staging name is malformed: " << download.url;
        return {};
    }
    if (!orvane::net::isAcceptedHttpsAddress(download.url)) {
        SENTRY_LOG(Error, Update) << "Refusing a download address that is not an accepted https address: "
                                  << download.url;
        return {};
    }
    auto request = std::make_shared<NetRequest>(NetRequest::GET, download.url, "");
    request->setHandler(makeDownloadHandler(id, progress, download, decompress));
    return request;
}

// Appends to operations and adds the planned sizes to the progress. On false, the operations made
// before the refused download stay in the vector, with requests that were never enqueued.
bool buildDownloadOperations(const updating::UpdateSolution& solution, std::vector<OperationData>& operations,
                             AbsoluteProgressInfo& progress) {
    // One progress function for the run, on the queue's worker thread only.
    const DownloadProgress onProgress = [&operations, &progress](int id, long received, long expected) {
        if (id < 0 || static_cast<std::size_t>(id) >= operations.size()) return;
        OperationData& operation = operations[static_cast<std::size_t>(id)];
        const std::int64_t now = std::max(0L, received);
        const std::int64_t total = std::max(0L, expected);
        // The shared sum is moved by the difference from this file's last report, so that many
        // files can add to it. Reports of 300 and then 500 add 300 and 200; if a retry starts
        // again at 0, the 500 are taken off.
        if (now != operation.downloaded) {
            progress.current += now - operation.downloaded;
            operation.downloaded = now;
        }
        // The total starts from the planned size and is corrected in the same way: 1000 planned
        // and 900 reported takes off 100. An expected size of 0 or less removes the file's share
        // until a later report restores it.
        if (total != operation.total) {
            progress.total += total - operation.total;
            operation.total = total;
        }
        if (progress.total >= 1) progress.publish();
    };

    for (const updating::FileDownload& download : solution.downloads) {
        std::error_code ec;
        const bool current = isStagedFileCurrent(download, ec);
        if (ec) {
            SENTRY_LOG(Warning, Update) << "Checking target hash failed with error: " << ec.category().name() << ":"
                                        << ec.value() << ". Assuming we have to re-download.";
        } else if (current) {
            SENTRY_LOG(Info, Update) << "Expected file hash matches hash on disk. Skipping download of file: "
                                     << download.url;
            // A file already staged gets no operation, so its bytes count neither in the progress
            // nor in the space needed.
            continue;
        }
        // The id is the index this operation is about to get, which the progress callback relies
        // on. Passing false for decompress leaves an Lzma body packed, so it still has to go
        // through stageDownloads.
        auto request = makeDownloadRequest(download, static_cast<int>(operations.size()), onProgress, false);
        if (!request) {
            SENTRY_LOG(Error, Update) << "Could not construct download object for " << download.url;
            return false;
        }
        OperationData operation;
        operation.request = request;
        operation.download = download;
        // Must equal what is added to progress.total below; otherwise the first report would
        // correct the sum by the wrong difference.
        operation.total = static_cast<std::int64_t>(download.size);
        operation.completion = request->completion.get_future().share();
        operations.push_back(std::move(operation));
        progress.total += static_cast<std::int64_t>(download.size);
    }
    return true;
}

namespace {

// waitForDownloads, calling `arrived` for each download that succeeded, in order.
UpdateResult waitInOrder(std::vector<OperationData>& operations, const std::function<bool()>& shouldAbort,
                         const std::function<void(OperationData&)>& arrived) {
    const auto aborted = [&shouldAbort] { return shouldAbort && shouldAbort(); };
    if (operations.empty()) return aborted() ? UpdateResult::Aborted : UpdateResult::Success;

    // A failure is remembered but the loop goes on, so that no request is still running when the
    // result is returned.
    bool failed = false;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        if (aborted()) {
            LOGGING_LOG(Warning) << "User requested to abort update during downloads";
            // The operations before i have already been waited for, so only the rest are
            // cancelled. An abort asked for during a wait is acted on once that download has
            // ended.
            cancelFrom(operations, i);
            return UpdateResult::Aborted;
        }
        waitForCompletion(operations[i]);
        if (operations[i].request->response.status != NetRequest::Success) {
            SENTRY_LOG(Error, Update) << "Download of " << operations[i].request->url << " failed.";
            failed = true;
        } else if (arrived) {
            arrived(operations[i]);
        }
    }
    // Catches an abort that came during the last wait. It takes precedence over failed downloads,
    // and nothing is left to cancel here.
    if (aborted()) {
        LOGGING_LOG(Warning) << "User requested to abort update during downloads";
        return UpdateResult::Aborted;
    }
    if (!failed) return UpdateResult::Success;
    SENTRY_REPORT(Error) << "Some downloads failed, update will not proceed.";
    return UpdateResult::DownloadFailed;
}

// Decompresses a packed body into its staging file; the packed file goes either way.
bool unpack(const updating::FileDownload& download) {
    const orvane::filesystem::path packed = packedStagingPath(download);
    // The decompressor wants a counter to report into; its value is not used here, so unpacking
    // does not show in the progress.
    std::atomic<size_t> written{0};
    std::error_code ec;
    // Flushed here, on the pool and while the downloads go on: the apply stage's flush of the
    // file system then finds little left to write.
    const bool unpacked = util::decompressFileWithProgress(packed, download.stagingPath, written,
                                                           {download.contentSize, download.sha1}, ec);
    if (!unpacked)
        SENTRY_LOG(Error, Update) << "The body of " << download.url << " does not decompress to the listed content ("
                                  << ec.message() << ").";
    // A separate error code, which is then ignored: failing to remove the packed file does not
    // turn a good unpacking into a failure.
    std::error_code removeError;
    (void)orvane::filesystem::remove_if_exists(orvane::filesystem::get_filesystem(), packed, removeError);
    return unpacked;
}

}  // namespace

// Unpacks nothing: Lzma bodies requested without decompression stay in their ".lzma" files.
UpdateResult waitForDownloads(std::vector<OperationData>& operations, const std::function<bool()>& shouldAbort) {
    return waitInOrder(operations, shouldAbort, {});
}

// Unpacks on the pool while later downloads are still running. Arrivals are handled in vector
// order, so if the third file comes in first, its unpacking still starts only after the first two
// have been waited for.
UpdateResult stageDownloads(std::vector<OperationData>& operations, const std::function<bool()>& shouldAbort) {
    std::vector<std::future<bool>> unpacking;
    UpdateResult result;
    {
        threadpool::Executer pool("decompress", kDecompressThreads);
        result = waitInOrder(operations, shouldAbort, [&](OperationData& operation) {
            if (operation.download.compression != CompressionType::Lzma) return;
            // Points into the operations vector, which must not change until the futures below
            // have been collected.
            const updating::FileDownload* download = &operation.download;
            // The loop below calls get() before it looks at the result, so each unpacking is
            // waited for even after an abort or a failure. A failed unpacking turns Success into
            // DownloadFailed but leaves Aborted as it is.
            unpacking.push_back(pool.post([download] { return unpack(*download); }, 0));
        });
        // Every started decompression ends before the pool does; none is left behind.
        for (std::future<bool>& unpacked : unpacking)
            if (!unpacked.get() && result == UpdateResult::Success) result = UpdateResult::DownloadFailed;
    }
    if (result == UpdateResult::DownloadFailed) SENTRY_LOG(Error, Update) << "Staging the update failed; nothing was changed.";
    return result;
}

// Blocks until each request has completed; after that, no request refers to the operations any
// more.
void cancelDownloads(std::vector<OperationData>& operations) {
    cancelFrom(operations, 0);
}
