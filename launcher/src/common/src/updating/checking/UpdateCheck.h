#pragma once
// checkForUpdates: which release the update service offers for "bootstrap" and for "core".
//
// Reads the services environment and the active account from the work directory through the
// application's `readers`, asks the update source of `channel` (the build-information service
// with a stored sign-in token, else the fallback endpoint), downloads the components releases
// manifest and builds one UpdateEntry per component. Whether an entry is applied is the caller's
// decision (UpdateTools::shouldUpdate).
//
// A slot is set only to a valid entry; `coreVersion` is set to the installed core version (or
// "unknown") only when the manifest was obtained. Blocks until both answers are in; failures end
// as empty slots with a log record, never as exceptions.
#include "cardellservices/CardellServiceCore.h"
#include "cardellservices/TDToken.h"
#include "filesystem/path.h"
#include "updating/checking/PreferenceFileReaders.h"
#include "updating/shared/UpdateEntry.h"

#include <memory>
#include <optional>
#include <string>

namespace orvane::net {
class NetQueue;
}

void checkForUpdates(const std::shared_ptr<orvane::net::NetQueue>& queue,
                     const updating::PreferenceFileReaders& readers, const std::string& channel,
                     const orvane::filesystem::path& workDirectory,
                     const orvane::filesystem::path& launcherComponentDirectory,
                     std::optional<UpdateEntry>& bootstrapUpdate, std::string& coreVersion,
                     std::optional<UpdateEntry>& coreUpdate);

// From the update-source request to the two entries (both invalid when the manifest failed).
void fetchUpdateEntries(const std::optional<io::cardellservices::TDToken>& token, const std::string& channel,
                        const std::shared_ptr<orvane::net::NetQueue>& queue,
                        const orvane::filesystem::path& componentDirectory,
                        io::cardellservices::CardellServiceCore& service, UpdateEntry& bootstrapEntry,
                        std::string& coreVersion, UpdateEntry& coreEntry);
