#pragma once
// platform: what the program asks of the operating system (Linux implementation).
//
// No function reports an error code: unreadable links, a failing uname, a missing user entry or
// an empty HOME give empty results; the queries that can answer so are [[nodiscard]]. Only the
// two home-directory queries cache (the first non-empty answer is kept for the rest of the
// process); everything else asks the system on every call.
// Call them from one thread: getPreferredLanguages changes the process's LC_CTYPE locale for the
// duration of the call.
#include "filesystem/path.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class MessageBoxResult { Yes = 0, No = 1 };

bool isWindows();  // false
bool isMac();      // false
bool isLinux();    // true

// The last component of the target of /proc/self/exe (a one-component relative path), and the
// target without it. Both empty when the link cannot be read.
[[nodiscard]] orvane::filesystem::path getExecutableName();
[[nodiscard]] orvane::filesystem::path getExecutableDirectory();

// The user database entry of the real user id, overridden by a non-empty HOME; empty when
// neither. Cached once found.
[[nodiscard]] orvane::filesystem::path getHomeDirectory();
// getHomeDirectory(), else "." (the empty relative path). Cached once found.
orvane::filesystem::path getHomeDirectoryPath();
// getHomeDirectoryPath() joined with "." + name (".tundrel"); an empty name gives the home path.
orvane::filesystem::path getAppDataDirectory(const std::string& name);

std::string getOSName();                      // "Linux"
[[nodiscard]] std::string getOSVersion();     // uname release, e.g. "6.1.0-18-amd64"
[[nodiscard]] std::string getArchitecture();  // uname machine, normalised (amd64 -> x86_64, i686 -> x86, ...)
[[nodiscard]] bool is64BitOS();               // machine is exactly "x86_64" or "amd64"

// One element: the LC_CTYPE locale chosen by the environment (LC_ALL, LC_CTYPE, LANG) cut before
// its first '.', with '_' turned into '-' ("en_US.UTF-8" -> "en-US", "C" -> "C"). Empty when that
// locale cannot be set (not installed). The process locale is left as it was.
[[nodiscard]] std::vector<std::string> getPreferredLanguages();

// Some interface is up, running and not loopback, with an IPv4 or IPv6 address.
[[nodiscard]] bool isNetworkAvailable();

// Console message boxes: "MessageBox(<title>): <text>\n" on stderr; the yes/no form asks on
// stdout and reads one non-blank character from stdin ('y' or 'Y' is Yes, anything else or end
// of input is No).
void showMessageBox(const std::string& text, const std::string& title);
[[nodiscard]] MessageBoxResult showYesNoMessageBox(const std::string& text, const std::string& title);

std::int64_t getProcessId();
std::string getHomeDirectoryVariable();  // "$HOME"

namespace detail {
// The architecture table applied to a uname machine field; unknown names pass unchanged.
std::string normalizeMachineName(const std::string& machine);
}  // namespace detail

}  // namespace platform
