/*
 * Tries four environment variables in a fixed order and falls back to a constant path.
 */
#include "utils/support/TempDirectory.h"

#include <cstdlib>

namespace util {

std::string tempDirectoryFromEnvironment() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "/tmp";
}

}  // namespace util
