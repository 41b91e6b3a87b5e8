/*
 * Sets the four variables in several combinations and checks which value
 * tempDirectoryFromEnvironment picks.
 */
#include "utils/support/TempDirectory.h"

#include "scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Must keep the order of Case::values, since the loop below pairs both arrays by index.
constexpr const char* kNames[4] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};

}  // namespace

TEST(TempDirectory, FirstNonEmptyVariableInOrder) {
    struct Case {
        const char* values[4];  // TMPDIR, TMP, TEMP, TEMPDIR; nullptr = unset
        const char* expected;
    };
    const Case cases[] = {
        {{nullptr, nullptr, nullptr, nullptr}, "/tmp"},
        {{"/a", "/b", "/c", "/d"}, "/a"},
        {{nullptr, "/var/tmp", nullptr, nullptr}, "/var/tmp"},
        {{nullptr, nullptr, nullptr, "/d"}, "/d"},
        // An empty variable counts as unset.
        {{"", "/b", nullptr, nullptr}, "/b"},
        {{"", "", "", ""}, "/tmp"},
    };
    for (const auto& c : cases) {
        // Comes before any setenv: the case of four nullptrs expects "/tmp", which holds only
        // while none of the names has a value.
        testsupport::ScopedEnv env{kNames[0], kNames[1], kNames[2], kNames[3]};
        for (int i = 0; i < 4; ++i) {
            // A nullptr leaves its variable alone, whereas "" sets it to an empty value.
            if (c.values[i]) setenv(kNames[i], c.values[i], 1);
        }
        EXPECT_EQ(util::tempDirectoryFromEnvironment(), c.expected) << "expected " << c.expected;
    }
}
