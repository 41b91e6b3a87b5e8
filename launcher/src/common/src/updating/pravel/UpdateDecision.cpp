/*
 * Turns the releases manifest into an update entry per component and then decides whether to apply
 * it. The first half picks a name through the compatibility walk, looks it up and copies the
 * release's fields into the entry; the second half judges that entry against the installed
 * version, the mode and the sibling's entry. The entry's valid flag carries a failed lookup from
 * one half to the other. Since each component is judged with its sibling at hand, both entries
 * have to be built before either is judged.
 */
#include "updating/pravel/UpdateDecision.h"

#include "updating/pravel/CompatibilityWalk.h"
#include "utils/sentry/BreadcrumbLog.h"

namespace UpdateTools {

namespace {

using Component = UpdateEntry::Component;

std::string_view selectComponent(Component kind, const updating::remote::Releases& releases) {
    switch (kind) {
    case Component::Bootstrap:
        return selectBootstrapComponent(releases);
    case Component::Core:
        return selectCoreComponent(releases);
    case Component::None:
        break;
    }
    return selectNoComponent(releases);
}

}  // namespace

std::optional<updating::remote::Release> findReleaseForComponent(const updating::remote::Releases& releases,
                                                                 std::string_view name) {
    // The walk may hand back the name of variant 0 without having found it in the manifest, so
    // this lookup can still fail after a selection.
    const auto found = releases.find(std::string(name));
    if (found == releases.end()) {
        SENTRY_LOG(Warning, Update) << "Unable to find release for component: " << std::string(name);
        return std::nullopt;
    }
    // Returns a copy, so the result does not depend on how long the map lives.
    return found->second;
}

template <UpdateEntry::Component Kind>
UpdateEntry determineUpdate(const std::optional<std::string>& accessQuery, const updating::remote::Releases& releases,
                            const std::optional<orvane::filesystem::path>& versionFile) {
    UpdateEntry entry;
    // Set before the lookup, so that even an entry returned as not valid tells which kind it was
    // meant for.
    entry.component = Kind;
    const std::string_view name = selectComponent(Kind, releases);
    const auto release = findReleaseForComponent(releases, name);
    if (!release) {
        SENTRY_LOG(Warning, Update) << "Unable to determine update for component.";
        return entry;
    }
    entry.componentName = std::string(name);
    entry.version = release->version.name;
    entry.manifestUrl = release->manifest.url;
    entry.manifestSha1 = release->manifest.sha1;
    entry.versionFile = versionFile;
    entry.accessQuery = accessQuery;
    // Set last, once a release was found and its fields are copied; both shouldUpdate and the
    // sibling check test this flag before they use the versions.
    entry.valid = true;
    return entry;
}

// The template's body is in this file, so each kind that other files may ask for has to be
// instantiated here. A new kind needs its own line, and a case in selectComponent and in
// isCompatibleWithSibling.
template UpdateEntry determineUpdate<Component::None>(const std::optional<std::string>&,
                                                      const updating::remote::Releases&,
                                                      const std::optional<orvane::filesystem::path>&);
template UpdateEntry determineUpdate<Component::Bootstrap>(const std::optional<std::string>&,
                                                           const updating::remote::Releases&,
                                                           const std::optional<orvane::filesystem::path>&);
template UpdateEntry determineUpdate<Component::Core>(const std::optional<std::string>&,
                                                      const updating::remote::Releases&,
                                                      const std::optional<orvane::filesystem::path>&);

UpdateEntry determineBootstrapUpdate(const std::optional<std::string>& accessQuery,
                                     const updating::remote::Releases& releases,
                                     const std::optional<orvane::filesystem::path>& versionFile) {
    return determineUpdate<Component::Bootstrap>(accessQuery, releases, versionFile);
}

UpdateEntry determineCoreUpdate(const std::optional<std::string>& accessQuery,
                                const updating::remote::Releases& releases,
                                const std::optional<orvane::filesystem::path>& versionFile) {
    return determineUpdate<Component::Core>(accessQuery, releases, versionFile);
}

bool isCompatibleWithSibling(const UpdateEntry& entry, const UpdateEntry& sibling) {
    const std::string& name = entry.componentName;
    // shouldUpdate has already turned such an entry away, so this answer matters only to direct
    // callers.
    if (!entry.valid) {
        SENTRY_LOG(Error, Update) << "Unable to determine sibling compatibilty for " << name
                                  << " because the update entry is invalid.";
        return true;
    }
    // A sibling with no release in the manifest does not hold back this component's update.
    if (!sibling.valid) {
        SENTRY_LOG(Info, Update) << "Unable to determine compatibility for sibling of " << name
                                 << " because the update entry is invalid.";
        return true;
    }
    const int major = entry.getMajorVersion();
    const int siblingMajor = sibling.getMajorVersion();
    // Both majors must be tested before the switch. An unreadable 0 would otherwise be compared as
    // a real version: a core of 0 with bootstrap 1 would reach 1 >= 2 and block the update.
    if (major <= 0) {
        SENTRY_LOG(Error, Update) << "Unable to determine sibling compatibilty for " << name
                                  << " because the major version is invalid. "
                                  << "But assuming it's compatible to not block the update.";
        return true;
    }
    if (siblingMajor <= 0) {
        SENTRY_LOG(Error, Update) << "Unable to determine compatibility for sibling of " << name
                                  << " because the sibling major version is invalid. "
                                  << "But assuming it's compatible to not block the update.";
        return true;
    }
    switch (entry.component) {
    case Component::Bootstrap:
        // Bootstrap 1 with core 2 passes and with core 3 fails; bootstrap 2 with core 2 fails,
        // since 2 >= 3 is false.
        return major == 1 ? siblingMajor == 2 : siblingMajor >= 3;
    case Component::Core:
        // The view from the core's side: core 3 with bootstrap 2 passes, with bootstrap 1 it
        // fails. The sibling's major comes from its entry, so what is compared is the pair on
        // offer, not the sibling that is installed.
        return major == 2 ? siblingMajor == 1 : siblingMajor >= 2;
    case Component::None:
        break;
    }
    SENTRY_LOG(Warning, Update) << "Unable to determine sibling compatibilty for " << name
                                << " because it is not a known component. "
                                << "But assuming it's compatible to not block the update.";
    return true;
}

bool shouldUpdate(const UpdateEntry& entry, const UpdateMode& mode, std::string_view installedVersion,
                  const UpdateEntry& sibling) {
    const std::string& name = entry.componentName;
    if (!entry.valid) {
        SENTRY_LOG(Warning, Update) << "Unable to update " << name << " due to invalid update entry.";
        return false;
    }
    // Any difference counts, not just a higher version: with "2.2.0" installed and "2.1.0" in the
    // manifest this is true, so a channel can also move a system back. The result is kept until
    // the end, because the mode may still overrule it either way.
    const bool needed = entry.version != installedVersion;
    if (!needed) {
        SENTRY_LOG(Info, Update) << "Version of " << name << " is current, no action is necessary. "
                                 << "But we may still force an update...";
    } else {
        SENTRY_LOG(Info, Update) << "We should change " << name << " "
                                 << "from " << std::string(installedVersion) << " to " << entry.version;
    }
    if (!isCompatibleWithSibling(entry, sibling)) {
        SENTRY_LOG(Warning, Update) << "Skipping update for " << name
                                    << " because it is not compatible with its sibling component.";
        return false;
    }
    // Tested before the skip, so a mode that is both forced and skipped updates. It also returns
    // true for a version that is already current, which makes a reinstall possible.
    if (mode.isForced()) {
        SENTRY_LOG(Info, Update) << name << " update forced";
        return true;
    }
    // Holds back even an update that is needed.
    if (mode.isSkipped()) {
        SENTRY_LOG(Info, Update) << name
                                 << " update ignored because of command line options or previous update failure.";
        return false;
    }
    if (needed) {
        SENTRY_LOG(Info, Update) << name << " update is needed.";
        return true;
    }
    SENTRY_LOG(Info, Update) << name << " is current";
    return false;
}

}  // namespace UpdateTools
