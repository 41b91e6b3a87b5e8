/*
 * Runs the checker on real temporary directories and compares its answer, the exact text of the
 * file and the captured log records. Most tests use a fixture that holds one directory and one log
 * capture, and call its check() as a launcher start would. Two tables cover file contents that
 * read well and contents that must be refused. The permission tests stand apart from the fixture,
 * because they lock their directory and have to unlock it again at the end.
 */
#include "application/utils/launchattempts/LaunchAttemptChecker.h"

#include "log_capture.h"
#include "temp_dir.h"
#include "unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using testsupport::LogCapture;
using Kind = LogCapture::Kind;

namespace {

// Has to match the report in checkLaunchAttempts word for word, since the tests compare whole
// event texts.
const std::string kReadError =
    "Errors while reading launch attempts file. In an abundance of caution, aborting launch...";

// Builds the text that the styled JSON writer gives for a record, with its tabs, key order and
// final line break, so files can be compared exactly. An empty list stays on the line of its key;
// a filled one gets a line for each entry, with a comma after all but the last.
std::string fileText(const std::vector<std::string>& attempts) {
    if (attempts.empty()) return "{\n\t\"attempts\" : [],\n\t\"version\" : 1\n}\n";
    std::string text = "{\n\t\"attempts\" : \n\t[\n";
    for (std::size_t i = 0; i < attempts.size(); ++i)
        text += "\t\t\"" + attempts[i] + "\"" + (i + 1 < attempts.size() ? ",\n" : "\n");
    return text + "\t],\n\t\"version\" : 1\n}\n";
}

class LaunchAttempts : public ::testing::Test {
protected:
    bool check(const std::string& version = "2.1.3") {
        // The answer starts as true, so a refusal is seen only if the checker really sets it to
        // false.
        bool answer = !expectedAnswerUnset;
        checkLaunchAttempts(dir.path(), version, answer);
        return answer;
    }
    std::string file() const { return dir / "launch_attempts.json"; }
    std::string content() const { return testsupport::TempDir::read(file()); }
    std::vector<std::string> events() const { return log.texts(Kind::Event); }

    bool expectedAnswerUnset = false;
    testsupport::TempDir dir;
    LogCapture log{LogCapture::CrashReports::On};
};

}  // namespace

TEST_F(LaunchAttempts, FirstCheckCreatesTheFileWithOneEntry) {
    // The reader first creates the file with an empty list, then the check writes it again with
    // the entry; only the second text is left to compare.
    EXPECT_TRUE(check());
    EXPECT_EQ(content(), fileText({"2.1.3"}));
    EXPECT_THAT(events(), ::testing::IsEmpty());
}

TEST_F(LaunchAttempts, FourthLaunchOfAVersionIsRefused) {
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(check()) << "grant " << i + 1;
    const std::string before = content();
    EXPECT_EQ(before, fileText({"2.1.3", "2.1.3", "2.1.3"}));
    // Three stored entries reach the limit, so this call returns before the append and the write.
    EXPECT_FALSE(check());
    EXPECT_THAT(events(), ::testing::ElementsAre("At maximum attempts (3) for version 2.1.3"));
    EXPECT_EQ(content(), before) << "a refusal leaves the file as it was";

    // A refusal does not reset the count by itself. Without this removal the next check would find
    // the same three entries and refuse again.
    removeLaunchAttemptsFile(dir.path());
    EXPECT_NE(::access(file().c_str(), F_OK), 0);
    EXPECT_TRUE(check()) << "after the removal the count starts afresh";
}

// Files that read well: what the check answers and what the file holds afterwards.
TEST_F(LaunchAttempts, ReadableFiles) {
    struct Case {
        const char* what;
        std::string before;
        bool answer;
        std::string after;
        const char* warning;
    };
    // In the exact comparison row, the three entries with a trailing space do not equal 2.1.3, so
    // the count is two and a third entry is added. In the row with version -5, the three entries
    // count in full, so the check refuses before any write and the file keeps its -5.
    const std::vector<Case> cases = {
        {"other versions are neither counted nor removed", fileText({"2.1.2", "2.1.2", "2.1.2"}), true,
         fileText({"2.1.2", "2.1.2", "2.1.2", "2.1.3"}), nullptr},
        {"the comparison is exact", fileText({"2.1.3 ", "2.1.3 ", "2.1.3 ", "2.1.3", "2.1.3"}), true,
         fileText({"2.1.3 ", "2.1.3 ", "2.1.3 ", "2.1.3", "2.1.3", "2.1.3"}), nullptr},
        {"a later format version resets the list", R"({"version": 2, "attempts": ["2.1.3", "2.1.3", "2.1.3"]})", true,
         fileText({"2.1.3"}),
         "Version 2 is greater than current version 1 for file launch_attempts.json. Resetting file..."},
        {"no version counts as 1", R"({"attempts": ["2.1.3"]})", true, fileText({"2.1.3", "2.1.3"}), nullptr},
        {"version 0 counts as 1", R"({"attempts": ["2.1.3"], "version": 0})", true, fileText({"2.1.3", "2.1.3"}),
         nullptr},
        {"negative version counts as 1 and its entries count",
         R"({"attempts": ["2.1.3","2.1.3","2.1.3"], "version": -5})", false,
         R"({"attempts": ["2.1.3","2.1.3","2.1.3"], "version": -5})", nullptr},
        {"any layout of the same JSON", "{\"version\":1,\"attempts\":[]}", true, fileText({"2.1.3"}), nullptr},
    };
    for (const Case& c : cases) {
        dir.write("launch_attempts.json", c.before);
        // A new capture for each row keeps the warning of an earlier row from answering the search
        // below.
        LogCapture seen(LogCapture::CrashReports::On);
        EXPECT_EQ(check(), c.answer) << c.what;
        EXPECT_EQ(content(), c.after) << c.what;
        if (c.warning != nullptr) {
            const auto line = seen.find("Version ");
            ASSERT_TRUE(line) << c.what;
            EXPECT_EQ(line->level, "Warning");
            EXPECT_EQ(line->text, c.warning);
        } else {
            EXPECT_FALSE(seen.contains("Resetting file")) << c.what;
        }
    }
}

// Files that fail to read: refused with the read-error report, the file untouched, never a throw.
TEST_F(LaunchAttempts, UnreadableContentIsRefusedAndKept) {
    struct Case {
        const char* what;
        std::string text;
        const char* logged;  // the error line that comes before the report
    };
    // The expected text tells which stage refuses the row: the parser, the mapping or the test of
    // the value's shape. 4294967297 is 2^32 + 1, which would look like the valid version 1 if it
    // were cut to 32 bits; -2147483649 is one below the smallest 32-bit integer.
    const std::vector<Case> cases = {
        {"empty file", "", "Error parsing launch_attempts.json: "},
        {"not JSON", "attempts: 1", "Error parsing launch_attempts.json: "},
        {"repeated key", R"({"version": 1, "version": 1, "attempts": []})", "Error parsing launch_attempts.json: "},
        {"attempts a number", R"({"version": 1, "attempts": 5})", "Error deserializing launch_attempts.json: "},
        {"attempts holding a number", R"({"version": 1, "attempts": ["2.1.3", 7]})",
         "Error deserializing launch_attempts.json: "},
        {"unknown member", R"({"version": 1, "attempts": [], "extra": true})",
         "Error deserializing launch_attempts.json: "},
        // jsoncpp raises a type error on each of these when its value is taken as an int.
        {"top level an array", R"(["2.1.3"])", "the file does not hold a JSON object"},
        {"top level a number", "7", "the file does not hold a JSON object"},
        {"top level a string", R"("2.1.3")", "the file does not hold a JSON object"},
        {"version a string", R"({"version": "1", "attempts": []})", "\"version\" is not a 32-bit integer"},
        {"version an array", R"({"version": [1], "attempts": []})", "\"version\" is not a 32-bit integer"},
        {"version an object", R"({"version": {}, "attempts": []})", "\"version\" is not a 32-bit integer"},
        {"version above 32 bits", R"({"version": 4294967297, "attempts": []})", "\"version\" is not a 32-bit integer"},
        {"version below 32 bits", R"({"version": -2147483649, "attempts": []})", "\"version\" is not a 32-bit integer"},
        {"version a fraction", R"({"version": 1.5, "attempts": []})", "\"version\" is not a 32-bit integer"},
    };
    for (const Case& c : cases) {
        dir.write("launch_attempts.json", c.text);
        LogCapture seen(LogCapture::CrashReports::On);
        EXPECT_FALSE(check()) << c.what;
        EXPECT_EQ(content(), c.text) << c.what << ": the file is left unchanged";
        const auto records = seen.records();
        // records.size() stands for not found in both positions.
        std::size_t error = records.size(), report = records.size();
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Keeps the first matching line, while the event below keeps the last match.
            if (error == records.size() && records[i].kind == Kind::Line &&
                records[i].text.find(c.logged) != std::string::npos)
                error = i;
            if (records[i].kind == Kind::Event && records[i].text == kReadError) report = i;
        }
        // Must come before the order test: with no report, report would still be records.size(),
        // and any error line found would count as being before it.
        ASSERT_LT(report, records.size()) << c.what << ": no read-error report";
        EXPECT_LT(error, report) << c.what << ": '" << c.logged << "' logged before the report";
        // The same error must also be kept as a breadcrumb, not only as a log line.
        EXPECT_TRUE(seen.contains(c.logged, Kind::Breadcrumb)) << c.what;
    }
}

TEST_F(LaunchAttempts, ReaderReportsBothErrorLists) {
    // The repeated key is a parse error, but the value is still mapped. The absent attempts member
    // is no mapping error, so the second list stays empty.
    dir.write("launch_attempts.json", R"({"version": 1, "version": 1})");
    LaunchAttemptsFile record;
    LaunchAttemptsErrors parseErrors, mappingErrors;
    EXPECT_TRUE(readLaunchAttemptsFile(dir.path(), record, parseErrors, mappingErrors));
    ASSERT_EQ(parseErrors.size(), 1u);
    EXPECT_EQ(parseErrors[0].first, "launch_attempts.json");
    EXPECT_THAT(mappingErrors, ::testing::IsEmpty());

    dir.write("launch_attempts.json", R"({"version": 1, "attempts": 5})");
    // The reader appends to the lists and does not clear them, so the error of the first read has
    // to go before the second.
    parseErrors.clear();
    EXPECT_TRUE(readLaunchAttemptsFile(dir.path(), record, parseErrors, mappingErrors));
    EXPECT_THAT(parseErrors, ::testing::IsEmpty());
    ASSERT_EQ(mappingErrors.size(), 1u);
    EXPECT_THAT(mappingErrors[0].first, ::testing::StartsWith("launch_attempts.json"));
}

// The file is replaced, never written through a link at its name.
TEST_F(LaunchAttempts, LinkAtTheNameIsReplacedNotFollowed) {
    testsupport::TempDir elsewhere;
    // The target holds a valid empty list, so reading through the link succeeds and the check goes
    // on to its write, which is the step under test.
    const std::string target = elsewhere.write("victim.json", fileText({}));
    ASSERT_EQ(::symlink(target.c_str(), file().c_str()), 0);
    EXPECT_TRUE(check());
    EXPECT_EQ(testsupport::TempDir::read(target), fileText({}));
    struct stat info {};
    // lstat looks at the name itself; stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(::lstat(file().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(content(), fileText({"2.1.3"}));
}

TEST_F(LaunchAttempts, RemovingAMissingFileSaysNothing) {
    // An absent file counts as removed, so the error line must not appear.
    removeLaunchAttemptsFile(dir.path());
    EXPECT_FALSE(log.contains("Removal of "));
}

TEST(LaunchAttemptsPermissions, UnwritableDirectoryRefuses) {
    // Mode bits do not hold root back, so the locked directory only has an effect for an ordinary
    // user.
    RUN_UNPRIVILEGED();
    testsupport::TempDir dir;
    // 0555 allows reading and searching the directory but not creating a file in it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    LogCapture log(LogCapture::CrashReports::On);
    bool answer = true;
    checkLaunchAttempts(dir.path(), "2.1.3", answer);
    EXPECT_FALSE(answer);
    const auto failure = log.find("Attempt to write file ");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->level, "Error");
    // 13 is EACCES, the refusal to create a file in the locked directory.
    EXPECT_THAT(failure->text,
                ::testing::MatchesRegex("Attempt to write file /\\.\\.\\./launch_attempts\\.json failed with "
                                        "error: generic:13\\. In an abundance of caution, aborting launch\\.\\.\\."));
    // The failed write is the one that creates the missing file inside the reader, so the check
    // reports a read error and never reaches its own write.
    EXPECT_THAT(log.texts(Kind::Event), ::testing::ElementsAre(kReadError));
    EXPECT_NE(::access((dir / "launch_attempts.json").c_str(), F_OK), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
}

TEST(LaunchAttemptsPermissions, FailedRemovalAsksForAManualOne) {
    RUN_UNPRIVILEGED();
    testsupport::TempDir dir;
    dir.write("launch_attempts.json", fileText({}));
    // Deleting a file needs write permission on its directory, so the file is made first and the
    // directory locked afterwards.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    LogCapture log;
    removeLaunchAttemptsFile(dir.path());
    const auto failure = log.find("Removal of ");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text, "Removal of /.../launch_attempts.json failed with error: generic:13. "
                             "Please manually remove it and try launching again.");
    EXPECT_EQ(::access((dir / "launch_attempts.json").c_str(), F_OK), 0);
    // The file is still there, and it can be deleted only once the directory is writable again.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
}
