/*
 * Checks the way from a list of releases to the decision to update: which core variant the C
 * library version allows, which component name is chosen, how an UpdateEntry is filled from that
 * release, whether its major version fits its sibling's, and whether mode and installed version
 * call for an update. Tests that may choose a core variant hold a ScopedLibcVersion, or the
 * version of the machine running them would decide the result. Tables often list the expected log
 * texts too, because different causes lead to the same result and only the records tell them
 * apart.
 */
#include "updating/pravel/CompatibilityWalk.h"
#include "updating/pravel/ComponentVariants.h"
#include "updating/pravel/UpdateDecision.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::LogCapture;
using updating::remote::Release;
using updating::remote::Releases;
using Component = UpdateEntry::Component;

// Replaces the C library's version for one test.
class ScopedLibcVersion {
public:
    // The version is stored before the query is installed, so the query cannot answer with an
    // older one. Only the pointer is kept, so the text must outlive this object; the tests pass
    // string literals.
    explicit ScopedLibcVersion(const char* version) {
        current() = version;
        previous_ = UpdateTools::setLibcVersionQueryForTesting([] { return std::string(current()); });
    }
    // Puts back the query that was installed before, also when a failed ASSERT leaves the test
    // early, so later tests do not see the replaced version.
    ~ScopedLibcVersion() { UpdateTools::setLibcVersionQueryForTesting(previous_); }

private:
    // Returns a reference to one static pointer, which lets the lambda read the version without
    // capturing anything. All objects share that slot: with two alive at once, both would answer
    // with the version set last.
    static const char*& current() {
        static const char* version = "";
        return version;
    }
    UpdateTools::LibcVersionQuery previous_;
};

// The patch number is the length of the name, so a version shows which release it came from:
// "core6533" gets 3.0.8, "core" 3.0.4 and "bootstrap" 3.0.9. The manifest URL carries the name as
// well.
Releases releasesNamed(const std::vector<std::string>& names) {
    Releases releases;
    for (const std::string& name : names) {
        Release release;
        release.version.name = "3.0." + std::to_string(name.size());
        release.manifest.url = "https://u.invalid/" + name + ".json";
        release.manifest.sha1 = std::string(40, 'b');
        releases.emplace(name, release);
    }
    return releases;
}

// Keeps the order of logging, which the callers compare. Restricting it to breadcrumbs matters
// because the same text can also be recorded as a line and would then count twice.
std::vector<std::string> warnings(const LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& r : log.records())
        if (r.kind == LogCapture::Kind::Breadcrumb && r.level == "Warning") out.push_back(r.text);
    return out;
}

TEST(ComponentVariants, CoreVariantFollowsTheCLibraryVersion) {
    struct Case {
        const char* libc;
        bool supported;
        const char* level;
        std::string record;
    };
    // The lowest version that passes is 2.29, compared number by number: "2.28.99" fails although
    // its patch is high, and "3" passes because it reads as 3.0.0. Texts that give no version are
    // refused like old ones, but with an Error instead of a Warning.
    const Case cases[] = {
        {"2.29", true, "Info", "System is compatible with core6533"},
        {"2.35", true, "Info", "System is compatible with core6533"},
        {"3", true, "Info", "System is compatible with core6533"},
        {"2.28", false, "Warning", "System is not compatible with core6533"},
        {"2.28.99", false, "Warning", "System is not compatible with core6533"},
        {"", false, "Error", "Unable to get the system version. System is likely not compatible with core6533"},
        {"2.x", false, "Error", "Unable to get the system version. System is likely not compatible with core6533"},
        {"4294967296.1", false, "Error",
         "Unable to get the system version. System is likely not compatible with core6533"},
    };
    for (const Case& c : cases) {
        ScopedLibcVersion libc(c.libc);
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_EQ(UpdateTools::isCore6533Supported(), c.supported) << c.libc;
        const auto crumb = log.find(c.record, LogCapture::Kind::Breadcrumb);
        ASSERT_TRUE(crumb.has_value()) << c.libc;
        EXPECT_EQ(crumb->text, c.record);
        EXPECT_EQ(crumb->level, c.level) << c.libc;
        EXPECT_EQ(crumb->category, "update");
        // The name depends on the system too: for an unsupported variant it is empty, so a caller
        // has to expect an empty name for a valid enumerator.
        EXPECT_EQ(UpdateTools::getComponentName(UpdateTools::CoreComponentVersion::Core6533),
                  c.supported ? "core6533" : "")
            << c.libc;
    }
}

TEST(ComponentVariants, NamesAndTheRepeatedCheck) {
    ScopedLibcVersion libc("2.31");
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_EQ(UpdateTools::getComponentName(UpdateTools::BootstrapComponentVersion::Bootstrap), "bootstrap");
    // A value that names no variant gives an empty name, here 1 for bootstrap and 2 for core
    // below, instead of falling back to a known component.
    EXPECT_EQ(UpdateTools::getComponentName(static_cast<UpdateTools::BootstrapComponentVersion>(1)), "");
    EXPECT_EQ(UpdateTools::getComponentName(UpdateTools::CoreComponentVersion::Core), "core");
    EXPECT_EQ(UpdateTools::getComponentName(static_cast<UpdateTools::CoreComponentVersion>(2)), "");
    // None of the names asked for so far needs the C library check, so it has not run yet.
    EXPECT_EQ(log.count("System is compatible with core6533", LogCapture::Kind::Breadcrumb), 0u);
    (void)UpdateTools::getComponentName(UpdateTools::CoreComponentVersion::Core6533);
    (void)UpdateTools::getComponentName(UpdateTools::CoreComponentVersion::Core6533);
    // The check runs and logs again on each request; its result is not remembered between calls.
    EXPECT_EQ(log.count("System is compatible with core6533", LogCapture::Kind::Breadcrumb), 2u);
}

TEST(CompatibilityWalk, ChoosesTheHighestListedVariantTheSystemRuns) {
    const std::string notListed6533 = "Unable to find release for core6533 component. Using core component.";
    const std::string notListedCore = "Unable to find release for core component. Using core component.";
    const std::string notSupported =
        "System is not compatible with version 1 of component. Continuing to check for other component versions.";
    struct Case {
        const char* libc;
        std::vector<std::string> listed;
        std::string chosen;
        std::vector<std::string> warnings;
    };
    // The walk tries core6533 first and then core. With 2.31 and only "core" listed, it warns
    // about core6533 and settles on core. With nothing listed it warns about both and still
    // returns "core", so the returned name does not prove that such a release exists. Names are
    // matched by exact case: "Core6533" and "CORE" count as not listed.
    const std::vector<Case> cases = {
        {"2.31", {"core6533", "core"}, "core6533", {}},
        {"2.31", {"core"}, "core", {notListed6533}},
        {"2.28", {"core6533", "core"}, "core", {"System is not compatible with core6533", notSupported}},
        {"2.31", {}, "core", {notListed6533, notListedCore}},
        {"2.31", {"Core6533", "CORE"}, "core", {notListed6533, notListedCore}},
    };
    for (const Case& c : cases) {
        ScopedLibcVersion libc(c.libc);
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_EQ(UpdateTools::selectCoreComponent(releasesNamed(c.listed)), c.chosen) << c.libc;
        EXPECT_EQ(warnings(log), c.warnings) << c.libc << " " << c.listed.size();
    }
}

TEST(CompatibilityWalk, BootstrapHasOneVariant) {
    {
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_EQ(UpdateTools::selectBootstrapComponent(releasesNamed({"bootstrap"})), "bootstrap");
        EXPECT_TRUE(warnings(log).empty());
    }
    // The block above ends the first capture, so the warnings compared below come from this call
    // alone. The name is "bootstrap" here too, although only "core" is listed.
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_EQ(UpdateTools::selectBootstrapComponent(releasesNamed({"core"})), "bootstrap");
    EXPECT_EQ(warnings(log),
              std::vector<std::string>{"Unable to find release for bootstrap component. Using core component."});
    // The list plays no part here: the name is empty even though a release is present.
    EXPECT_EQ(UpdateTools::selectNoComponent(releasesNamed({"core"})), "");
}

TEST(DetermineUpdate, FillsTheEntryFromTheChosenRelease) {
    ScopedLibcVersion libc("2.31");
    const orvane::filesystem::path versionFile("/opt/l/.version");
    const UpdateEntry core =
        UpdateTools::determineCoreUpdate(std::string("sig=1"), releasesNamed({"core6533", "core"}), versionFile);
    EXPECT_TRUE(core.valid);
    EXPECT_EQ(core.component, Component::Core);
    EXPECT_EQ(core.componentName, "core6533");
    // 3.0.8 can only come from the core6533 release, since "core" would give 3.0.4.
    EXPECT_EQ(core.version, "3.0.8");
    EXPECT_EQ(core.manifestUrl, "https://u.invalid/core6533.json");
    EXPECT_EQ(core.manifestSha1, std::string(40, 'b'));
    EXPECT_EQ(core.versionFile->string(), "/opt/l/.version");
    EXPECT_EQ(*core.accessQuery, "sig=1");

    LogCapture log(LogCapture::CrashReports::On);
    const UpdateEntry bootstrap =
        UpdateTools::determineBootstrapUpdate(std::nullopt, releasesNamed({"core"}), versionFile);
    // The walk still answers "bootstrap", but looking that name up in the list fails, which adds
    // the second and third warnings. The entry then keeps its component kind and nothing else, not
    // even the version file that was passed in, so valid has to be checked before the other fields
    // are used.
    EXPECT_FALSE(bootstrap.valid);
    EXPECT_EQ(bootstrap.component, Component::Bootstrap);
    EXPECT_TRUE(bootstrap.componentName.empty());
    EXPECT_TRUE(bootstrap.version.empty());
    EXPECT_FALSE(bootstrap.versionFile.has_value());
    EXPECT_EQ(warnings(log), (std::vector<std::string>{
                                 "Unable to find release for bootstrap component. Using core component.",
                                 "Unable to find release for component: bootstrap",
                                 "Unable to determine update for component.",
                             }));
}

// Sets just the fields that the sibling and update checks below vary; the manifest, version file
// and access query keep their defaults.
UpdateEntry entryOf(Component kind, const std::string& name, const std::string& version, bool valid = true) {
    UpdateEntry entry;
    entry.component = kind;
    entry.componentName = name;
    entry.version = version;
    entry.valid = valid;
    return entry;
}

TEST(SiblingCompatibility, MajorPairs) {
    struct Case {
        UpdateEntry entry, sibling;
        bool compatible;
    };
    // Bootstrap 1 goes with core 2, and bootstrap 2 with core 3. A change to one of these pairs
    // has to be made in both directions, since the rows ask the question from either side:
    // bootstrap 2 with core 2 is refused, and so is core 2 with bootstrap 2. Majors outside the
    // known pairs, such as 5 and 9, do not block each other.
    const Case cases[] = {
        {entryOf(Component::Bootstrap, "bootstrap", "1.0.0"), entryOf(Component::Core, "core", "2.5.0"), true},
        {entryOf(Component::Bootstrap, "bootstrap", "1.0.0"), entryOf(Component::Core, "core", "3.0.0"), false},
        {entryOf(Component::Bootstrap, "bootstrap", "2.0.0"), entryOf(Component::Core, "core", "2.0.0"), false},
        {entryOf(Component::Bootstrap, "bootstrap", "2.0.0"), entryOf(Component::Core, "core", "3.0.0"), true},
        {entryOf(Component::Bootstrap, "bootstrap", "5.0.0"), entryOf(Component::Core, "core", "9.0.0"), true},
        {entryOf(Component::Core, "core", "2.0.0"), entryOf(Component::Bootstrap, "bootstrap", "1.0.0"), true},
        {entryOf(Component::Core, "core", "2.0.0"), entryOf(Component::Bootstrap, "bootstrap", "2.0.0"), false},
        {entryOf(Component::Core, "core", "3.0.0"), entryOf(Component::Bootstrap, "bootstrap", "1.0.0"), false},
        {entryOf(Component::Core, "core", "3.0.0"), entryOf(Component::Bootstrap, "bootstrap", "2.0.0"), true},
        // Undecidable: compatible.
        {entryOf(Component::Core, "core", "3.0.0"), entryOf(Component::Bootstrap, "", "", false), true},
        {entryOf(Component::Core, "core", "x"), entryOf(Component::Bootstrap, "bootstrap", "1.0.0"), true},
        {entryOf(Component::Core, "core", "0.9.0"), entryOf(Component::Bootstrap, "bootstrap", "1.0.0"), true},
        {entryOf(Component::Core, "core", "3.0.0"), entryOf(Component::Bootstrap, "bootstrap", "4294967296"), true},
        {entryOf(Component::None, "odd", "3.0.0"), entryOf(Component::Core, "core", "1.0.0"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateTools::isCompatibleWithSibling(c.entry, c.sibling), c.compatible)
            << c.entry.componentName << " " << c.entry.version << " / " << c.sibling.version;
}

TEST(SiblingCompatibility, UndecidableCasesAreLogged) {
    struct Case {
        UpdateEntry entry, sibling;
        const char* level;
        std::string record;
    };
    // An invalid entry is an Error, while an invalid sibling is only Info. Major 0 is refused like
    // a text that does not parse, so "0.1.0" and "v1" both end in an invalid major version. The
    // first record has two spaces after "for" because the entry's name is empty.
    const Case cases[] = {
        {entryOf(Component::Core, "", "", false), entryOf(Component::Bootstrap, "bootstrap", "1.0.0"), "Error",
         "Unable to determine sibling compatibilty for  because the update entry is invalid."},
        {entryOf(Component::Core, "core", "3.0.0"), entryOf(Component::Bootstrap, "", "", false), "Info",
         "Unable to determine compatibility for sibling of core because the update entry is invalid."},
        {entryOf(Component::Core, "core", "0.1.0"), entryOf(Component::Bootstrap, "bootstrap", "1.0.0"), "Error",
         "Unable to determine sibling compatibilty for core because the major version is invalid. But assuming "
         "it's compatible to not block the update."},
        {entryOf(Component::Core, "core", "3.0.0"), entryOf(Component::Bootstrap, "bootstrap", "v1"), "Error",
         "Unable to determine compatibility for sibling of core because the sibling major version is invalid. But "
         "assuming it's compatible to not block the update."},
        {entryOf(Component::None, "odd", "3.0.0"), entryOf(Component::Core, "core", "1.0.0"), "Warning",
         "Unable to determine sibling compatibilty for odd because it is not a known component. But assuming it's "
         "compatible to not block the update."},
    };
    for (const Case& c : cases) {
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_TRUE(UpdateTools::isCompatibleWithSibling(c.entry, c.sibling)) << c.record;
        const auto crumb = log.find(c.record, LogCapture::Kind::Breadcrumb);
        ASSERT_TRUE(crumb.has_value()) << c.record;
        EXPECT_EQ(crumb->text, c.record);
        EXPECT_EQ(crumb->level, c.level);
    }
}

TEST(ShouldUpdate, ModeVersionsAndSibling) {
    const UpdateEntry bootstrap1 = entryOf(Component::Bootstrap, "bootstrap", "1.4.0");
    const UpdateEntry invalid = entryOf(Component::Bootstrap, "", "", false);
    struct Case {
        UpdateEntry entry;
        // Held as a number, which the failure messages below print, and turned back into an
        // UpdateMode for the call.
        std::uint32_t mode;
        std::string installed;
        UpdateEntry sibling;
        bool update;
        std::vector<std::string> records;  // Info and Warning breadcrumbs in order
    };
    // The order of the records shows the order of the steps: entry validity, version comparison,
    // sibling check, then mode. Force therefore overrides equal versions, but neither an invalid
    // entry nor an incompatible sibling. Versions are compared as texts, so an installed "2.0"
    // differs from "2.0.0" and leads to an update.
    const std::vector<Case> cases = {
        {entryOf(Component::Core, "core", "1.0.0"),
         UpdateMode::Normal,
         "1.0.0",
         invalid,
         false,
         {"Version of core is current, no action is necessary. But we may still force an update...",
          "Unable to determine compatibility for sibling of core because the update entry is invalid.",
          "core is current"}},
        {entryOf(Component::Core, "core", "2.0.1"),
         UpdateMode::Normal,
         "2.0.0",
         bootstrap1,
         true,
         {"We should change core from 2.0.0 to 2.0.1", "core update is needed."}},
        {entryOf(Component::Core, "core", "2.0.0"),
         UpdateMode::Normal,
         "2.0",
         bootstrap1,
         true,
         {"We should change core from 2.0 to 2.0.0", "core update is needed."}},
        {entryOf(Component::Core, "core", "2.0.0"),
         UpdateMode::Force,
         "2.0.0",
         bootstrap1,
         true,
         {"Version of core is current, no action is necessary. But we may still force an update...",
          "core update forced"}},
        {entryOf(Component::Core, "core", "2.0.1"),
         UpdateMode::Skip,
         "2.0.0",
         bootstrap1,
         false,
         {"We should change core from 2.0.0 to 2.0.1",
          "core update ignored because of command line options or previous update failure."}},
        {entryOf(Component::Bootstrap, "bootstrap", "2.0.0"),
         UpdateMode::Force,
         "1.0.0",
         entryOf(Component::Core, "core", "2.0.0"),
         false,
         {"We should change bootstrap from 1.0.0 to 2.0.0",
          "Skipping update for bootstrap because it is not compatible with its sibling component."}},
        {invalid, UpdateMode::Force, "1.0.0", bootstrap1, false, {"Unable to update  due to invalid update entry."}},
        // A version beyond the int range: no exception, compatible, decided by mode and versions.
        {entryOf(Component::Core, "core", "4294967296.0.0"),
         UpdateMode::Normal,
         "3.0.0",
         bootstrap1,
         true,
         {"We should change core from 3.0.0 to 4294967296.0.0", "core update is needed."}},
    };
    for (const Case& c : cases) {
        LogCapture log(LogCapture::CrashReports::On);
        // Starts as the opposite of the expected result, so a call that throws before the
        // assignment fails the comparison below as well.
        bool update = !c.update;
        EXPECT_NO_THROW(update = UpdateTools::shouldUpdate(c.entry, UpdateMode(c.mode), c.installed, c.sibling));
        EXPECT_EQ(update, c.update) << c.entry.version << " " << c.mode;
        // Errors are left out, so the last case lists only two records although its version, 2^32
        // as major, cannot be parsed.
        std::vector<std::string> records;
        for (const auto& r : log.records())
            if (r.kind == LogCapture::Kind::Breadcrumb && (r.level == "Info" || r.level == "Warning"))
                records.push_back(r.text);
        EXPECT_EQ(records, c.records) << c.entry.version << " " << c.mode;
    }
}

}  // namespace
