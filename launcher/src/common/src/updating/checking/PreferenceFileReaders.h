#pragma once
// How the update check reads the launcher's JSON files: the application hands in its two readers,
// so that the update check reads nothing of its own and links nothing of the application. Each
// reader logs its own failures.
#include "filesystem/path.h"

#include <json/value.h>

#include <functional>

namespace updating {

enum class [[nodiscard]] PreferenceFileRead{
    Parsed,   // the document is in the root
    Missing,  // nothing was logged
    Failed,   // unreadable or not JSON
};

struct PreferenceFileReaders {
    // One JSON configuration file; with `quiet`, a file that cannot be sized or opened is not logged.
    std::function<PreferenceFileRead(const orvane::filesystem::path& file, bool quiet, Json::Value& root)>
        configurationFile;
    // "launcher_settings.json" of a folder, read and parsed whole: true, else `root` is not to be used.
    std::function<bool(const orvane::filesystem::path& directory, Json::Value& root)> launcherSettingsFile;
};

}  // namespace updating
