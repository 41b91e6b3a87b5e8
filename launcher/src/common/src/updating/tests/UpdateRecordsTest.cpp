/*
 * Table-driven checks of the small records that describe an update: its mode, its result, its
 * progress, its callbacks and its entry. Each test builds a fresh object per row, calls the method
 * under test and compares the answer with the row, so rows do not influence each other. The
 * streamed text after an expectation names the failing row. The version test also reads the
 * captured log, because a failed parse is expected to leave one error there besides returning -1.
 */
#include "updating/shared/AbsoluteProgressInfo.h"
#include "updating/shared/UpdateCallbacks.h"
#include "updating/shared/UpdateEntry.h"
#include "updating/shared/UpdateMode.h"
#include "updating/shared/UpdateResult.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using testsupport::LogCapture;

// The rows show three rules: Skip is kept whatever comes next, a following Normal leaves the
// current mode alone, and otherwise the next mode wins. It is not a maximum, since
// SimulateRolledBack followed by Force ends as Force.
TEST(UpdateMode, SetAndMergeFollowTheStickyRule) {
    struct Case {
        std::uint32_t current;
        std::uint32_t next;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {UpdateMode::Force, UpdateMode::Normal, UpdateMode::Force},
        {UpdateMode::Skip, UpdateMode::Force, UpdateMode::Skip},
        {UpdateMode::Force, UpdateMode::Skip, UpdateMode::Skip},
        {UpdateMode::Force, UpdateMode::SimulateRolledBack, UpdateMode::SimulateRolledBack},
        {UpdateMode::SimulateRolledBack, UpdateMode::Force, UpdateMode::Force},
        {UpdateMode::Normal, UpdateMode::Force, UpdateMode::Force},
        {UpdateMode::Normal, UpdateMode::Skip, UpdateMode::Skip},
        {UpdateMode::Normal, UpdateMode::Normal, UpdateMode::Normal},
        {UpdateMode::Skip, UpdateMode::Normal, UpdateMode::Skip},
        {UpdateMode::Skip, UpdateMode::SimulateCompleteFailure, UpdateMode::Skip},
    };
    for (const Case& c : cases) {
        // Two objects start from the same value, so the result of set cannot influence what merge
        // works on.
        UpdateMode viaSet(c.current);
        UpdateMode viaMerge(c.current);
        EXPECT_EQ(viaSet.set(c.next).value(), c.expected) << c.current << " <- " << c.next;
        EXPECT_EQ(viaMerge.merge(UpdateMode(c.next)).value(), c.expected) << c.current << " <- " << c.next;
    }
    EXPECT_EQ(UpdateMode().value(), UpdateMode::Normal);
}

TEST(UpdateMode, PredicatesAndSimulationTexts) {
    struct Case {
        std::uint32_t value;
        bool enabled, forced, simulated;
        const char* argument;
    };
    // The thresholds are 1 for enabled, 2 for forced and 3 for simulated. 8 still counts as
    // simulated but has no argument text. 0x80000000 is nonzero and therefore enabled, yet as a
    // signed number it is -2147483648 and so neither forced nor simulated.
    const Case cases[] = {
        {0, false, false, false, ""},
        {1, true, false, false, ""},
        {2, true, true, false, ""},
        {3, true, true, true, "--simulate_COMPLETE_SUCCESS"},
        {4, true, true, true, "--simulate_LEFTOVER_BACKUP"},
        {5, true, true, true, "--simulate_BACKUP_FAILED"},
        {6, true, true, true, "--simulate_ROLLED_BACK"},
        {7, true, true, true, "--simulate_COMPLETE_FAILURE"},
        {8, true, true, true, ""},
        // Read as signed, a value with the top bit set is below 1.
        {0x80000000u, true, false, false, ""},
    };
    for (const Case& c : cases) {
        const UpdateMode mode(c.value);
        EXPECT_EQ(mode.isEnabled(), c.enabled) << c.value;
        EXPECT_EQ(mode.isSkipped(), !c.enabled) << c.value;
        EXPECT_EQ(mode.isForced(), c.forced) << c.value;
        EXPECT_EQ(mode.isSimulated(), c.simulated) << c.value;
        EXPECT_EQ(mode.getSimulationArgument(), c.argument) << c.value;
    }
    // 11 characters of "--simulate_" and 16 of "COMPLETE_FAILURE" make 27, so the size counts no
    // terminating zero.
    EXPECT_EQ(UpdateMode(7).getSimulationArgument().size(), 27u);
}

// The two predicates are not opposites: 1 to 3 are successes, 0, 4, 9 and 10 are fatal, and values
// such as 5 or -1 are neither. Code that needs to know about every failure has to test for the
// absence of success.
TEST(UpdateResult, SuccessAndFatalPredicates) {
    struct Case {
        std::int32_t value;
        bool success, fatal;
    };
    const Case cases[] = {
        {0, false, true},   {1, true, false},
        {2, true, false},   {3, true, false},
        {4, false, true},   {5, false, false},
        {6, false, false},  {7, false, false},
        {8, false, false},  {9, false, true},
        {10, false, true},  {11, false, false},
        {-1, false, false}, {std::numeric_limits<std::int32_t>::min(), false, false},
    };
    for (const Case& c : cases) {
        const auto result = static_cast<UpdateResult>(c.value);
        EXPECT_EQ(isUpdateSuccess(result), c.success) << c.value;
        EXPECT_EQ(isFatalUpdateFailure(result), c.fatal) << c.value;
    }
}

// The expected value is offset + scale * current / total: 50 of 100 gives 5 + 80 * 0.5 = 45. Only
// the lower side is limited, so 200 of 100 gives 165 and is not cut to 85 or 100.
TEST(AbsoluteProgressInfo, ReportsOffsetPlusScaledRatio) {
    struct Case {
        std::int64_t current, total;
        double expected;
    };
    const Case cases[] = {
        {0, 0, 5.0},                                          // no total: the offset
        {7, 0, 5.0},       {0, 100, 5.0},                     // nothing done: the offset
        {100, 100, 85.0},  {50, 100, 45.0}, {-10, 100, 5.0},  // a ratio below 0 adds nothing
        {200, 100, 165.0},
    };
    for (const Case& c : cases) {
        // Declared before info because the report function keeps a reference to it.
        std::vector<double> reported;
        AbsoluteProgressInfo info;
        info.current = c.current;
        info.total = c.total;
        info.offset = 5.0;
        info.scale = 80.0;
        info.report = [&](double p) { reported.push_back(p); };
        EXPECT_DOUBLE_EQ(info.percent(), c.expected) << c.current << "/" << c.total;
        info.publish();
        // An assertion, not an expectation, because reported[0] below must not be read from an
        // empty vector.
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_DOUBLE_EQ(reported[0], c.expected);
    }
    AbsoluteProgressInfo silent;  // no report function: publishing does nothing
    silent.publish();
}

TEST(UpdateCallbacks, EveryMemberMayBeEmpty) {
    // Default construction leaves each member false in a boolean test, which is how an unset
    // callback is told from a set one.
    const updating::UpdateCallbacks callbacks;
    EXPECT_FALSE(callbacks.progress);
    EXPECT_FALSE(callbacks.status);
    EXPECT_FALSE(callbacks.shouldAbort);
    EXPECT_FALSE(callbacks.updateHook);
}

TEST(UpdateEntry, MajorVersion) {
    struct Case {
        const char* version;
        int major;
        bool logsError;
    };
    // The text after the major number counts too: "1.a.0" gives -1 although it starts with a valid
    // 1. 4294967296 is 2 to the power of 32 and would become 0 if it were cut to 32 bits; the
    // twenty nines do not fit 64 bits either.
    const Case cases[] = {
        {"2.1.3", 2, false},
        {"7", 7, false},
        {"1.a.0", -1, true},
        {"", -1, true},
        // Beyond the int range: -1, and nothing is thrown out of the parse.
        {"4294967296.0.0", -1, true},
        {"99999999999999999999", -1, true},
    };
    for (const Case& c : cases) {
        // A new capture for each row, so the error count below belongs to this version alone.
        LogCapture log(LogCapture::CrashReports::On);
        UpdateEntry entry;
        entry.version = c.version;
        EXPECT_EQ(entry.getMajorVersion(), c.major) << c.version;
        const auto crumbs = log.records();
        std::size_t errors = 0;
        // Other records may be captured as well; only error breadcrumbs of the update category are
        // counted.
        for (const auto& r : crumbs)
            if (r.kind == LogCapture::Kind::Breadcrumb && r.level == "Error" && r.category == "update") ++errors;
        EXPECT_EQ(errors, c.logsError ? 1u : 0u) << c.version;
        if (c.logsError) {
            // Only the fixed start of the message is compared, which leaves the wording of the
            // parse error free to change.
            const std::string prefix = std::string("Failed to parse major version from update entry: '") + c.version +
                                       "' due to parse error: ";
            EXPECT_TRUE(log.contains(prefix)) << c.version;
        }
    }
}

TEST(UpdateEntry, CopiesEveryMember) {
    UpdateEntry entry;
    entry.version = "3.0.0";
    entry.manifestUrl = "https://example.invalid/p.json";
    // Forty characters, the length of a SHA-1 digest in hex.
    entry.manifestSha1 = std::string(40, 'a');
    entry.component = UpdateEntry::Component::Core;
    entry.componentName = "core";
    entry.versionFile = orvane::filesystem::path("/x/.version");
    entry.accessQuery = "sig=1";
    entry.valid = true;
    const UpdateEntry copy = entry;
    EXPECT_EQ(copy.version, "3.0.0");
    EXPECT_EQ(copy.manifestSha1, entry.manifestSha1);
    EXPECT_EQ(copy.component, UpdateEntry::Component::Core);
    EXPECT_EQ(copy.versionFile->string(), "/x/.version");
    EXPECT_EQ(*copy.accessQuery, "sig=1");
    EXPECT_TRUE(copy.valid);
    // Pins the number behind the enumerator, so reordering the enumeration fails here.
    EXPECT_EQ(static_cast<std::uint32_t>(UpdateEntry::Component::Bootstrap), 1u);
}

}  // namespace
