#include "utils/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets the four variables for one case and restores them afterwards.
class TempEnvironment {
public:
    TempEnvironment()
    {
        for (int i = 0; i < 4; ++i) {
            const char* v = std::getenv(kNames[i]);
            saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
            unsetenv(kNames[i]);
        }
    }
    ~TempEnvironment()
    {
        for (int i = 0; i < 4; ++i) {
            if (saved_[i])
                setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[4] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};

private:
    std::optional<std::string> saved_[4];
};

} // namespace

TEST(TempDirectory, FirstNonEmptyVariableInOrder)
{
    struct Case {
        const char* values[4]; // TMPDIR, TMP, TEMP, TEMPDIR; nullptr = unset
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
        TempEnvironment env;
        for (int i = 0; i < 4; ++i) {
            if (c.values[i])
                setenv(TempEnvironment::kNames[i], c.values[i], 1);
        }
        EXPECT_EQ(util::tempDirectoryFromEnvironment(), c.expected) << "expected " << c.expected;
    }
}
