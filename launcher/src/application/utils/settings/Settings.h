#pragma once
// Settings: the bootstrapper's start-up configuration, built once from the command line (without
// the program name), the launcher settings file and the system's language.
//
// Construction changes the process's current directory to the executable's directory (relative
// paths resolve there from then on), creates the missing directories, and translates every
// user-visible failure message once. It never fails and never throws: an unusable work or
// application directory is reported only through startDirectoryError and
// applicationDirectoryError (untranslated texts), tested by isStartDirectoryValid and
// isApplicationDirectoryAccessible.
//
// Options (each argument is tested in this order; the first match decides; others are skipped):
//   "--workDir" v, "--tmpDir" v, "--stagingDir" v, "--lockDir" v, "--skipUpdate" (Skip),
//   "--repair" (Force), "--launcherComponentDir" v (then Skip).
// Matching lowers both texts and is a prefix test ("--REPAIRxyz" is "--repair"). A value is what
// follows the first "=", else the next argument (which is still tested as an option itself).
#include "updating/shared/UpdateMode.h"
#include "filesystem/path.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

class Settings {
public:
    explicit Settings(const std::vector<std::string>& args);

    [[nodiscard]] bool isStartDirectoryValid() const { return startDirectoryError.empty(); }
    [[nodiscard]] bool isApplicationDirectoryAccessible() const { return applicationDirectoryError.empty(); }

    // The value of the option at `option` (an iterator into args); none when it has neither "="
    // nor a following argument.
    [[nodiscard]] std::optional<std::string> getOptionValue(std::vector<std::string>::const_iterator option) const;
    // Defaults the staging directory and creates every missing directory; creation failures
    // are ignored (the flows that need a directory report it). Leaves ec clear.
    void prepareDirectories(std::error_code& ec);
    // From the first argument that begins with "--" through the last, without the exact
    // "--repair" and "--skipUpdate".
    [[nodiscard]] std::vector<std::string> getForwardedArguments() const;

    orvane::filesystem::path appDirectory;
    orvane::filesystem::path workDir;
    orvane::filesystem::path executableName;
    orvane::filesystem::path launcherComponentDir;
    orvane::filesystem::path updateDir;
    orvane::filesystem::path tmpDir;
    orvane::filesystem::path stagingDir;
    std::optional<orvane::filesystem::path> lockDir;
    UpdateMode updateMode;
    std::string downloadGameFailedMessage;
    std::string downloadNativeLauncherFailedMessage;
    std::string updateGameLauncherFailedMessage;
    std::string downloadRuntimeFailedMessage;
    std::string updateNativeLauncherFailedMessage;
    std::string relaunchBootstrapFailedMessage;
    std::string updateRuntimeFailedMessage;
    std::string startRuntimeFailedMessage;
    std::string startFromDiskImageMessage;
    std::string networkLibraryFailedMessage;
    std::string startDirectoryError;
    std::string applicationDirectoryError;
    std::string qrxInitFailedMessage;
    std::string downloadLauncherUpdateFailedMessage;
    std::string updateLauncherFailedMessage;
    std::string downloadBootstrapUpdateFailedMessage;
    std::string updateBootstrapFailedMessage;
    std::string launcherTitle;
    const std::vector<std::string>& args;

private:
    void readOptions();
    void enterApplicationDirectory();
    void prepareWorkDirectory();
    std::string chooseLocale() const;
    void translateMessages(const std::string& locale);
};

// The argument begins with the option, both lowered by util::toLower.
[[nodiscard]] bool matchesOption(const std::string& argument, const std::string& option);

// The option an argument stands for, tested in the order above (the first match decides).
enum class SettingsOption { None, WorkDir, TmpDir, StagingDir, LockDir, SkipUpdate, Repair, LauncherComponentDir };
[[nodiscard]] SettingsOption findSettingsOption(const std::string& argument);
// The home directory joined with ".tundrel".
[[nodiscard]] orvane::filesystem::path getApplicationDataDirectory();
// "Tundrel Launcher" (untranslated).
[[nodiscard]] std::string getLauncherName();
