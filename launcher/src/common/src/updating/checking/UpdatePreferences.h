#pragma once
// The launcher's preference files in the work directory, as far as the update check needs them:
// the update channel ("launcher_profiles.json", else "launcher_settings.json", else "release"),
// the services environment and the active account, read through the application's `readers`.
// Every reader falls back to a default, logs why, and never throws.
#include "cardellservices/Environment.h"
#include "filesystem/path.h"
#include "updating/checking/PreferenceFileReaders.h"

#include <string>

namespace updating {

enum PreferencesFileResult : int {
    PreferencesChannelMissing = 0,  // the file failed to read or parse, or holds no text "channel"
    PreferencesChannelRead = 1,
    PreferencesFileMissing = 2,
};

// The channel of "launcher_profiles.json" ("settings" -> "channel"), else the top-level "channel"
// of "launcher_settings.json", else "release". Always sets `channel`.
void readUpdatePreferences(const PreferenceFileReaders& readers, const orvane::filesystem::path& workDirectory,
                           std::string& channel);

// One preferences file: "channel" inside its "settings" object when `nested`, else at its top level.
// `channel` changes only when PreferencesChannelRead is returned.
[[nodiscard]] int readChannelFromPreferencesFile(const PreferenceFileReaders& readers,
                                                 const orvane::filesystem::path& file, bool nested,
                                                 std::string& channel);

// "cardellServicesEnvironment" of "launcher_settings.json": Stage or Prod, Prod by default.
[[nodiscard]] io::cardellservices::Environment readServicesEnvironment(const PreferenceFileReaders& readers,
                                                                       const orvane::filesystem::path& workDirectory);

// "activeAccountLocalId" of "launcher_accounts.json" as text; empty when there is none.
[[nodiscard]] std::string readActiveAccountLocalId(const PreferenceFileReaders& readers,
                                                   const orvane::filesystem::path& workDirectory);

}  // namespace updating
