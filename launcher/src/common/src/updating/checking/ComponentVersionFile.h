#pragma once
// The installed version of a component: the first 127 bytes of its version file, exactly as
// stored (no line end stripped).
#include "filesystem/path.h"

#include <string>

namespace updating {

inline constexpr std::size_t kMaxComponentVersionLength = 127;

// True when the file was opened and read; `version` changes only then. Failures are Info
// breadcrumbs of category "update".
[[nodiscard]] bool readComponentVersionFile(const orvane::filesystem::path& file, std::string& version);

// `version` = "unknown", `versionFile` = componentDirectory / ".version", then that file's content
// when it can be read.
void readCoreVersion(const orvane::filesystem::path& componentDirectory, std::string& version,
                     orvane::filesystem::path& versionFile);

}  // namespace updating
