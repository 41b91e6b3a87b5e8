#pragma once
// The command line handed to the launcher-directory copy. Settings resolves a relative folder
// against the executable's own folder, and the copy's folder is another one: it would take
// "--workDir work" one folder deeper, and take the top-level road again there.
#include "filesystem/path.h"

#include <string>
#include <vector>

// The arguments with the relative value of every folder option ("--workDir", "--tmpDir",
// "--stagingDir", "--lockDir", "--launcherComponentDir") joined below `base`, in the form it
// was given ("--workDir=v" or "--workDir" "v"); everything else unchanged. A following argument
// that is itself an option stays as it is (Settings reads it as that option as well).
[[nodiscard]] std::vector<std::string> absoluteFolderArguments(const std::vector<std::string>& args,
                                                               const orvane::filesystem::path& base);
