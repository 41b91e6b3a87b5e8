/*
 * Bundles two file readers into the struct that the update check takes, wrapping the first in a
 * lambda that translates its result type.
 */
#pragma once
// launcherPreferenceFileReaders: the application's readers of its JSON files as the update check
// takes them (updating/checking/PreferenceFileReaders.h): readConfigurationFile and
// readLauncherSettingsFile (tundrel_preference_readers).
#include "application/utils/FileTools.h"
#include "application/utils/settings/LauncherSettingsFile.h"
#include "updating/checking/PreferenceFileReaders.h"

[[nodiscard]] inline updating::PreferenceFileReaders launcherPreferenceFileReaders() {
    using updating::PreferenceFileRead;
    auto configurationFile = [](const orvane::filesystem::path& file, bool quiet, Json::Value& root) {
        switch (readConfigurationFile(file, quiet, root)) {
        case ConfigurationFileRead::Read:
            return PreferenceFileRead::Parsed;
        case ConfigurationFileRead::Missing:
            return PreferenceFileRead::Missing;
        // Both failures become Failed, while Missing stays a result of its own, so the caller can
        // still tell an absent file from a broken one.
        case ConfigurationFileRead::Unreadable:
        case ConfigurationFileRead::NotJson:
            break;
        }
        return PreferenceFileRead::Failed;
    };
    return {configurationFile, readLauncherSettingsFile};
}
