#include "utils/platform/Platform.h"

#include "ProbeRunner.h"
#include "filesystem/base_filesystem.h"
#include "filesystem/posix_filesystem.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <pwd.h>
#include <unistd.h>

using platformtest::capture;
using platformtest::probe;
using platformtest::shellQuote;

namespace {

std::string userDatabaseHome()
{
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_dir : "";
}

std::string trimNewline(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A uid with no entry in the user database, and the command prefix that runs as it: setpriv as
// root, else a user namespace mapping the caller to it. Empty when neither works here.
std::string asUnknownUser(uid_t& uid)
{
    for (uid = 54321; uid < 54400 && getpwuid(uid) != nullptr; ++uid) {
    }
    const std::string id = std::to_string(uid);
    const std::string prefix = geteuid() == 0
        ? "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups "
        : "unshare --user --map-user=" + id + " --map-group=" + id + " ";
    return capture(prefix + "true").status == 0 ? prefix : "";
}

} // namespace

TEST(Platform, FixedAnswers)
{
    EXPECT_FALSE(platform::isWindows());
    EXPECT_FALSE(platform::isMac());
    EXPECT_TRUE(platform::isLinux());
    EXPECT_EQ(platform::getOSName(), "Linux");
    EXPECT_EQ(platform::getHomeDirectoryVariable(), "$HOME");
    EXPECT_EQ(platform::getProcessId(), static_cast<std::int64_t>(getpid()));
}

TEST(Platform, ArchitectureTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"amd64", "x86_64"}, {"x86_64", "x86_64"}, {"i386", "x86"},     {"i686", "x86"},
        {"aarch64", "arm64"}, {"aarch64_be", "arm64"}, {"armv8b", "arm64"}, {"armv8l", "arm64"},
        {"riscv64", "riscv64"}, {"armv7l", "armv7l"}, {"", ""},
    };
    for (const auto& [machine, expected] : cases)
        EXPECT_EQ(platform::detail::normalizeMachineName(machine), expected) << "machine: '" << machine << "'";
}

TEST(Platform, ReleaseAndMachineMatchUname)
{
    const std::string release = trimNewline(capture("uname -r").out);
    const std::string machine = trimNewline(capture("uname -m").out);
    ASSERT_FALSE(release.empty());
    EXPECT_EQ(platform::getOSVersion(), release);
    EXPECT_EQ(platform::getArchitecture(), platform::detail::normalizeMachineName(machine));
    EXPECT_EQ(platform::is64BitOS(), machine == "x86_64" || machine == "amd64");
}

TEST(Platform, ExecutableNameAndDirectory)
{
    char target[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", target, sizeof target - 1), 0);
    const std::string full = target;
    const auto slash = full.rfind('/');

    const auto name = platform::getExecutableName();
    EXPECT_TRUE(name.root.empty());
    ASSERT_EQ(name.components.size(), 1u);
    EXPECT_EQ(name.components[0], full.substr(slash + 1));
    EXPECT_EQ(platform::getExecutableDirectory().string(), full.substr(0, slash));
}

TEST(Platform, UnreadableExecutableLinkGivesEmptyPaths)
{
    // The base class answers every query with "not supported": read_symlink yields an empty path.
    orvane::filesystem::set_filesystem(new orvane::filesystem::base_filesystem());
    const auto name = platform::getExecutableName();
    const auto dir = platform::getExecutableDirectory();
    orvane::filesystem::set_filesystem(new orvane::filesystem::posix_filesystem());
    EXPECT_TRUE(name.empty()) << name.portable_string();
    EXPECT_TRUE(dir.empty()) << dir.portable_string();
}

TEST(Platform, HomeDirectorySources)
{
    const std::string dbHome = userDatabaseHome();
    ASSERT_FALSE(dbHome.empty()) << "the test user needs a user database entry";
    struct Case {
        const char* env; // prefix for `env`
        const char* command;
        std::string expected;
    };
    const Case cases[] = {
        {"HOME=/custom/home", "home", "/custom/home"},
        {"HOME=", "home", dbHome},
        {"-u HOME", "home", dbHome},
        {"HOME=/custom/home", "homepath", "/custom/home"},
        {"HOME=/custom/home", "appdata tundrel", "/custom/home/.tundrel"},
        {"HOME=/custom/home", "appdata ''", "/custom/home"},
        {"HOME=//custom///home/", "home", "/custom/home"},
    };
    for (const auto& c : cases) {
        const auto r = capture(std::string("env ") + c.env + " " + probe() + " " + c.command);
        EXPECT_EQ(r.status, 0) << c.env << " " << c.command;
        EXPECT_EQ(trimNewline(r.out), c.expected) << c.env << " " << c.command;
    }
}

TEST(Platform, HomeDirectoryIsCachedOnceFound)
{
    const auto r = capture("env HOME=/first " + probe() + " cache");
    EXPECT_EQ(r.out, "/first\n/first\n");
}

TEST(Platform, NoHomeAtAll)
{
    uid_t uid = 0;
    const std::string asUser = asUnknownUser(uid);
    if (asUser.empty())
        GTEST_SKIP() << "cannot run as a uid without a user database entry (no root, no user namespaces)";

    const std::pair<const char*, const char*> cases[] = {
        {"home", ".|empty"},
        {"homepath", ".|empty"},
        {"appdata tundrel", ".tundrel"},
    };
    for (const auto& [command, expected] : cases) {
        const auto r = capture(asUser + "env -u HOME " + probe() + " " + command);
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(trimNewline(r.out), expected) << command << " as uid " << uid;
    }
    // A HOME that shows up later is picked up: an empty cache is computed again.
    const auto r = capture(asUser + "env -u HOME " + probe() + " cache");
    EXPECT_EQ(r.out, ".|empty\n/changed/later\n");
}

TEST(Platform, MessageBoxWritesOneLineToStandardError)
{
    testsupport::TempDir dir;
    const std::string out = dir / "out";
    const std::string err = dir / "err";
    const auto r = capture(probe() + " msgbox " + shellQuote("Unable to update the launcher.") + " " +
                           shellQuote("Tundrel Launcher") + " >" + shellQuote(out) + " 2>" + shellQuote(err));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testsupport::TempDir::read(err), "MessageBox(Tundrel Launcher): Unable to update the launcher.\n");
    EXPECT_EQ(testsupport::TempDir::read(out), "");
}

TEST(Platform, YesNoMessageBoxReadsOneAnswer)
{
    testsupport::TempDir dir;
    const std::pair<std::string, bool> cases[] = {
        {" y", true}, {"Y\n", true}, {"\n\t yes", true}, {"n", false}, {"x", false}, {"", false}, {"ny", false},
    };
    for (const auto& [input, yes] : cases) {
        const std::string in = dir.write("in", input);
        const auto r = capture(probe() + " yesno 'Retry?' Title <" + shellQuote(in) + " 2>/dev/null");
        EXPECT_EQ(r.status, yes ? 0 : 1) << "input: '" << input << "'";
        EXPECT_EQ(r.out, "MessageBox(Title): Retry?\n[y/n]: ") << "input: '" << input << "'";
    }
}
