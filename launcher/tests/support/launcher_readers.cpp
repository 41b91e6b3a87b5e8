/*
 * Forwards to the application's reader factory, so callers need not include its header.
 */
#include "launcher_readers.h"

#include "application/utils/LauncherPreferenceFileReaders.h"

namespace testsupport {

updating::PreferenceFileReaders launcherReaders() {
    return launcherPreferenceFileReaders();
}

}  // namespace testsupport
