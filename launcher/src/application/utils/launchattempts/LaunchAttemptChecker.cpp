/*
 * Keeps a list of granted launches in a directory and decides from it whether one more may start.
 * The check reads the list, counts the entries equal to the version, appends the version and
 * grants only once the new list is written. Parsing and mapping problems travel in two separate
 * lists beside the reader's result, so a caller has to look at all three before it uses the
 * record.
 */
#include "application/utils/launchattempts/LaunchAttemptChecker.h"

#include "filesystem/base_filesystem.h"
#include "filesystem/directory_tree.h"
#include "filesystem/file_utils.h"
#include "utils/logging/LogMessage.h"
#include "utils/reflection/Json.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

#include <json/writer.h>

#include <algorithm>
#include <sstream>
#include <system_error>

namespace fs = orvane::filesystem;

namespace {

constexpr const char* kFileName = "launch_attempts.json";
constexpr int kCurrentVersion = 1;
constexpr long kMaxAttempts = 3;
constexpr const char* kCaution = "In an abundance of caution, aborting launch...";

fs::path attemptsFile(const fs::path& directory) {
    fs::path file = directory;
    file /= fs::path(kFileName);
    return file;
}

void logParseError(const std::string& where, const std::string& what) {
    SENTRY_LOG(Error, Startup) << "Error parsing " << kFileName << ": " << where << ": " << what;
}

// The format version of a parsed value. False (with the problem recorded) when the value is not
// an object or its "version" is not a 32-bit integer: jsoncpp would raise on either.
bool formatVersion(const Json::Value& value, int& version, LaunchAttemptsErrors& parseErrors) {
    std::string problem;
    // This test comes first because isMember accepts only an object or null. Null has no members,
    // so it passes here and ends with version -1.
    if (!value.isNull() && !value.isObject()) {
        problem = "the file does not hold a JSON object";
    } else if (value.isMember("version") && !value["version"].isInt()) {
        problem = "\"version\" is not a 32-bit integer";
    }
    if (!problem.empty()) {
        logParseError(kFileName, problem);
        parseErrors.emplace_back(kFileName, problem);
        return false;
    }
    // -1 marks an absent version. It is below kCurrentVersion, so the reader treats it like any
    // other old version.
    version = value.isMember("version") ? value["version"].asInt() : -1;
    return true;
}

}  // namespace

bool readLaunchAttemptsFile(const fs::path& directory, LaunchAttemptsFile& file, LaunchAttemptsErrors& parseErrors,
                            LaunchAttemptsErrors& mappingErrors) {
    const fs::path path = attemptsFile(directory);
    std::error_code ec;
    // An existence check that fails also takes this branch, and the write then decides the result.
    if (!fs::get_filesystem().exists(path, ec) || ec) {
        file.attempts.clear();
        file.version = kCurrentVersion;
        return writeLaunchAttemptsFile(directory, file);
    }

    std::string text;
    if (!fs::read_file(path, text, ec) || ec) {
        LOGGING_LOG(Warning) << "Reading of " << path << " failed with error: " << ec;
        return false;
    }

    reflection::json::ErrorContext parseContext([] { return std::string(kFileName); });
    Json::Value value = reflection::json::parseJson(text, parseContext);
    for (const auto& [where, what] : parseContext.errors()) {
        logParseError(where, what);
        parseErrors.emplace_back(where, what);
    }

    int version = 0;
    // The problem is already in parseErrors, so the result stays true. Mapping is skipped, and
    // file keeps what the caller passed in.
    if (!formatVersion(value, version, parseErrors)) {
        return true;
    }
    // Only the parsed value is raised to 1; the disk changes with the next write. The attempts are
    // kept, so a file with version -5 and three entries still counts three.
    if (version < kCurrentVersion) {
        value["version"] = kCurrentVersion;
    } else if (version > kCurrentVersion) {
        LOGGING_LOG(Warning) << "Version " << version << " "
                             << "is greater than current version " << kCurrentVersion << " "
                             << "for file " << kFileName << ". "
                             << "Resetting file...";
        // A new object drops the attempts along with every other member, so entries of a later
        // format are never counted.
        value = Json::Value(Json::objectValue);
        value["version"] = kCurrentVersion;
    }

    reflection::json::ErrorContext mappingContext([] { return std::string(kFileName); });
    reflection::json::read(file, value, mappingContext);
    for (const auto& [where, what] : mappingContext.errors()) {
        SENTRY_LOG(Error, Startup) << "Error deserializing " << kFileName << ": " << where << ": " << what;
        mappingErrors.emplace_back(where, what);
    }
    return true;
}

bool writeLaunchAttemptsFile(const fs::path& directory, const LaunchAttemptsFile& file) {
    const fs::path path = attemptsFile(directory);
    std::ostringstream text;
    text << reflection::json::write(file) << "\n";
    std::error_code ec;
    // write_file replaces the file through an atomic save file: a failed write keeps the old one.
    if (fs::write_file(text.str(), path, ec) && !ec) {
        return true;
    }
    LOGGING_LOG(Error) << "Attempt to write file " << path << " "
                       << "failed with error: " << ec << ". " << kCaution;
    return false;
}

void removeLaunchAttemptsFile(const fs::path& directory) {
    const fs::path path = attemptsFile(directory);
    std::error_code ec;
    if (!fs::remove_if_exists(fs::get_filesystem(), path, ec) || ec) {
        LOGGING_LOG(Error) << "Removal of " << path << " "
                           << "failed with error: " << ec << ". "
                           << "Please manually remove it and try launching again.";
    }
}

void checkLaunchAttempts(const fs::path& directory, const std::string& version, bool& mayLaunch) {
    LaunchAttemptsFile file;
    LaunchAttemptsErrors parseErrors;
    LaunchAttemptsErrors mappingErrors;
    // The read runs first and fills the lists that the other two conditions test. Returning before
    // any write matters, because a write would replace the faulty file with whatever part of it
    // could be mapped.
    if (!readLaunchAttemptsFile(directory, file, parseErrors, mappingErrors) || !parseErrors.empty() ||
        !mappingErrors.empty()) {
        SENTRY_REPORT(Error) << "Errors while reading launch attempts file. " << kCaution;
        mayLaunch = false;
        return;
    }
    // The count is taken before the append: with two entries the third launch is granted and
    // recorded, with three the next one is refused and nothing is written.
    if (std::count(file.attempts.begin(), file.attempts.end(), version) >= kMaxAttempts) {
        SENTRY_REPORT(Error) << "At maximum attempts (" << kMaxAttempts << ") "
                             << "for version " << version;
        mayLaunch = false;
        return;
    }
    file.attempts.push_back(version);
    // The grant is the result of the write, since a launch that was not recorded would not count
    // towards the limit.
    mayLaunch = writeLaunchAttemptsFile(directory, file);
    if (!mayLaunch) {
        SENTRY_REPORT(Error) << "Unable to write launch attempts file. In an abundance of caution, aborting launch...";
    }
}
