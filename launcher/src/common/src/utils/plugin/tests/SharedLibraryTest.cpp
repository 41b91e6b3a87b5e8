/*
 * Tests which owner holds an opened library and where the loader looks for a bare file name. The
 * test components record their own Load and Unload, so the record shows when a library was really
 * closed, which the owner's state alone could not prove.
 */
#include "PluginTestSupport.h"
#include "utils/plugin/LauncherPlugin.h"
#include "utils/plugin/SharedLibrary.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <unistd.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

int unloads(const std::vector<coretest::Event>& events, const std::string& variant) {
    int n = 0;
    for (const auto& event : coretest::eventsNamed(events, "Unload")) {
        // The comparison adds 1 or 0; the size check comes first, so an event without a second
        // field is never indexed there.
        n += event.size() > 1 && event[1] == variant;
    }
    return n;
}

// Runs the test body in another working directory and returns to the old one.
class InDirectory {
public:
    // The old directory is read before the body changes it. It belongs to the whole process, so
    // later tests depend on its return.
    explicit InDirectory(const std::string& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

}  // namespace

TEST_F(PluginTest, MovingHandsTheLibraryOverAndClosesOnce) {
    {
        SharedLibrary first = SharedLibrary::load(TUNDREL_CORE_FIXTURE_FULL);
        ASSERT_TRUE(first.isLoaded());
        SharedLibrary second(std::move(first));
        // Reading a moved-from owner is intended: the move leaves it empty, not unspecified.
        EXPECT_FALSE(first.isLoaded());
        EXPECT_EQ(first.getSymbol("RunLauncher"), nullptr);
        EXPECT_TRUE(second.isLoaded());
        EXPECT_NE(second.getSymbol("RunLauncher"), nullptr);
        EXPECT_EQ(second.getSymbol("NoSuchEntryPoint"), nullptr);
        SharedLibrary third;
        third = std::move(second);
        EXPECT_FALSE(second.isLoaded());
        EXPECT_EQ(unloads(events(), "full"), 0);
    }
    // All three owners are gone by now, but only the last one still held a handle, hence a single
    // Unload.
    EXPECT_THAT(names(), ElementsAre("Load", "Unload"));
}

TEST_F(PluginTest, AssigningOverAHeldLibraryClosesIt) {
    SharedLibrary held = SharedLibrary::load(TUNDREL_CORE_FIXTURE_FULL);
    ASSERT_TRUE(held.isLoaded());
    // The new library is opened before the assignment closes the old one, so both are open for a
    // moment.
    held = SharedLibrary::load(TUNDREL_CORE_FIXTURE_MINIMAL);
    EXPECT_TRUE(held.isLoaded());
    EXPECT_EQ(unloads(events(), "full"), 1);
    EXPECT_EQ(unloads(events(), "minimal"), 0);
    held.close();
    EXPECT_FALSE(held.isLoaded());
    // Closing an empty owner must not add a second Unload.
    held.close();
    EXPECT_EQ(unloads(events(), "minimal"), 1);
}

// A name without "/" means the file in the working directory, never a search of the library path:
// "libc.so.6" is loaded in this very process, yet it is not found here.
TEST_F(PluginTest, NameWithoutSlashIsNeverSearchedFor) {
    InDirectory here(dir.path());
    SharedLibrary libc = SharedLibrary::load(orvane::filesystem::path("libc.so.6"));
    EXPECT_FALSE(libc.isLoaded());
    auto records = newLinesWith("Failed to load ");
    ASSERT_EQ(records.size(), 1u);
    // The caller's text comes first; the path with "./" is from the loader's own message.
    EXPECT_THAT(records[0], HasSubstr("Failed to load libc.so.6: ./libc.so.6: "));

    // The counterpart: the same kind of bare name loads once the file is in the working directory.
    std::filesystem::copy_file(TUNDREL_CORE_FIXTURE_MINIMAL, dir / "liblauncher.so");
    LauncherPlugin plugin(orvane::filesystem::path("liblauncher.so"), LauncherPlugin::LauncherType::Tundrel);
    EXPECT_EQ(plugin.getStatus(), LauncherPlugin::Status::Loaded);
}
