#pragma once
// The temporary directory named by the environment.
#include <string>

namespace util {

// The first of TMPDIR, TMP, TEMP and TEMPDIR that is set to a non-empty value; "/tmp" when none
// is. An empty variable counts as unset, so it never yields an empty (current-directory) path.
std::string tempDirectoryFromEnvironment();

}  // namespace util
