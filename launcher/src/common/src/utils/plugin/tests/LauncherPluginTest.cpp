/*
 * Drives LauncherPlugin against test components and compares its status, the results of its calls
 * and the events that the component wrote to the record file. Loading and unloading are events
 * too, so an exact list also shows when the library was opened and closed. Where the Unload of a
 * successfully loaded plugin is checked, the plugin lives in an inner scope and the record is read
 * after it, because that event comes from the destructor.
 */
#include "PluginTestSupport.h"
#include "utils/logging/LogMessage.h"
#include "utils/logging/LogSystem.h"
#include "utils/plugin/LauncherPlugin.h"

#include <gmock/gmock.h>
#include <unistd.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Status = LauncherPlugin::Status;
using Type = LauncherPlugin::LauncherType;

namespace {

// Events that every successful load records before the first call of the host.
const std::vector<std::string> loadedEvents = {"Load", "GetABIVersion", "SetLauncherType"};

}  // namespace

TEST(LauncherPluginStatus, NamesOfEveryState) {
    const std::vector<std::pair<int, std::string_view>> cases = {
        {0, "NotLoaded"},
        {1, "LoadErrorNotPresent"},
        {2, "LoadErrorABIMismatch"},
        {3, "LoadErrorBadType"},
        {4, "Loaded"},
        {5, "INVALID"},
        {7, "INVALID"},
        {-1, "INVALID"},
    };
    for (const auto& [value, name] : cases) {
        // The enum has a fixed underlying type, so casting values outside 0 to 4, such as 5 and
        // -1, is well defined.
        EXPECT_EQ(LauncherPlugin::statusName(static_cast<Status>(value)), name) << "value " << value;
    }
}

// A library that cannot be opened: one Error record, no library, every call runs its default.
TEST_F(PluginTest, UnopenableLibraryIsNotPresent) {
    // One path has no file behind it, the other names a file that the loader rejects; both must
    // end in the same status.
    const std::string missing = dir / "absent/liblauncher.so";
    const std::string notElf = dir.write("liblauncher.so", "not a shared library\n");
    for (const std::string& file : {missing, notElf}) {
        LauncherPlugin plugin(file, Type::Tundrel);
        EXPECT_EQ(plugin.getStatus(), Status::LoadErrorNotPresent) << file;
        auto records = newLinesWith("Failed to load ");
        // newLinesWith takes the lines out of the capture, so the second pass does not count the
        // first one's record.
        ASSERT_EQ(records.size(), 1u) << file;
        EXPECT_THAT(records[0], StartsWith("[Error: "));
        // The text after the last colon is the loader's own wording and differs between the two
        // files, so it is left open.
        EXPECT_THAT(records[0], HasSubstr("] Failed to load " + file + ": "));
        EXPECT_EQ(plugin.runLauncher("a", "", "", 0, nullptr), 1);
        EXPECT_EQ(plugin.getABIVersion(), -1);
        // These return nothing: the test can only show that they do not crash and, by the empty
        // record at the end, that they reach no component.
        plugin.setBootstrapVersionInfo("2.1.3", "c", "t");
        plugin.setBootstrapLicenseInfo("{}");
        plugin.setUpdateManifestURL("https://x.invalid/");
        plugin.setLogger(nullptr);
    }
    EXPECT_THAT(events(), IsEmpty());
}

// Opened but unusable: closed again inside the constructor, nothing logged, nothing called later.
TEST_F(PluginTest, WrongABIVersionOrMissingEntryPointIsAMismatch) {
    for (const char* file : {TUNDREL_CORE_FIXTURE_ABI2, TUNDREL_CORE_FIXTURE_NO_VERSION_INFO}) {
        ::unlink(recordFile.c_str());
        // The record was removed just before, so the lists below hold the events of this file
        // alone.
        LauncherPlugin plugin(file, Type::Tundrel);
        EXPECT_EQ(plugin.getStatus(), Status::LoadErrorABIMismatch) << file;
        // Unload is there while the plugin still exists, so the constructor closed the library.
        // SetLauncherType is missing in both cases, because binding looks up the required entry
        // points before it announces the type.
        EXPECT_THAT(names(), ElementsAre("Load", "GetABIVersion", "Unload")) << file;

        EXPECT_EQ(plugin.runLauncher("a", "", "", 0, nullptr), 1);
        // The most telling call here: this member was bound to the library before binding failed,
        // so -1 proves that the default was put back.
        EXPECT_EQ(plugin.getABIVersion(), -1);
        plugin.setBootstrapVersionInfo("2.1.3", "c", "t");
        plugin.setBootstrapLicenseInfo("{}");
        plugin.setUpdateManifestURL("https://x.invalid/");
        plugin.setLogger(logging::getLogHandle());
        // Still the same three events: a callable left pointing into the closed library would have
        // added one or crashed.
        EXPECT_THAT(names(), ElementsAre("Load", "GetABIVersion", "Unload")) << file;
        // Opening succeeded, and only a failed open writes this record.
        EXPECT_THAT(newLinesWith("Failed to load "), IsEmpty()) << file;
    }
}

// The full component: every call reaches it once, with its arguments, in the host's order.
TEST_F(PluginTest, FullComponentReceivesEveryCall) {
    ::setenv("TUNDREL_CORE_EXIT_CODE", "42", 1);
    // The blank inside arg2 and the empty arg3 show that arguments are neither split nor dropped
    // on the way.
    std::string arg0 = "/opt/tundrel/tundrel-launcher", arg1 = "--workDir", arg2 = "/home/u/a dir", arg3 = "";
    // RunLauncher takes char**, hence data() for writable text. The closing null follows the
    // convention of main and is not part of the count of 4.
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), arg3.data(), nullptr};
    // The line feed and the tab are also the separators of the record file, so this text must
    // survive both the call and the record.
    const std::string credits = "[{\"name\":\"jsoncpp\",\n\t\"licence\":\"C:\\\\x\"}]";
    {
        LauncherPlugin plugin(TUNDREL_CORE_FIXTURE_FULL, Type::Tundrel);
        ASSERT_EQ(plugin.getStatus(), Status::Loaded);
        EXPECT_EQ(names(), loadedEvents);
        // Goes through to the component again, which explains the second GetABIVersion in the list
        // below.
        EXPECT_EQ(plugin.getABIVersion(), 1);

        plugin.setBootstrapVersionInfo("2.1.3", std::string(40, 'a'), "2024-09-25T21:28:38Z");
        plugin.setBootstrapLicenseInfo(credits);
        plugin.setUpdateManifestURL("https://meta.tundrel.invalid/v1/products/launcher/x/linux.json");
        EXPECT_EQ(plugin.runLauncher("/home/u/.tundrel", "", "/run/lock", 4, argv), 42);
        // A finished run must not close the library; only the end of this scope does.
        EXPECT_THAT(coretest::eventsNamed(events(), "Unload"), IsEmpty());
    }
    const auto all = events();
    EXPECT_THAT(coretest::eventNames(all),
                ElementsAre("Load", "GetABIVersion", "SetLauncherType", "GetABIVersion", "SetBootstrapVersionInfo",
                            "SetBootstrapLicenseInfo", "SetUpdateManifestURL", "RunLauncher", "RunLauncherReturns",
                            "Unload"));
    EXPECT_EQ(coretest::eventsNamed(all, "SetLauncherType"),
              (std::vector<coretest::Event>{{"SetLauncherType", "tundrel"}}));
    // The indexes follow the order just checked: Load is 0, the two GetABIVersion events are 1 and
    // 3, SetLauncherType is 2, so the setters start at 4.
    EXPECT_EQ(all[4],
              (coretest::Event{"SetBootstrapVersionInfo", "2.1.3", std::string(40, 'a'), "2024-09-25T21:28:38Z"}));
    EXPECT_EQ(all[5], (coretest::Event{"SetBootstrapLicenseInfo", credits}));
    EXPECT_EQ(all[6][1], "https://meta.tundrel.invalid/v1/products/launcher/x/linux.json");
    // The fields are the three texts, argc as text, then the four arguments, ending with the empty
    // one.
    EXPECT_EQ(all[7], (coretest::Event{"RunLauncher", "/home/u/.tundrel", "", "/run/lock", "4", arg0, arg1, arg2, ""}));
    EXPECT_EQ(all[8], (coretest::Event{"RunLauncherReturns", "42"}));
}

// RunLauncher's result comes back unchanged, whatever its value.
TEST_F(PluginTest, RunLauncherResultPassesThrough) {
    // One loaded plugin serves all six codes, so the component has to read the variable anew at
    // each run.
    LauncherPlugin plugin(TUNDREL_CORE_FIXTURE_FULL, Type::Tundrel);
    ASSERT_EQ(plugin.getStatus(), Status::Loaded);
    for (const char* code : {"0", "1", "3", "-7", "255", "2147483647"}) {
        ::setenv("TUNDREL_CORE_EXIT_CODE", code, 1);
        // Cut to eight bits like a process exit status, -7 would come back as 249 and 2147483647
        // as 255.
        EXPECT_EQ(std::to_string(plugin.runLauncher("w", "", "", 0, nullptr)), code);
    }
}

// Only the three required entry points: loaded; the optional calls do nothing, no type announced.
TEST_F(PluginTest, MinimalComponentLoadsAndOptionalCallsDoNothing) {
    {
        LauncherPlugin plugin(TUNDREL_CORE_FIXTURE_MINIMAL, Type::Tundrel);
        ASSERT_EQ(plugin.getStatus(), Status::Loaded);
        plugin.setLogger(logging::getLogHandle());
        plugin.setBootstrapLicenseInfo("{}");
        plugin.setUpdateManifestURL("https://x.invalid/");
        // A required entry point, so it is the only one of these four setters that leaves an
        // event.
        plugin.setBootstrapVersionInfo("2.1.3", "c", "t");
        char arg0[] = "launcher";
        char* argv[] = {arg0, nullptr};
        EXPECT_EQ(plugin.runLauncher("w", "", "", 1, argv), 0);
    }
    EXPECT_THAT(names(), ElementsAre("Load", "GetABIVersion", "SetBootstrapVersionInfo", "RunLauncher",
                                     "RunLauncherReturns", "Unload"));
}

// The launcher type is announced for Tundrel only.
TEST_F(PluginTest, OtherLauncherTypeIsNotAnnounced) {
    // 1 has no enumerator. The full component does export SetLauncherType, as the tests above
    // show, so its absence from the list comes from the type check alone.
    LauncherPlugin plugin(TUNDREL_CORE_FIXTURE_FULL, static_cast<Type>(1));
    EXPECT_EQ(plugin.getStatus(), Status::Loaded);
    EXPECT_THAT(names(), ElementsAre("Load", "GetABIVersion"));
}

// A line the component writes through the handed log handle lands in the host's log file, between
// the host's own lines; the host keeps logging after the component is unloaded.
TEST_F(PluginTest, ComponentLogsThroughTheHandedLogHandle) {
    const std::string logFile = dir / "launcher_log.txt";
    ASSERT_TRUE(logging::open(logFile, false));
    LOGGING_LOG(Info) << "host before";
    {
        LauncherPlugin plugin(TUNDREL_CORE_FIXTURE_FULL, Type::Tundrel);
        ASSERT_EQ(plugin.getStatus(), Status::Loaded);
        // Comes before runLauncher, so that the line about the result also has a handle to go
        // through.
        plugin.setLogger(logging::getLogHandle());
        EXPECT_EQ(plugin.runLauncher("w", "", "", 0, nullptr), 0);
    }
    LOGGING_LOG(Info) << "host after";
    const std::string text = testsupport::TempDir::read(logFile);
    // Each search runs from the bracket that ends the line's prefix to the line feed, so it
    // matches a whole message and not a part of one.
    const size_t before = text.find("] host before\n");
    const size_t received = text.find("] Core component received the log handle.\n");
    const size_t returns = text.find("] Core component RunLauncher returns 0\n");
    const size_t after = text.find("] host after\n");
    ASSERT_NE(before, std::string::npos) << text;
    ASSERT_NE(received, std::string::npos) << text;
    ASSERT_NE(returns, std::string::npos) << text;
    ASSERT_NE(after, std::string::npos) << text;
    // The values are offsets in one file, so rising offsets mean that the lines were written in
    // this order.
    EXPECT_LT(before, received);
    EXPECT_LT(received, returns);
    EXPECT_LT(returns, after);
    EXPECT_EQ(coretest::eventsNamed(events(), "Log"),
              (std::vector<coretest::Event>{{"Log", "Core component received the log handle."},
                                            {"Log", "Core component RunLauncher returns 0"}}));
    EXPECT_EQ(coretest::eventsNamed(events(), "Unload").size(), 1u);
}

TEST(CallRunLauncher, CallsThePointerWithItsArguments) {
    // The lambda captures nothing, so it converts to the plain function pointer that
    // callRunLauncher takes. It answers 9 only when the arguments arrive as expected, so a swapped
    // or lost one shows up as -1.
    auto entry = [](const char* a, const char* b, const char* c, int argc, char** argv) -> int {
        return std::string(a) == "a" && *b == '\0' && std::string(c) == "c" && argc == 1 && std::string(argv[0]) == "x"
                   ? 9
                   : -1;
    };
    char x[] = "x";
    char* argv[] = {x, nullptr};
    EXPECT_EQ(callRunLauncher(entry, "a", "", "c", 1, argv), 9);
}
