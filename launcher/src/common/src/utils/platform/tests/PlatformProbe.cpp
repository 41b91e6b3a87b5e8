// Runs one platform query in a fresh process and prints its answer, so tests can vary the
// environment, the user or the network namespace per case.
//   home | homepath       the path, then "|empty" when it is the empty path
//   cache                 home, then home again after HOME changed, one per line
//   appdata NAME          getAppDataDirectory(NAME)
//   net                   1 or 0
//   msgbox TEXT TITLE     shows the message box
//   yesno TEXT TITLE      asks; exit status 0 for Yes, 1 for No
#include "utils/platform/Platform.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

void printPath(const orvane::filesystem::path& p) {
    std::cout << p.string() << (p.empty() ? "|empty" : "") << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string command = argv[1];
    if (command == "home") {
        printPath(platform::getHomeDirectory());
    } else if (command == "homepath") {
        printPath(platform::getHomeDirectoryPath());
    } else if (command == "cache") {
        printPath(platform::getHomeDirectory());
        setenv("HOME", "/changed/later", 1);
        printPath(platform::getHomeDirectory());
    } else if (command == "appdata" && argc >= 3) {
        printPath(platform::getAppDataDirectory(argv[2]));
    } else if (command == "net") {
        std::cout << (platform::isNetworkAvailable() ? 1 : 0) << '\n';
    } else if (command == "msgbox" && argc >= 4) {
        platform::showMessageBox(argv[2], argv[3]);
    } else if (command == "yesno" && argc >= 4) {
        return platform::showYesNoMessageBox(argv[2], argv[3]) == platform::MessageBoxResult::Yes ? 0 : 1;
    } else {
        return 2;
    }
    return 0;
}
