/*
 * Runs the transfer events of one request through an ordered list of links and, when the links
 * agree, on to the base handler. The builders fill the list before the transfer; onData,
 * onComplete and onProgress then walk it front to back. In the first two, each step receives the
 * answer of the step before it, so the order of the builder calls decides which stage sees what.
 */
#include "net/ChainedNetHandler.h"

#include <utility>

#include "net/BufferWritingStage.h"
#include "net/DecompressingStage.h"
#include "net/FileSavingStage.h"
#include "net/NetRequest.h"
#include "net/ProgressStage.h"
#include "net/RetryStage.h"
#include "net/ShaCheckingStage.h"
#include "net/SizeLimitStage.h"

namespace orvane::net {

NetHandler::WriteAction ChainedNetHandler::onData(NetRequest* request, const char* data, size_t size) {
    // One buffer for every chunk of the handler: its capacity is kept, so a chunk costs one copy.
    // Unsigned pointers make the copy one memmove (from char it would go byte by byte).
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    chunk.assign(bytes, bytes + size);
    WriteAction action = Continue;
    for (ChainLink& link : links) {
        if (link.write) action = link.write(this, chunk, action, link.state);
    }
    if (action != Continue) return action;
    // Passes chunk.size() and not size, since a write step may have changed the length: 100 bytes
    // in may be 400 decoded bytes here.
    return NetHandler::onData(request, reinterpret_cast<const char*>(chunk.data()), chunk.size());
}

NetHandler::FinishAction ChainedNetHandler::onComplete(NetRequest* request) {
    // The chunk buffer is not needed between transfers.
    std::vector<unsigned char>().swap(chunk);
    FinishAction action = request->response.status == NetRequest::Success ? Done : Failed;
    completing = request;
    // A failure first raised by a link behind the retry link is not retried, because the retry
    // step has already run by then.
    for (ChainLink& link : links) {
        if (link.finish) action = link.finish(this, action, link.state);
    }
    // Cleared before the base handler runs, so completingRequest() answers only during the finish
    // steps.
    completing = nullptr;
    if (action != Done) return action;
    return NetHandler::onComplete(request);
}

void ChainedNetHandler::onProgress(NetRequest*, int64_t now, int64_t total) {
    for (ChainLink& link : links) {
        if (link.progress) link.progress(this, now, total, link.state);
    }
}

// Called from a finish step, this resets the links behind it before their own finish steps run.
void ChainedNetHandler::resetLinks() {
    for (ChainLink& link : links) {
        if (link.reset) link.reset(this, link.state);
    }
}

ChainedNetHandler& ChainedNetHandler::WithProgress(int id, std::function<void(int, long, long)> callback) {
    // Appending during a walk could reallocate the vector and leave the walk's reference dangling.
    links.push_back(makeProgressLink(id, std::move(callback)));
    return *this;
}

ChainedNetHandler& ChainedNetHandler::WithRetry(int maxRetries, std::function<void()> onRetry) {
    links.push_back(makeRetryLink(maxRetries, std::move(onRetry)));
    return *this;
}

ChainedNetHandler& ChainedNetHandler::WithBufferWriting(std::vector<unsigned char>& buffer) {
    links.push_back(makeBufferWritingLink(buffer));
    return *this;
}

ChainedNetHandler& ChainedNetHandler::WithDecompressing() {
    links.push_back(makeDecompressingLink());
    return *this;
}

ChainedNetHandler& ChainedNetHandler::WithShaChecking(const std::string& expectedSha) {
    links.push_back(makeShaCheckingLink(expectedSha));
    return *this;
}

ChainedNetHandler& ChainedNetHandler::WithFileSaving(const orvane::filesystem::path& path,
                                                     orvane::filesystem::atomic_save_file::flush when) {
    links.push_back(makeFileSavingLink(path, when));
    return *this;
}

ChainedNetHandler& ChainedNetHandler::WithSizeLimit(std::uint64_t maxBytes) {
    links.push_back(makeSizeLimitLink(maxBytes));
    return *this;
}

}  // namespace orvane::net
