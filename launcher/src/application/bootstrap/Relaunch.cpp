/*
 * Replaces the running process by the updated executable. relaunchArguments builds the filtered
 * strings; relaunch points a C argument vector into them, removes the lock file and calls execvp.
 */
#include "application/bootstrap/Relaunch.h"

#include "application/utils/settings/Settings.h"
#include "filesystem/base_filesystem.h"
#include "filesystem/directory_tree.h"
#include "utils/logging/LogMessage.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "mainLinux"

namespace fs = orvane::filesystem;

std::vector<std::string> relaunchArguments(const fs::path& executable, const std::vector<std::string>& args) {
    std::vector<std::string> result{executable.string()};
    // The match ignores case and looks at the beginning of the argument, so "--REPAIR" and
    // "--repairNow" are dropped too, while "--rep" stays.
    for (const std::string& argument : args)
        if (!matchesOption(argument, "--repair")) result.push_back(argument);
    return result;
}

void relaunch(const fs::path& executable, const std::vector<std::string>& args, const fs::path& lockFile) {
    std::vector<std::string> arguments = relaunchArguments(executable, args);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers lead into the strings of arguments, which must stay unchanged until execvp; the
    // vector has to end with a null pointer.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::error_code ec;
    // Has to happen before execvp, since no line after a successful execvp runs.
    if (!fs::remove_if_exists(fs::get_filesystem(), lockFile, ec) || ec)
        LOGGING_LOG(Error) << "Unable to remove pid lock file: " << ec.message();
    execvp(argv[0], argv.data());
    LOGGING_LOG(Error) << "Unable to relaunch " << executable << ": " << std::strerror(errno);
}
