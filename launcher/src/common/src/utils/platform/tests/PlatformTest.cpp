/*
 * Tests the platform queries in two ways. Answers that are fixed or can be compared with the
 * system are checked in this process. Home directory and message box cases run the probe program
 * in a child process, because the home caches last for a process and each case needs its own
 * environment, user or input. The child's exit status and output streams are then compared with
 * the expected text.
 */
#include "utils/platform/Platform.h"

#include "ProbeRunner.h"
#include "filesystem/base_filesystem.h"
#include "filesystem/posix_filesystem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

using platformtest::outputLine;
using platformtest::probe;
using testsupport::RunOptions;

namespace {

std::string userDatabaseHome() {
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_dir : "";
}

// Drops the line end that the probe prints after a path, so that the rest compares exactly.
std::string trimNewline(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Runs commands as a uid with no entry in the user database: as root by dropping to it, else in
// a user namespace mapping the caller to it.
class UnknownUser {
public:
    UnknownUser() {
        // Tries 54321 to 54399 and stops at the first uid that getpwuid does not find. The empty
        // body is intended, as the search happens in the loop condition.
        for (uid_ = 54321; uid_ < 54400 && getpwuid(uid_) != nullptr; ++uid_) {
        }
        const std::string id = std::to_string(uid_);
        // An empty prefix_ marks the root case, in which options() sets the uid through asUser
        // instead. The other methods rely on exactly one of the two being used.
        if (geteuid() != 0) prefix_ = {"unshare", "--user", "--map-user=" + id, "--map-group=" + id};
    }
    uid_t uid() const { return uid_; }
    // False when neither way works here.
    bool possible() const { return testsupport::capture(command({"true"}), options()).status == 0; }
    // The probe with these arguments and without HOME.
    testsupport::CommandResult probe(const std::vector<std::string>& args) const {
        // Root can start the probe directly under the other uid; otherwise the probe's path and
        // arguments must follow the unshare prefix as one command line.
        if (prefix_.empty()) return platformtest::probe(args, options());
        std::vector<std::string> probeArgs = {platformtest::probePath()};
        probeArgs.insert(probeArgs.end(), args.begin(), args.end());
        return testsupport::capture(command(probeArgs), options());
    }

private:
    std::vector<std::string> command(const std::vector<std::string>& argv) const {
        std::vector<std::string> full = prefix_;
        full.insert(full.end(), argv.begin(), argv.end());
        return full;
    }
    RunOptions options() const {
        RunOptions options;
        // nullopt removes HOME from the child's environment, which leaves the user database as the
        // only possible source.
        options.env = {{"HOME", std::nullopt}};
        if (prefix_.empty()) options.asUser = uid_;
        return options;
    }

    uid_t uid_ = 0;
    std::vector<std::string> prefix_;
};

}  // namespace

TEST(Platform, FixedAnswers) {
    EXPECT_FALSE(platform::isWindows());
    EXPECT_FALSE(platform::isMac());
    EXPECT_TRUE(platform::isLinux());
    EXPECT_EQ(platform::getOSName(), "Linux");
    EXPECT_EQ(platform::getHomeDirectoryVariable(), "$HOME");
    EXPECT_EQ(platform::getProcessId(), static_cast<std::int64_t>(getpid()));
}

TEST(Platform, ArchitectureTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"amd64", "x86_64"},
        {"x86_64", "x86_64"},
        {"i386", "x86"},
        {"i686", "x86"},
        {"aarch64", "arm64"},
        {"aarch64_be", "arm64"},
        {"armv8b", "arm64"},
        {"armv8l", "arm64"},
        {"riscv64", "riscv64"},
        {"armv7l", "armv7l"},
        {"", ""},
    };
    for (const auto& [machine, expected] : cases)
        EXPECT_EQ(platform::detail::normalizeMachineName(machine), expected) << "machine: '" << machine << "'";
}

TEST(Platform, ReleaseAndMachineMatchUname) {
    const std::string release = outputLine({"uname", "-r"});
    const std::string machine = outputLine({"uname", "-m"});
    ASSERT_FALSE(release.empty());
    EXPECT_EQ(platform::getOSVersion(), release);
    // The expected value goes through the same table as the answer, so this checks that the right
    // uname field is read; the table has its own test.
    EXPECT_EQ(platform::getArchitecture(), platform::detail::normalizeMachineName(machine));
    EXPECT_EQ(platform::is64BitOS(), machine == "x86_64" || machine == "amd64");
}

TEST(Platform, ExecutableNameAndDirectory) {
    char target[PATH_MAX] = {};
    // readlink writes no terminating zero. The zeroed array and the one byte held back keep target
    // a valid C string.
    ASSERT_GT(readlink("/proc/self/exe", target, sizeof target - 1), 0);
    const std::string full = target;
    // The link target is absolute, so a slash is found. For "/opt/app/run" the name is "run" and
    // the directory "/opt/app".
    const auto slash = full.rfind('/');

    const auto name = platform::getExecutableName();
    EXPECT_TRUE(name.root.empty());
    ASSERT_EQ(name.components.size(), 1u);
    EXPECT_EQ(name.components[0], full.substr(slash + 1));
    EXPECT_EQ(platform::getExecutableDirectory().string(), full.substr(0, slash));
}

TEST(Platform, UnreadableExecutableLinkGivesEmptyPaths) {
    // The base class answers every query with "not supported": read_symlink yields an empty path.
    orvane::filesystem::set_filesystem(new orvane::filesystem::base_filesystem());
    const auto name = platform::getExecutableName();
    const auto dir = platform::getExecutableDirectory();
    // The filesystem is global to the process, so it is put back before the checks; later tests
    // such as the executable one need real links.
    orvane::filesystem::set_filesystem(new orvane::filesystem::posix_filesystem());
    EXPECT_TRUE(name.empty()) << name.portable_string();
    EXPECT_TRUE(dir.empty()) << dir.portable_string();
}

TEST(Platform, HomeDirectorySources) {
    const std::string dbHome = userDatabaseHome();
    ASSERT_FALSE(dbHome.empty()) << "the test user needs a user database entry";
    struct Case {
        std::optional<std::string> home;  // nullopt: unset
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {"/custom/home", {"home"}, "/custom/home"},
        {"", {"home"}, dbHome},
        {std::nullopt, {"home"}, dbHome},
        {"/custom/home", {"homepath"}, "/custom/home"},
        {"/custom/home", {"appdata", "tundrel"}, "/custom/home/.tundrel"},
        {"/custom/home", {"appdata", ""}, "/custom/home"},
        {"//custom///home/", {"home"}, "/custom/home"},
    };
    // Every case starts a new process, since a home path found by one case would be returned from
    // the cache in the next.
    for (const auto& c : cases) {
        RunOptions options;
        options.env = {{"HOME", c.home}};
        const auto r = probe(c.args, options);
        const std::string label = "HOME=" + c.home.value_or("(unset)") + " " + c.args[0];
        EXPECT_EQ(r.status, 0) << label;
        EXPECT_EQ(trimNewline(r.out), c.expected) << label;
    }
}

TEST(Platform, HomeDirectoryIsCachedOnceFound) {
    RunOptions options;
    options.env = {{"HOME", "/first"}};
    // The probe sets HOME to "/changed/later" between its two queries, so a repeated "/first"
    // shows that the second answer came from the cache.
    const auto r = probe({"cache"}, options);
    EXPECT_EQ(r.out, "/first\n/first\n");
}

TEST(Platform, NoHomeAtAll) {
    const UnknownUser user;
    if (!user.possible())
        GTEST_SKIP() << "cannot run as a uid without a user database entry (no root, no user namespaces)";

    // "." is how the empty path prints, and the probe adds "|empty" to tell it from other paths.
    // Joining ".tundrel" to it gives a non-empty relative path, hence no marker there.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"home"}, ".|empty"},
        {{"homepath"}, ".|empty"},
        {{"appdata", "tundrel"}, ".tundrel"},
    };
    for (const auto& [args, expected] : cases) {
        const auto r = user.probe(args);
        EXPECT_EQ(r.status, 0) << args[0] << " as uid " << user.uid() << ": " << r.err;
        EXPECT_EQ(trimNewline(r.out), expected) << args[0] << " as uid " << user.uid();
    }
    // A HOME that shows up later is picked up: an empty cache is computed again.
    const auto r = user.probe({"cache"});
    // Unlike the cached case above, the first answer is empty and is not kept, so the second query
    // sees the new HOME.
    EXPECT_EQ(r.out, ".|empty\n/changed/later\n") << r.err;
}

TEST(Platform, MessageBoxWritesOneLineToStandardError) {
    const auto r = probe({"msgbox", "Unable to update the launcher.", "Tundrel Launcher"});
    EXPECT_EQ(r.status, 0);
    // The whole stream is compared, so extra output on standard error, such as a log line, would
    // fail the test too.
    EXPECT_EQ(r.err, "MessageBox(Tundrel Launcher): Unable to update the launcher.\n");
    EXPECT_EQ(r.out, "");
}

TEST(Platform, YesNoMessageBoxReadsOneAnswer) {
    // Blanks and newlines before the answer are skipped, only the first other character decides
    // ("ny" is No), and empty input stands for end of input.
    const std::pair<std::string, bool> cases[] = {
        {" y", true}, {"Y\n", true}, {"\n\t yes", true}, {"n", false}, {"x", false}, {"", false}, {"ny", false},
    };
    for (const auto& [input, yes] : cases) {
        RunOptions options;
        options.input = input;
        const auto r = probe({"yesno", "Retry?", "Title"}, options);
        EXPECT_EQ(r.status, yes ? 0 : 1) << "input: '" << input << "'";
        // The question ends its line but the prompt does not, so the expected output has no final
        // newline.
        EXPECT_EQ(r.out, "MessageBox(Title): Retry?\n[y/n]: ") << "input: '" << input << "'";
    }
}
