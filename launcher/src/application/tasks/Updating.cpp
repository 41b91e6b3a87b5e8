// Provisional update run: it refuses to start when asked to stop or given no queue, and reports
// every other run as a manifest failure. Nothing is downloaded or changed on disk.
#include "application/tasks/Updating.h"

#include "utils/logging/LogMessage.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "Updating"

namespace fs = orvane::filesystem;

UpdateResult applyUpdate(const std::shared_ptr<orvane::net::NetQueue>& queue, const std::vector<UpdateEntry>& entries,
                         const fs::path& target, const fs::path& staging, const updating::UpdateCallbacks& callbacks) {
    const UpdateResult result = runUpdate(queue, entries, target, staging, callbacks);
    if (!isUpdateSuccess(result)) return result;
    return writeVersionFile(entries) ? UpdateResult::Success : UpdateResult::VersionFileFailed;
}

UpdateResult runUpdate(const std::shared_ptr<orvane::net::NetQueue>& queue, const std::vector<UpdateEntry>&,
                       const fs::path&, const fs::path&, const updating::UpdateCallbacks& callbacks) {
    if (callbacks.shouldAbort && callbacks.shouldAbort()) {
        LOGGING_LOG(Warning) << "User requested to abort update before it started";
        return UpdateResult::Aborted;
    }
    if (!queue) {
        LOGGING_LOG(Error) << "Invalid NetQueue. Not downloading...";
        return UpdateResult::ManifestFailed;
    }
    return UpdateResult::ManifestFailed;
}

bool prepareUpdate(const fs::path&, const fs::path&, const std::function<bool()>&, const updating::ReleaseContents&,
                   updating::UpdateSolution&) {
    return false;
}

bool applyOperations(AbsoluteProgressInfo&, const updating::UpdateSolution&, const fs::path&) {
    return false;
}

bool executeOperation(const updating::UpdateOperation&, const fs::path&) {
    return false;
}

bool writeVersionFile(const std::vector<UpdateEntry>&) {
    return false;
}

bool writeComponentVersion(const fs::path&, const std::string&) {
    return false;
}
