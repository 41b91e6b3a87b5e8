// Builds one Settings from its own arguments, as bootstrapMain does, and prints what it holds as
// "key=value" lines (line feeds written as "\n"), then every log record as "log=<level> <text>".
#include "application/utils/settings/Settings.h"

#include "log_capture.h"

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Keeps each value on one output line, because SettingsTest splits the output at line feeds. Only
// the line feed is replaced; a backslash already in the text stays as it is.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// An empty path prints as an empty value, without asking string() for it.
std::string text(const orvane::filesystem::path& p) {
    return p.empty() ? std::string() : p.string();
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the locale from the environment, where SettingsTest sets LC_ALL, before Settings asks
    // for the system's languages.
    std::setlocale(LC_ALL, "");
    // Must exist before Settings is built, since the constructor already logs.
    testsupport::LogCapture log;
    // Leaves out the program name. The vector has to live as long as settings, which only refers
    // to it.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const Settings settings(args);

    char cwd[4096] = {};
    const auto print = [](const char* key, const std::string& value) {
        std::cout << key << '=' << escaped(value) << '\n';
    };
    // Read after construction, so it shows the directory that Settings moved to.
    print("cwd", ::getcwd(cwd, sizeof cwd) ? cwd : "");
    print("appDirectory", text(settings.appDirectory));
    print("workDir", text(settings.workDir));
    // Tells a relative work folder from a rooted one by the root part of the path.
    print("workDirRooted", settings.workDir.root.empty() ? "no" : "yes");
    print("executableName", text(settings.executableName));
    print("launcherComponentDir", text(settings.launcherComponentDir));
    print("updateDir", text(settings.updateDir));
    print("tmpDir", text(settings.tmpDir));
    print("stagingDir", text(settings.stagingDir));
    // The prefix keeps a lockDir given with an empty value ("present:") apart from one that was
    // not given ("absent").
    print("lockDir", settings.lockDir ? "present:" + text(*settings.lockDir) : "absent");
    print("updateMode", std::to_string(settings.updateMode.value()));
    print("startDirectoryError", settings.startDirectoryError);
    print("applicationDirectoryError", settings.applicationDirectoryError);
    print("valid", settings.isStartDirectoryValid() ? "yes" : "no");
    print("accessible", settings.isApplicationDirectoryAccessible() ? "yes" : "no");
    print("launcherTitle", settings.launcherTitle);
    print("networkLibraryFailedMessage", settings.networkLibraryFailedMessage);
    print("startRuntimeFailedMessage", settings.startRuntimeFailedMessage);
    print("updateLauncherFailedMessage", settings.updateLauncherFailedMessage);
    print("updateGameLauncherFailedMessage", settings.updateGameLauncherFailedMessage);
    std::string forwarded;
    // The first forwarded argument begins with "--", so an empty string here means that nothing
    // has been added yet.
    for (const std::string& a : settings.getForwardedArguments())
        forwarded += (forwarded.empty() ? "" : "|") + a;
    print("forwarded", forwarded);
    print("applicationData", text(getApplicationDataDirectory()));
    print("launcherName", getLauncherName());
    // These lines share the key "log", which is why SettingsTest collects the output in a
    // multimap.
    for (const auto& record : log.records())
        print("log", record.level + " " + record.text);
    return 0;
}
