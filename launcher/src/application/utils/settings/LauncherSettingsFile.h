#pragma once
// readLauncherSettingsFile: reads "launcher_settings.json" of a folder (the game data directory)
// whole and parses it with jsoncpp's strict settings (no comments, an object or array at the top,
// duplicate keys and trailing text refused). The bootstrapper never writes the file.
//
// True: read whole, closed and parsed into `root`. False: one Error record (source "Settings")
// says why, and `root` is not to be used. A path that is not a regular file (a folder of that
// name), or a file above 16 MiB, is a size failure and is never read. Never throws.
// In the update layer (tundrel_launcher_settings_file): the update check reads the file too.
#include "filesystem/path.h"

#include <json/value.h>

[[nodiscard]] bool readLauncherSettingsFile(const orvane::filesystem::path& directory, Json::Value& root);
