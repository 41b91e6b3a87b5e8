/*
 * Decides which variant names this system may use by comparing the C library's version text with a
 * minimum. The query for that text sits in one atomic function pointer shared by the process, so a
 * replacement affects every later check. An empty name is the signal on which the compatibility
 * walk steps down to the next lower variant.
 */
#include "updating/pravel/ComponentVariants.h"

#include "updating/shared/SemanticVersioning.h"
#include "utils/sentry/BreadcrumbLog.h"

#include <gnu/libc-version.h>

#include <atomic>

namespace UpdateTools {

namespace {

constexpr std::string_view kCore6533 = "core6533";
constexpr const char* kMinimumLibc = "2.29";

std::string systemLibcVersion() {
    return gnu_get_libc_version();
}

std::atomic<LibcVersionQuery> libcVersionQuery{&systemLibcVersion};

}  // namespace

LibcVersionQuery setLibcVersionQueryForTesting(LibcVersionQuery query) {
    // Null is swapped for the real query before it is stored, so the check can call the loaded
    // pointer without testing it.
    return libcVersionQuery.exchange(query != nullptr ? query : &systemLibcVersion);
}

bool isCore6533Supported() {
    const auto system = parseSemanticVersion(libcVersionQuery.load()());
    if (!system) {
        SENTRY_LOG(Error, Update) << "Unable to get the system version. System is likely not compatible with "
                                  << std::string(kCore6533);
        return false;
    }
    const auto minimum = parseSemanticVersion(kMinimumLibc);
    if (!minimum) {
        SENTRY_LOG(Error, Update) << "Unable to parse minimum version. System is likely not compatible with "
                                  << std::string(kCore6533);
        return false;
    }
    // Compared by number, not as text: 2.31 passes, 2.29 compares equal and passes, 2.9 is lower
    // and fails.
    if (SemVersion::Semver200_comparator::compare(*system, *minimum) < 0) {
        SENTRY_LOG(Warning, Update) << "System is not compatible with " << std::string(kCore6533);
        return false;
    }
    SENTRY_LOG(Info, Update) << "System is compatible with " << std::string(kCore6533);
    return true;
}

std::string_view getComponentName(BootstrapComponentVersion version) {
    if (version == BootstrapComponentVersion::Bootstrap) return "bootstrap";
    return {};
}

std::string_view getComponentName(CoreComponentVersion version) {
    switch (version) {
    case CoreComponentVersion::Core:
        return "core";
    case CoreComponentVersion::Core6533:
        return isCore6533Supported() ? kCore6533 : std::string_view();
    }
    return {};
}

}  // namespace UpdateTools
