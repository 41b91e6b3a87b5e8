#include "net/FileSavingStage.h"

#include "utils/logging/LogMessage.h"
#include "utils/logging/PathSanitizer.h"

namespace orvane::net {

namespace {

using orvane::filesystem::atomic_save_file;

// Keeps `cause` in `error` (an input/output error when the system gave none) and logs
// `what` + " with error: <code>" or `what` + " with unknown error".
void keepFailure(FileSavingState& saving, const std::error_code& cause, const std::string& what, bool clearedByReset) {
    if (cause) {
        saving.error = cause;
        LOGGING_LOG(Warning) << what << " with error: " << cause;
    } else {
        saving.error = std::make_error_code(std::errc::io_error);
        LOGGING_LOG(Warning) << what << " with unknown error";
    }
    saving.errorClearedByReset = clearedByReset;
}

// Closes and removes the open temporary, if any. A failure is logged and kept in `error`
// beyond the next reset; the stage forgets the temporary either way.
void closeFile(FileSavingState& saving) {
    if (!saving.file) return;
    std::error_code ec;
    if (!saving.file->discard(ec)) keepFailure(saving, ec, "Closing file failed", false);
    saving.file.reset();
}

// Creates the temporary of a new transfer; false (with `error` kept for good) when impossible.
bool openFile(FileSavingState& saving) {
    saving.file = std::make_unique<atomic_save_file>(saving.path, true, saving.when);
    if (saving.file->status == atomic_save_file::open) return true;
    keepFailure(saving, saving.file->error,
                "Opening file at path (" + util::PathSanitizer::getInstance().sanitize(saving.path) + ") failed",
                false);
    saving.file.reset();
    return false;
}

// Renames the temporary over the target; a failure is kept for good.
bool commitFile(FileSavingState& saving) {
    if (saving.file->commit()) {
        saving.file.reset();
        return true;
    }
    // A failed commit has removed its temporary already.
    keepFailure(saving, saving.file->error, "Closing file failed", false);
    saving.file.reset();
    return false;
}

}  // namespace

FileSavingState::FileSavingState(const orvane::filesystem::path& target, atomic_save_file::flush flushWhen)
    : path(target), when(flushWhen) {}

ChainLink makeFileSavingLink(const orvane::filesystem::path& path, atomic_save_file::flush when) {
    ChainLink link;
    link.write = writeStep<FileSavingState>([](std::vector<unsigned char>& data, FileSavingState& saving) {
        if (saving.error) {
            LOGGING_LOG(Warning) << "File is in errored state, cannot write to it.";
            return NetHandler::Abort;
        }
        if (!saving.file) openFile(saving);
        if (saving.file && !saving.file->write(data.data(), data.size())) {
            // The save file has already removed its temporary.
            keepFailure(saving, saving.file->error, "Writing to file failed", true);
            saving.file.reset();
        }
        if (!saving.error) return NetHandler::Continue;
        LOGGING_LOG(Warning) << "Writing to file failed.";
        closeFile(saving);
        return NetHandler::Abort;
    });
    link.finish = finishStep<FileSavingState>(
        [](ChainedNetHandler*, FileSavingState& saving) {
            if (saving.error) return NetHandler::Failed;
            // A successful empty body still leaves a (empty) file.
            if (!saving.file && !openFile(saving)) return NetHandler::Failed;
            return commitFile(saving) ? NetHandler::Done : NetHandler::Failed;
        },
        // The transfer failed for good: drop its partial temporary now.
        [](FileSavingState& saving) { closeFile(saving); });
    link.reset = resetStep<FileSavingState>([](FileSavingState& saving) {
        closeFile(saving);
        if (saving.errorClearedByReset) {
            saving.error.clear();
            saving.errorClearedByReset = false;
        }
    });
    link.state = std::make_shared<FileSavingState>(path, when);
    return link;
}

}  // namespace orvane::net
