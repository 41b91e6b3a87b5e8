#pragma once
// The file-saving stage of a handler chain (ChainedNetHandler::WithFileSaving).
//
// The bytes of a transfer go to an exclusively created temporary beside the target
// (filesystem::atomic_save_file), opened at the first chunk; a successful finish renames it
// over the target, so nothing is written through a symbolic link and the target changes only
// when a whole transfer succeeded. A successful transfer without any chunk saves an empty file.
// A failed finish, a reset and the state's destruction remove the temporary and leave the
// previous file in place.
//
// `error` is sticky: once set, every later write step of the transfer refuses ("File is in
// errored state, cannot write to it.") and the finish answers Failed. A write failure is
// cleared by the reset before a retry, which rewrites the file whole; a failure to create the
// temporary or to replace the target is kept for the life of the handler.
#include <memory>
#include <system_error>

#include "filesystem/atomic_save_file.h"
#include "filesystem/path.h"
#include "net/ChainLink.h"

namespace orvane::net {

struct FileSavingState {
    FileSavingState(const orvane::filesystem::path& target, orvane::filesystem::atomic_save_file::flush flushWhen);
    FileSavingState(const FileSavingState&) = delete;
    FileSavingState& operator=(const FileSavingState&) = delete;

    orvane::filesystem::path path;
    orvane::filesystem::atomic_save_file::flush when;
    // The open temporary of the current transfer; empty when none is open. Destroying it
    // removes the temporary.
    std::unique_ptr<orvane::filesystem::atomic_save_file> file;
    std::error_code error;
    // `error` came from writing the current transfer: a reset clears it.
    bool errorClearedByReset = false;
};

ChainLink makeFileSavingLink(
    const orvane::filesystem::path& path,
    orvane::filesystem::atomic_save_file::flush when = orvane::filesystem::atomic_save_file::flush::each);

}  // namespace orvane::net
