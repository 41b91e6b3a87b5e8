#pragma once
// The launcher's readers of its JSON files (application/utils/LauncherPreferenceFileReaders.h),
// for the update check's tests in the common tree, which include nothing of the application.
#include "updating/checking/PreferenceFileReaders.h"

namespace testsupport {

[[nodiscard]] updating::PreferenceFileReaders launcherReaders();

}  // namespace testsupport
