#include "updating/shared/UpdateEntry.h"

#include "utils/semver/SemVersion.h"
#include "utils/sentry/BreadcrumbLog.h"

#include <exception>

int UpdateEntry::getMajorVersion() const {
    // Every failure of the parse is answered the same way: the version comes from the server, and
    // an exception here would end every start of the installed launcher.
    try {
        return SemVersion::Semver200_parser().parse(version).major;
    } catch (const std::exception& e) {
        SENTRY_LOG(Error, Update) << "Failed to parse major version from update entry: '" << version
                                  << "' due to parse error: " << e.what();
    }
    return -1;
}
