/*
 * Picks the update channel, the services environment and the active account id out of the
 * launcher's JSON files. Files are reached only through the two callbacks in
 * PreferenceFileReaders; the code here walks the parsed document and tests each value's type
 * before converting it. readUpdatePreferences uses readChannelFromPreferencesFile for up to two
 * files in turn, while the other two readers work independently. Nothing is kept between calls, so
 * a changed file is seen at the next call.
 */
#include "updating/checking/UpdatePreferences.h"

#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

#include <json/value.h>

#include <string_view>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "UpdatePreferences"

namespace fs = orvane::filesystem;

namespace updating {

namespace {

constexpr const char* kProfilesFile = "launcher_profiles.json";
constexpr const char* kSettingsFile = "launcher_settings.json";
constexpr const char* kAccountsFile = "launcher_accounts.json";
constexpr std::string_view kActiveAccountKey = "activeAccountLocalId";

// The member `key` of an object, or null.
const Json::Value* member(const Json::Value& object, std::string_view key) {
    // JsonCpp's find raises an error on a value that is neither an object nor null, hence the test
    // first: a root that is an array or a number simply gives null. The pointer leads into
    // `object` and is valid only as long as that document lives.
    return object.isObject() ? object.find(key.data(), key.data() + key.size()) : nullptr;
}

}  // namespace

int readChannelFromPreferencesFile(const PreferenceFileReaders& readers, const fs::path& file, bool nested,
                                   std::string& channel) {
    Json::Value root;
    // `nested` also serves as the reader's `quiet` flag: the nested profiles file may be absent
    // without a log line, while the settings file may not.
    const PreferenceFileRead read = readers.configurationFile(file, nested, root);
    if (read != PreferenceFileRead::Parsed)
        return read == PreferenceFileRead::Missing ? PreferencesFileMissing : PreferencesChannelMissing;

    // With `nested`, {"settings":{"channel":"beta"}} gives "beta"; without it, {"channel":"beta"}
    // does.
    const Json::Value* place = &root;
    if (nested) place = member(root, "settings");
    if (place == nullptr || !place->isObject()) {
        SENTRY_LOG(Info, Update) << "Unable to find 'settings' key in preferences file.";
        return PreferencesChannelMissing;
    }
    const Json::Value* value = member(*place, "channel");
    // A number or null counts as a missing channel, but an empty text is accepted and returned as
    // read.
    if (value == nullptr || !value->isString()) {
        SENTRY_LOG(Info, Update) << "Unable to find 'channel' key in settings.";
        return PreferencesChannelMissing;
    }
    channel = value->asString();
    return PreferencesChannelRead;
}

void readUpdatePreferences(const PreferenceFileReaders& readers, const fs::path& workDirectory, std::string& channel) {
    const fs::path profiles = workDirectory / kProfilesFile;
    // A channel found here wins, and the settings file is not opened. A missing file, an
    // unreadable one and one without a channel are all treated alike.
    if (readChannelFromPreferencesFile(readers, profiles, true, channel) == PreferencesChannelRead) return;
    SENTRY_LOG(Info, Update) << "Failed to read update preferences from " << profiles
                             << " which is expected, using 'release'";
    // A failed read leaves `channel` untouched, so the default has to be put in place here to
    // replace whatever the caller passed in.
    channel = "release";

    const fs::path settings = workDirectory / kSettingsFile;
    SENTRY_LOG(Info, Update) << "Using update preferences at path: " << settings;
    if (readChannelFromPreferencesFile(readers, settings, false, channel) != PreferencesChannelRead) {
        channel = "release";
        // Reached only when neither file gave a channel. The one message goes out as an Error
        // report and, through the attached LogMessage, as a Warning in the log.
        sentry::ReportLog(sentry::Level::Error, TUNDREL_LOG_FILE, __LINE__)
                .attach(logging::LogMessage(logging::LogLevel::Warning, TUNDREL_LOG_FILE, __LINE__))
                .self()
            << "Failed to read update preferences, but continuing with what was parsed.";
    }
}

io::cardellservices::Environment readServicesEnvironment(const PreferenceFileReaders& readers,
                                                         const fs::path& workDirectory) {
    using io::cardellservices::Environment;
    Json::Value root;
    if (!readers.launcherSettingsFile(workDirectory, root)) return Environment::Prod;
    const Json::Value* value = member(root, "cardellServicesEnvironment");
    if (value == nullptr || !value->isString()) return Environment::Prod;
    const Environment environment = io::cardellservices::environmentFromString(value->asString());
    // The converted value is tested too, so a text that names no valid environment ends as Prod,
    // just like a missing file or key.
    return io::cardellservices::isValidEnvironment(environment) ? environment : Environment::Prod;
}

std::string readActiveAccountLocalId(const PreferenceFileReaders& readers, const fs::path& workDirectory) {
    const fs::path file = workDirectory / kAccountsFile;
    Json::Value root;
    const PreferenceFileRead read = readers.configurationFile(file, false, root);
    // The reader logs nothing for a missing file, so the warning has to come from here.
    if (read == PreferenceFileRead::Missing) {
        LOGGING_LOG(Warning) << "Unable to find accounts file at " << file;
        return {};
    }
    if (read != PreferenceFileRead::Parsed) {
        LOGGING_LOG(Warning) << "Unable to get active account id from " << file << " failed.";
        return {};
    }
    const Json::Value* value = member(root, kActiveAccountKey);
    if (value == nullptr) {
        LOGGING_LOG(Warning) << "Unable to find key '" << kActiveAccountKey << "' in " << file;
        return {};
    }
    // Arrays and objects have no text form in JsonCpp and are turned away first. Other values are
    // converted: 42 becomes "42" and null becomes an empty text. The catch below keeps a
    // conversion that still fails from reaching the caller.
    if (value->isArray() || value->isObject()) return {};
    try {
        return value->asString();
    } catch (const Json::Exception&) {
        return {};
    }
}

}  // namespace updating
