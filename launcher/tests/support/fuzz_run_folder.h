#pragma once
// A temporary folder for the whole run of a fuzz target, for inputs that must lie in a file:
// made on first use below `parent`, removed with its content when the process exits normally
// (after a corpus replay or a fuzzing session; a crash leaves it for the post-mortem).
//
//     const std::string& dir = fuzzsupport::runFolder(util::tempDirectoryFromEnvironment(), "x-fuzz");
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fuzzsupport {

inline const std::string& runFolder(const std::string& parent, const char* prefix) {
    struct Folder {
        std::string path;
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder = [&] {
        std::string pattern = parent + "/" + prefix + ".XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        return Folder{pattern};
    }();
    return folder.path;
}

}  // namespace fuzzsupport
