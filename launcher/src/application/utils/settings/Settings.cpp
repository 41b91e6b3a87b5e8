/*
 * Turns the command line into folders, an update mode and translated messages, all from the
 * constructor. The order of its steps matters: options are read first, then the current directory
 * changes, then the work folder is settled, because the other default folders and the settings
 * file with the locale lie below it. Failures of the application and work folders are kept as
 * texts and the later steps still run. The argument list is kept by reference and read again when
 * the forwarded arguments are asked for.
 */
#include "application/utils/settings/Settings.h"

#include "application/localization/Localization.h"
#include "application/utils/settings/LauncherSettingsFile.h"
#include "filesystem/base_filesystem.h"
#include "filesystem/directory_tree.h"
#include "utils/logging/LogMessage.h"
#include "utils/platform/Platform.h"
#include "utils/support/StringUtils.h"

#include <json/value.h>

#include <exception>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "Settings"

namespace fs = orvane::filesystem;

namespace {

const char* const kProductWord = "tundrel";

const std::string& defaultLocale() {
    static const std::string locale = "en-US";
    return locale;
}

}  // namespace

bool matchesOption(const std::string& argument, const std::string& option) {
    // The argument must hold the whole option: "--skipUpdateNow" matches "--skipUpdate", but
    // "--skip" does not.
    return util::startsWith(util::toLower(argument), util::toLower(option));
}

fs::path getApplicationDataDirectory() {
    return platform::getAppDataDirectory(kProductWord);
}

std::string getLauncherName() {
    return "Tundrel Launcher";
}

// args is bound to the caller's vector and not copied, so that vector must outlive the object.
Settings::Settings(const std::vector<std::string>& arguments)
    : executableName(platform::getExecutableName()), args(arguments) {
    readOptions();
    // Must come before any folder is tested or created, since relative paths such as
    // "--workDir=data/game" resolve against the current directory.
    enterApplicationDirectory();
    // An empty path counts as not given, so "--workDir=" ends with the default as well.
    if (workDir.empty()) workDir = getApplicationDataDirectory();
    prepareWorkDirectory();
    if (launcherComponentDir.empty()) launcherComponentDir = workDir / "launcher";
    if (updateDir.empty()) updateDir = workDir / "update_files";
    std::error_code ec;
    prepareDirectories(ec);
    try {
        translateMessages(chooseLocale());
    } catch (const std::exception& e) {
        // Construction never fails: the messages fall back to English.
        LOGGING_LOG(Error) << "Failed to load the locale: " << e.what();
        // An empty locale loads no table, and every message is assigned again, so none is left
        // from the attempt that threw.
        translateMessages(std::string());
    }
}

std::optional<std::string> Settings::getOptionValue(std::vector<std::string>::const_iterator option) const {
    // The first "=" splits: "--workDir=a=b" gives "a=b", and "--workDir=" gives an empty string,
    // which is still a value and not nullopt.
    const std::size_t equals = option->find('=');
    if (equals != std::string::npos) return option->substr(equals + 1);
    if (std::next(option) != args.end()) return *std::next(option);
    return std::nullopt;
}

// None of these texts is a prefix of another, so at most one entry matches. A new option that
// extends one of them would have to stand before it in the table.
SettingsOption findSettingsOption(const std::string& argument) {
    static const std::pair<const char*, SettingsOption> kOptions[] = {
        {"--workDir", SettingsOption::WorkDir},
        {"--tmpDir", SettingsOption::TmpDir},
        {"--stagingDir", SettingsOption::StagingDir},
        {"--lockDir", SettingsOption::LockDir},
        {"--skipUpdate", SettingsOption::SkipUpdate},
        {"--repair", SettingsOption::Repair},
        {"--launcherComponentDir", SettingsOption::LauncherComponentDir},
    };
    for (const auto& [text, option] : kOptions)
        if (matchesOption(argument, text)) return option;
    return SettingsOption::None;
}

void Settings::readOptions() {
    // The loop does not step over a value it has used: "--workDir --repair" sets workDir to
    // "--repair" and then also sets Force. For a repeated folder option the last value wins.
    for (auto it = args.begin(); it != args.end(); ++it) {
        switch (findSettingsOption(*it)) {
        case SettingsOption::WorkDir:
            if (auto value = getOptionValue(it)) workDir = fs::path(*value);
            break;
        case SettingsOption::TmpDir:
            if (auto value = getOptionValue(it)) tmpDir = fs::path(*value);
            break;
        case SettingsOption::StagingDir:
            if (auto value = getOptionValue(it)) stagingDir = fs::path(*value);
            break;
        case SettingsOption::LockDir:
            if (auto value = getOptionValue(it)) lockDir = fs::path(*value);
            break;
        case SettingsOption::SkipUpdate:
            updateMode.set(UpdateMode::Skip);
            break;
        case SettingsOption::Repair:
            updateMode.set(UpdateMode::Force);
            break;
        case SettingsOption::LauncherComponentDir:
            if (auto value = getOptionValue(it)) {
                launcherComponentDir = fs::path(*value);
                // Set only when there is a value, but an empty one is enough:
                // "--launcherComponentDir=" gives Skip with the default folder, while the bare
                // option as the last argument changes nothing.
                updateMode.set(UpdateMode::Skip);
            }
            break;
        case SettingsOption::None:
            break;
        }
    }
}

void Settings::enterApplicationDirectory() {
    appDirectory = platform::getExecutableDirectory();
    std::error_code ec;
    // On failure the current directory stays where the process was started, and relative folders
    // resolve there.
    if (!fs::get_filesystem().set_current_path(appDirectory, ec) || ec) {
        applicationDirectoryError =
            "Cannot access application directory \"" + appDirectory.string() + "\". Error message: " + ec.message();
    }
}

void Settings::prepareWorkDirectory() {
    fs::base_filesystem& filesystem = fs::get_filesystem();
    std::error_code ec;
    if (filesystem.status(workDir, ec).type == fs::file_type::directory) return;
    // status may have left a code for the missing folder; without the reset it could end up in the
    // message below.
    ec.clear();
    if (fs::create_directories(filesystem, workDir, ec)) return;
    startDirectoryError =
        "Cannot start Tundrel in \"" + workDir.string() + "\": the specified path is not a valid directory.";
    if (ec) startDirectoryError += " Error message: \"" + ec.message() + "\"";
}

void Settings::prepareDirectories(std::error_code& ec) {
    // The default staging folder follows the application data directory, not workDir: "--workDir"
    // alone does not move it.
    if (stagingDir.empty()) stagingDir = platform::getAppDataDirectory(kProductWord) / "staging";
    fs::base_filesystem& filesystem = fs::get_filesystem();
    // lockDir is not among the folders created here. tmpDir has no default and is skipped while
    // empty.
    for (const fs::path* directory : {&tmpDir, &stagingDir, &workDir, &launcherComponentDir, &updateDir}) {
        if (directory->empty() || filesystem.exists(*directory, ec)) continue;
        ec.clear();
        (void)fs::create_directories(filesystem, *directory, ec);
    }
    ec.clear();
}

// Example: "x --a --repair y --skipUpdate" gives "--a y". The leading "x" falls away because it
// stands before the first "--" argument, while "y" stays.
std::vector<std::string> Settings::getForwardedArguments() const {
    std::vector<std::string> forwarded;
    auto first = args.begin();
    while (first != args.end() && !util::startsWith(*first, "--"))
        ++first;
    for (auto it = first; it != args.end(); ++it)
        if (*it != "--repair" && *it != "--skipUpdate") forwarded.push_back(*it);
    return forwarded;
}

std::string Settings::chooseLocale() const {
    Json::Value settings;
    // isObject must be tested before isMember, because jsoncpp throws when an array is asked for a
    // member, and strict parsing does let an array through. A file that is missing, broken or
    // without a text locale leads on to the system's languages.
    if (readLauncherSettingsFile(workDir, settings) && settings.isObject() && settings.isMember("locale") &&
        settings["locale"].isString())
        return settings["locale"].asString();
    const std::vector<std::string> languages = platform::getPreferredLanguages();
    return languages.empty() ? defaultLocale() : languages.front();
}

// An empty locale stands for "no table": the messages are the English keys.
void Settings::translateMessages(const std::string& locale) {
    const localization::TranslationTable table =
        locale.empty() ? localization::TranslationTable() : localization::loadTranslations(locale);
    // The English text is itself the lookup key, so rewording one here also changes what is looked
    // up in every table.
    const auto t = [&table](const char* key) { return localization::translate(table, key); };
    downloadGameFailedMessage = t("Unable to download <game>. Please try again later.");
    downloadNativeLauncherFailedMessage = t("Unable to download the <game> Native Launcher.");
    // This id is asked for twice; both asks give the same text.
    updateGameLauncherFailedMessage = t("Unable to update the <game> Game Launcher.");
    updateGameLauncherFailedMessage = t("Unable to update the <game> Game Launcher.");
    downloadRuntimeFailedMessage = t("Unable to download the <game> Runtime Environment.");
    updateNativeLauncherFailedMessage = t("Unable to update the <game> Native Launcher.");
    relaunchBootstrapFailedMessage = t("Unable to relaunch the Tundrel bootstrap.");
    updateRuntimeFailedMessage = t("Unable to update the <game> Runtime Environment.");
    startRuntimeFailedMessage =
        t("Unable to start the <game> Runtime Environment. This is most likely caused by a corruption. Please try to "
          "reinstall <game>.");
    startFromDiskImageMessage =
        t("Unable to start <game>, if you are running from a dmg, please drag to Applications and try again.");
    networkLibraryFailedMessage = t("Unable to initialize the network library.");
    qrxInitFailedMessage =
        t("Failed to initialize QRX, please make sure Zelkon App and Tavel Services are up to date and running.");
    downloadLauncherUpdateFailedMessage = t("Unable to download the launcher update. Launching previous version...");
    updateLauncherFailedMessage = t("Unable to update the launcher.");
    downloadBootstrapUpdateFailedMessage = t("Unable to download the bootstrap update. Launching previous version...");
    updateBootstrapFailedMessage = t("Unable to update the bootstrap.");
    launcherTitle = t("<game> Launcher");
}
