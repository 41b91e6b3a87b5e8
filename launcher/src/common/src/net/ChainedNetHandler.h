#pragma once
// ChainedNetHandler: a NetHandler put together from an ordered list of stages (ChainLink).
//
//   auto handler = std::make_shared<ChainedNetHandler>();
//   handler->WithShaChecking(sha).WithRetry(3, {}).WithFileSaving(target).WithProgress(1, cb);
//   request->setHandler(handler);
//
// onData copies the chunk into the handler's reused buffer and hands it to every write step in
// order (each one, whatever the action so far); onComplete starts from Done when the transfer
// succeeded, else Failed, and passes the action through every finish step; onProgress calls
// every progress step. A nonzero answer is returned as it is; Done ends as the base NetHandler's answer, so a
// chain never turns a failed transfer into success. resetLinks() resets every link; the retry
// stage calls it before it answers Retry, and the same handler then serves the next transfer.
//
// Build the whole chain before the request is enqueued. All steps and the callbacks given to
// the builders run on the queue's worker thread, one at a time; the handler has no lock.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "filesystem/atomic_save_file.h"
#include "filesystem/path.h"
#include "net/ChainLink.h"
#include "net/NetHandler.h"

namespace orvane::net {

class ChainedNetHandler : public NetHandler {
public:
    ChainedNetHandler() = default;
    ~ChainedNetHandler() override = default;

    FinishAction onComplete(NetRequest* request) override;
    WriteAction onData(NetRequest* request, const char* data, size_t size) override;
    void onProgress(NetRequest* request, int64_t now, int64_t total) override;

    void resetLinks();
    // The request whose completion the finish steps are handling; null outside onComplete.
    const NetRequest* completingRequest() const { return completing; }

    // Each builder appends one link and returns this handler. Nothing checks order or count.

    // Calls callback(id, now, total) with the transfer's own byte counts.
    ChainedNetHandler& WithProgress(int id, std::function<void(int, long, long)> callback);
    // On a failed outcome with retries left: resets every link, calls onRetry, answers Retry.
    // The count is never reset: a request runs at most maxRetries + 1 times; a stalled attempt
    // ends it (see RetryStage.h).
    ChainedNetHandler& WithRetry(int maxRetries, std::function<void()> onRetry);
    // Appends the bytes to the caller's vector, which must outlive the request and stay
    // untouched until it completed; a reset empties it.
    ChainedNetHandler& WithBufferWriting(std::vector<unsigned char>& buffer);
    // Decodes an LZMA-Alone (.lzma) stream; the links behind see the decoded bytes.
    ChainedNetHandler& WithDecompressing();
    // Compares the SHA-1 of the bytes reaching this link with expectedSha (exact, lower case).
    ChainedNetHandler& WithShaChecking(const std::string& expectedSha);
    // Saves the bytes to path: written to a temporary beside it, renamed over it when the
    // request succeeds; a failed or reset transfer leaves the previous file as it was. `when`
    // as for filesystem::atomic_save_file: deferred skips the flushes to the disk, for files
    // whose content is checked again before any use.
    ChainedNetHandler& WithFileSaving(
        const orvane::filesystem::path& path,
        orvane::filesystem::atomic_save_file::flush when = orvane::filesystem::atomic_save_file::flush::each);
    // Stops the transfer (Abort) as soon as more than maxBytes reached this link.
    ChainedNetHandler& WithSizeLimit(std::uint64_t maxBytes);

    std::vector<ChainLink> links;

private:
    std::vector<unsigned char> chunk;  // the chunk being handed along; reused, emptied on completion
    const NetRequest* completing = nullptr;
};

}  // namespace orvane::net
