// Each scenario builds Settings in a process of its own (settings_probe): the constructor changes
// the working directory and the home directory is read once per process. The probe runs from a
// copy in a fresh application folder with a temporary HOME.
#include "command.h"
#include "temp_dir.h"
#include "unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace stdfs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;

using Output = std::multimap<std::string, std::string>;

// Resolves symbolic links, so that expected paths agree with the resolved ones the probe reports,
// such as its current directory. A path that cannot be resolved comes back unchanged.
std::string real(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? resolved : path;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Each test gets its own application folder and home. The members home and locale are read when
// run is called, so a test changes them beforehand to change the probe's environment.
class SettingsTest : public ::testing::Test {
protected:
    // The root folder is opened to other users because two of the tests run the probe under
    // another user id.
    SettingsTest() {
        ::chmod(root.path().c_str(), 0755);
        stdfs::create_directories(app);
        stdfs::create_directories(home);
        stdfs::copy_file(SETTINGS_PROBE, probe);
        ::chmod(probe.c_str(), 0755);
        // Resolved only now, because realpath needs the folders to exist; probe is then built
        // again from the resolved app.
        app = real(app);
        home = real(home);
        probe = app + "/settings_probe";
    }

    // options is taken by value, so the environment added here does not reach the caller's object.
    // The probe's lines come back as key and value, with repeated keys kept.
    Output run(const std::vector<std::string>& args, testsupport::RunOptions options = {}) {
        std::vector<std::string> argv{probe};
        argv.insert(argv.end(), args.begin(), args.end());
        options.env.emplace_back("HOME", home);
        // LC_ALL outranks LANG and the single LC_ variables, so the machine running the test does
        // not choose the C library's locale.
        options.env.emplace_back("LC_ALL", locale);
        options.env.emplace_back("LANG", std::nullopt);
        const auto result = testsupport::capture(argv, options);
        // EXPECT and not ASSERT: the function returns a value, and whatever the probe printed is
        // still parsed.
        EXPECT_EQ(result.status, 0) << result.err;
        Output out;
        std::size_t start = 0;
        while (start < result.out.size()) {
            const std::size_t end = result.out.find('\n', start);
            const std::string line = result.out.substr(start, end - start);
            // Only the first "=" splits, so "workDir=a=b" gives the key "workDir" and the value
            // "a=b".
            const std::size_t eq = line.find('=');
            out.emplace(line.substr(0, eq), line.substr(eq + 1));
            // A last line without a line feed is taken whole and ends the loop; otherwise the next
            // line starts one past the line feed.
            start = end == std::string::npos ? result.out.size() : end + 1;
        }
        return out;
    }

    // A key that was not printed gives a marker text, so a comparison with an empty value fails
    // instead of passing unnoticed. For a repeated key use logs or equal_range.
    static std::string at(const Output& out, const std::string& key) {
        const auto it = out.find(key);
        return it == out.end() ? "<missing " + key + ">" : it->second;
    }
    static std::vector<std::string> logs(const Output& out) {
        std::vector<std::string> lines;
        // A multimap keeps equal keys in the order they were inserted, so the records stay in the
        // order they were logged.
        for (auto [it, end] = out.equal_range("log"); it != end; ++it)
            lines.push_back(it->second);
        return lines;
    }

    // Must stay the first member: app, home and probe are built from it, and members are
    // initialised in the order of their declaration.
    testsupport::TempDir root;
    std::string app = root / "app";
    std::string home = root / "home";
    std::string probe = root / "app/settings_probe";
    std::string locale = "C.UTF-8";
};

TEST_F(SettingsTest, NoArgumentsGiveTheDefaultsAndCreateThem) {
    const Output out = run({});
    EXPECT_EQ(at(out, "appDirectory"), app);
    EXPECT_EQ(at(out, "cwd"), app);
    EXPECT_EQ(at(out, "executableName"), "settings_probe");
    EXPECT_EQ(at(out, "workDir"), home + "/.tundrel");
    EXPECT_EQ(at(out, "applicationData"), home + "/.tundrel");
    EXPECT_EQ(at(out, "launcherComponentDir"), home + "/.tundrel/launcher");
    EXPECT_EQ(at(out, "updateDir"), home + "/.tundrel/update_files");
    EXPECT_EQ(at(out, "stagingDir"), home + "/.tundrel/staging");
    // tmpDir and lockDir have no default: the first stays an empty path, the second an optional
    // without a value.
    EXPECT_EQ(at(out, "tmpDir"), "");
    EXPECT_EQ(at(out, "lockDir"), "absent");
    EXPECT_EQ(at(out, "updateMode"), "1");
    EXPECT_EQ(at(out, "valid"), "yes");
    EXPECT_EQ(at(out, "accessible"), "yes");
    EXPECT_EQ(at(out, "launcherName"), "Tundrel Launcher");
    EXPECT_EQ(at(out, "forwarded"), "");
    for (const char* dir : {"/.tundrel", "/.tundrel/launcher", "/.tundrel/update_files", "/.tundrel/staging"})
        EXPECT_TRUE(isDirectory(home + dir)) << dir;
}

struct OptionCase {
    std::vector<std::string> args;
    std::map<std::string, std::string> expected;  // "@" stands for the test's folder, "~" for HOME
};

// All rows share one home and one application folder, and what a row creates stays. The folder
// checks after the loop rely on that, as they look at the results of several rows at once.
TEST_F(SettingsTest, OptionCases) {
    const std::string d = root.path();
    // The update mode prints as a number: 0 is Skip, 1 Normal, 2 Force. Both orders of "--repair"
    // and "--skipUpdate" give 0, because Skip stays once it is set. In the last row "--repair" and
    // "--skipUpdate" are dropped by exact comparison, while "--Repair" is passed on.
    const OptionCase cases[] = {
        {{"--workDir", "@/w"},
         {{"workDir", "@/w"},
          {"launcherComponentDir", "@/w/launcher"},
          {"updateDir", "@/w/update_files"},
          {"stagingDir", "~/.tundrel/staging"}}},
        {{"--workDir=@/w"}, {{"workDir", "@/w"}}},
        {{"--WORKDIR=@/w"}, {{"workDir", "@/w"}}},
        {{"--workDirXYZ=@/w"}, {{"workDir", "@/w"}}},
        {{"--workDir="}, {{"workDir", "~/.tundrel"}}},
        {{"--workDir"}, {{"workDir", "~/.tundrel"}}},
        {{"--workDir", "--tmpDir=@/t"}, {{"workDir", "--tmpDir=@/t"}, {"workDirRooted", "no"}, {"tmpDir", "@/t"}}},
        {{"--workDir=a=b"}, {{"workDir", "a=b"}}},
        {{"--tmpDir", "@/t"}, {{"tmpDir", "@/t"}}},
        {{"--stagingDir=@/s"}, {{"stagingDir", "@/s"}}},
        {{"--lockDir=@/l"}, {{"lockDir", "present:@/l"}}},
        {{"--lockDir"}, {{"lockDir", "absent"}}},
        {{"--skipUpdate"}, {{"updateMode", "0"}}},
        {{"--SKIPupdate"}, {{"updateMode", "0"}}},
        {{"--skipUpdateNow"}, {{"updateMode", "0"}}},
        {{"--skip"}, {{"updateMode", "1"}}},
        {{"--repair"}, {{"updateMode", "2"}}},
        {{"--REPAIRplease"}, {{"updateMode", "2"}}},
        {{"--repair", "--skipUpdate"}, {{"updateMode", "0"}}},
        {{"--skipUpdate", "--repair"}, {{"updateMode", "0"}}},
        {{"--launcherComponentDir=@/c"}, {{"launcherComponentDir", "@/c"}, {"updateMode", "0"}}},
        {{"--launcherComponentDir="}, {{"launcherComponentDir", "~/.tundrel/launcher"}, {"updateMode", "0"}}},
        {{"--launcherComponentDir"}, {{"launcherComponentDir", "~/.tundrel/launcher"}, {"updateMode", "1"}}},
        {{"--workDir=@/a", "--workDir=@/b"}, {{"workDir", "@/b"}}},
        {{"-workDir=@/w", "workDir", "--unknown"}, {{"workDir", "~/.tundrel"}, {"updateMode", "1"}}},
        {{"x", "--a", "--repair", "y", "--skipUpdate", "--Repair"},
         {{"forwarded", "--a|y|--Repair"}, {"updateMode", "0"}}},
    };
    // Each loop replaces the first marker until none is left, so the folder put in must not
    // contain that marker itself. "@" is replaced before "~".
    const auto expand = [&](std::string text) {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, d);
        for (std::size_t at; (at = text.find('~')) != std::string::npos;)
            text.replace(at, 1, home);
        return text;
    };
    for (const OptionCase& c : cases) {
        std::vector<std::string> args;
        std::string shown;
        for (const std::string& a : c.args) {
            args.push_back(expand(a));
            shown += " " + a;
        }
        // Names the row by its arguments before expansion, which keeps the trace free of temporary
        // paths.
        SCOPED_TRACE(shown);
        const Output out = run(args);
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(at(out, key), expand(value)) << key;
    }
    // Every path option made its folder.
    for (const char* dir : {"/w/launcher", "/w/update_files", "/t", "/s", "/c", "/b/update_files"})
        EXPECT_TRUE(isDirectory(d + dir)) << dir;
    // The option inside the value became a relative folder of the application directory.
    EXPECT_TRUE(isDirectory(app + "/--tmpDir=" + d + "/t/update_files"));
}

// workDir keeps its relative form; only the folders created from it show where it resolves, since
// the probe has entered app by then.
TEST_F(SettingsTest, ARelativeWorkDirResolvesInTheApplicationDirectory) {
    const Output out = run({"--workDir=data/game"});
    EXPECT_EQ(at(out, "workDir"), "data/game");
    EXPECT_EQ(at(out, "valid"), "yes");
    EXPECT_TRUE(isDirectory(app + "/data/game/launcher"));
    EXPECT_TRUE(isDirectory(app + "/data/game/update_files"));
}

// The path exists but is no directory, so creating it fails as well and the system's reason is
// added to the text. The application folder is not affected.
TEST_F(SettingsTest, AWorkDirThatIsAFileGivesTheStartDirectoryError) {
    const std::string file = root.write("file", "x");
    const Output out = run({"--workDir=" + file});
    EXPECT_EQ(at(out, "valid"), "no");
    EXPECT_EQ(at(out, "accessible"), "yes");
    EXPECT_EQ(at(out, "startDirectoryError"), "Cannot start Tundrel in \"" + file +
                                                  "\": the specified path is not a valid directory. Error message: "
                                                  "\"Not a directory\"");
    // The remaining steps still ran.
    EXPECT_EQ(at(out, "launcherComponentDir"), file + "/launcher");
    // The title is set in the constructor's last step, so its presence shows that the steps after
    // the failed one were reached.
    EXPECT_EQ(at(out, "launcherTitle"), "Tundrel Launcher");
}

TEST_F(SettingsTest, AnUnreachableApplicationDirectoryGivesItsError) {
    // Only root can start the probe under another user id.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the probe as another user";
    // The probe runs as an unprivileged user from a folder only root may enter.
    ::chmod(home.c_str(), 0777);
    ::chmod(app.c_str(), 0700);
    testsupport::RunOptions options;
    options.asUser = testsupport::kUnprivilegedId;
    // Opened while still root: the unprivileged user could not reach the program by its path
    // through the folder with mode 0700.
    options.programFd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(options.programFd, 0);
    const Output out = run({}, options);
    ::close(options.programFd);
    EXPECT_EQ(at(out, "accessible"), "no");
    EXPECT_EQ(at(out, "applicationDirectoryError"),
              "Cannot access application directory \"" + app + "\". Error message: Permission denied");
    // The two errors are independent. The home folder is open to everyone and its path is
    // absolute, so the work folder is created although the application folder could not be
    // entered.
    EXPECT_EQ(at(out, "valid"), "yes");
    EXPECT_EQ(at(out, "workDir"), home + "/.tundrel");
    EXPECT_TRUE(isDirectory(home + "/.tundrel/update_files"));
}

// With neither HOME nor a passwd entry there is no home to join, which leaves ".tundrel" as a
// relative path. It resolves in the application folder, so that folder is opened for writing to
// the other user id.
TEST_F(SettingsTest, WithoutAHomeTheWorkDirIsRelative) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as a user without a passwd entry";
    ::chmod(app.c_str(), 0777);
    testsupport::RunOptions options;
    options.asUser = 54321;  // no passwd entry
    home.clear();            // an empty HOME counts as unset
    const Output out = run({}, options);
    EXPECT_EQ(at(out, "workDir"), ".tundrel");
    EXPECT_EQ(at(out, "stagingDir"), ".tundrel/staging");
    EXPECT_TRUE(isDirectory(app + "/.tundrel/launcher"));
    EXPECT_TRUE(isDirectory(app + "/.tundrel/staging"));
}

// Covers a table that is only partly filled: one message comes back in German, while another is
// missing, falls back to its English key and logs an Error record.
TEST_F(SettingsTest, TheLocaleComesFromTheSettingsFile) {
    const std::string work = root / "w";
    stdfs::create_directories(work);
    root.write("w/launcher_settings.json", R"({"locale": "de-DE"})");
    const Output out = run({"--workDir=" + work});
    EXPECT_EQ(at(out, "networkLibraryFailedMessage"), "Die Netzwerkbibliothek konnte nicht initialisiert werden.");
    EXPECT_EQ(at(out, "launcherTitle"), "Tundrel Launcher");
    EXPECT_EQ(at(out, "updateLauncherFailedMessage"), "Unable to update the launcher.");
    EXPECT_THAT(logs(out), Contains("Error No translation found for \"Unable to update the launcher.\""));
}

// None of these rows yields a usable locale from the file: it is missing, not JSON, an array, or
// its locale is absent or a number. The system language decides then, and en-US when there is
// none.
TEST_F(SettingsTest, OtherwiseTheSystemLanguageThenEnUs) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::string locale;
        std::string expectedRecord;  // the loader's record, empty for en-US
    };
    // "C.UTF-8" leads to the language "C", for which the loader finds no table; the messages are
    // then the English keys, with the loader's record in the log. "xx_XX.UTF-8" stands for a
    // system that names no language.
    const Case cases[] = {
        {"no file", std::nullopt, "C.UTF-8", "Error No locale matching [C.json] found."},
        {"a number", R"({"locale": 5})", "C.UTF-8", "Error No locale matching [C.json] found."},
        {"an array", R"(["de-DE"])", "C.UTF-8", "Error No locale matching [C.json] found."},
        {"no locale key", R"({"other": "de-DE"})", "C", "Error No locale matching [C.json] found."},
        {"no system language", std::nullopt, "xx_XX.UTF-8", ""},
        {"not JSON", "{", "xx_XX.UTF-8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each row, so that a settings file from an earlier row is not found
        // again.
        testsupport::TempDir work;
        if (c.file) work.write("launcher_settings.json", *c.file);
        locale = c.locale;
        const Output out = run({"--workDir=" + work.path()});
        EXPECT_EQ(at(out, "networkLibraryFailedMessage"), "Unable to initialize the network library.");
        EXPECT_EQ(at(out, "startRuntimeFailedMessage"),
                  "Unable to start the Tundrel Runtime Environment. This is most likely caused by a corruption. Please "
                  "try to reinstall Tundrel.");
        const auto lines = logs(out);
        // The list is not expected to be empty, since a missing or broken settings file logs a
        // record of its own.
        if (c.expectedRecord.empty()) {
            // en-US: every message translated, nothing missing.
            EXPECT_THAT(lines, Not(Contains(::testing::HasSubstr("No translation found"))));
        } else {
            EXPECT_THAT(lines, Contains(c.expectedRecord));
        }
    }
}

// Every lookup misses for this locale and logs one record, so the count equals the translate calls
// in translateMessages: 16 different messages, one of them asked for twice. Adding or removing a
// call there changes the number.
TEST_F(SettingsTest, AnEmptyLocaleAsksSeventeenTimes) {
    const std::string work = root / "w";
    stdfs::create_directories(work);
    root.write("w/launcher_settings.json", R"({"locale": "pa-IN"})");
    const Output out = run({"--workDir=" + work});
    std::size_t missing = 0;
    // The comparison adds 1 for a record that holds the text and 0 for another.
    for (const std::string& line : logs(out))
        missing += line.find("No translation found for ") != std::string::npos;
    EXPECT_EQ(missing, 17u);
    // Without a translation the English key is used, and its "<game>" is still replaced by the
    // name.
    EXPECT_EQ(at(out, "updateGameLauncherFailedMessage"), "Unable to update the Tundrel Game Launcher.");
}

}  // namespace
