/*
 * Checks the log system as a whole: when lines are kept, written or dropped around open and close,
 * and what happens on rotation, failing files, many threads and process exit. Lines logged before
 * the first open are kept and written first once a file opens; lines after a close are dropped.
 * The log system is shared by the process, so cases that need a fresh start or an exit run the
 * separate LOG_WRITER program and inspect its status, output and files. Tests that open a log in
 * this process close it again before they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "LogLines.h"
#include "command.h"
#include "faulty_filesystem.h"
#include "log_capture.h"
#include "temp_dir.h"
#include "utils/logging/LogMessage.h"
#include "utils/logging/LogSystem.h"
#include "filesystem/posix_filesystem.h"

namespace {

// Runs the log writer program with these arguments; returns its exit status and what it printed
// on standard output and standard error.
int runWriter(std::vector<std::string> args, std::string* output = nullptr, std::string* errors = nullptr) {
    // The program goes in front of its arguments, as capture() takes the whole command in one
    // list.
    args.insert(args.begin(), LOG_WRITER);
    testsupport::RunOptions options;
    // Set when the caller does not ask for the error text.
    options.passErr = errors == nullptr;
    testsupport::CommandResult result = testsupport::capture(args, options);
    if (output) *output = std::move(result.out);
    if (errors) *errors = std::move(result.err);
    return result.status;
}

std::vector<std::string> texts(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        const auto parsed = logtest::parseLine(line);
        // A line with a bad header is kept and marked, so a comparison with the expected texts
        // fails and shows it instead of silently losing it.
        out.push_back(parsed ? parsed->text : "<bad header> " + line);
    }
    return out;
}

TEST(LogSystem, LinesBeforeOpenComeFirstInOrder) {
    testsupport::TempDir dir;
    const std::string file = dir / "logs/launcher_log.txt";  // the folder is created by open
    std::string output;
    // The writer logs three lines before it opens the file and two after.
    ASSERT_EQ(runWriter({"order", file}, &output), 0);
    EXPECT_EQ(output, "open=1\n");
    bool complete = false;
    const auto lines = logtest::fileLines(file, &complete);
    EXPECT_TRUE(complete);
    EXPECT_FALSE(std::ifstream(dir / "logs/launcher_log0.txt").is_open());  // nothing to rotate
    const std::vector<std::string> expected = {
        "early one", "early two /.../where.txt", "early three [PASSWORD]", "late one 42", "late two",
    };
    EXPECT_EQ(texts(lines), expected);
    const char* levels[] = {"Info", "Warning", "Error", "Info", "Fatal"};
    // The bound of 5 protects levels[], because the failed comparison above does not end the test.
    for (std::size_t i = 0; i < lines.size() && i < 5; ++i) {
        const auto parsed = logtest::parseLine(lines[i]);
        ASSERT_TRUE(parsed) << lines[i];
        EXPECT_EQ(parsed->level, levels[i]);
        EXPECT_EQ(parsed->file, "LogWriter.cpp");
    }
}

TEST(LogSystem, OpeningRotatesTheEarlierLog) {
    testsupport::TempDir dir;
    const std::string file = dir / "bootstrap_log.txt";
    ASSERT_EQ(runWriter({"order", file}), 0);
    ASSERT_EQ(runWriter({"order", file}), 0);
    // Five lines in each file show that the second run started a new file instead of adding to the
    // first one.
    EXPECT_EQ(texts(logtest::fileLines(file)).size(), 5u);
    EXPECT_EQ(texts(logtest::fileLines(dir / "bootstrap_log0.txt")).size(), 5u);
}

TEST(LogSystem, EightThreadsGiveWholeLinesInOrderPerThread) {
    testsupport::TempDir dir;
    const std::string file = dir / "threads.txt";
    ASSERT_EQ(runWriter({"threads", file, "8", "10000"}), 0);
    bool complete = false;
    const auto lines = logtest::fileLines(file, &complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(lines.size(), 80000u);
    std::map<std::string, int> tagOfThread;
    // The index expected next from each thread. Lines of different threads may mix in any order,
    // but within one thread the count must run without gaps.
    int next[8] = {};
    for (const auto& line : lines) {
        const auto parsed = logtest::parseLine(line);
        ASSERT_TRUE(parsed) << line;
        int thread = -1, index = -1;
        char dots[80] = {};
        // %79s leaves room for the NUL in the 80-byte buffer. The 64 dots at the end show up a
        // line that was cut short or mixed with another.
        ASSERT_EQ(std::sscanf(parsed->text.c_str(), "thread %d line %d %79s", &thread, &index, dots), 3) << line;
        ASSERT_TRUE(thread >= 0 && thread < 8) << line;
        ASSERT_EQ(index, next[thread]++) << line;
        ASSERT_EQ(std::string(dots), std::string(64, '.')) << line;
    }
    for (int n : next)
        EXPECT_EQ(n, 10000);
}

TEST(LogSystem, OneWriteCallPerLine) {
    // Where strace cannot run there is nothing to measure, so the test is skipped.
    if (testsupport::capture({"strace", "-V"}).status != 0) GTEST_SKIP() << "strace is not installed";
    testsupport::TempDir dir;
    const std::string file = dir / "threads.txt";
    const std::string trace = dir / "trace.txt";
    // Only the writes to the log file count (-P): a sanitizer runtime makes write calls of its own.
    // LeakSanitizer cannot run under ptrace and would end the traced writer; its leaks are not
    // what this test counts.
    const char* asan = std::getenv("ASAN_OPTIONS");
    testsupport::RunOptions noLeakCheck;
    // Options already set are kept and the new one is added after a colon: "a=1" becomes
    // "a=1:detect_leaks=0". Without earlier options there is no colon.
    noLeakCheck.env = {{"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0"}};
    // -f follows the writer's threads and -c gives a table of call counts instead of a trace of
    // each call.
    const testsupport::CommandResult traced = testsupport::capture(
        {"strace", "-f", "-c", "-e", "trace=write", "-P", file, "-o", trace, LOG_WRITER, "threads", file, "8", "10000"},
        noLeakCheck);
    // Systems and containers may forbid tracing. That is a skip; any other failure still fails the
    // test below.
    if (traced.status != 0 && (traced.err.find("ptrace") != std::string::npos ||
                               traced.err.find("Operation not permitted") != std::string::npos))
        GTEST_SKIP() << "strace cannot trace here: " << traced.err;
    ASSERT_EQ(traced.status, 0) << traced.err;
    std::istringstream summary(testsupport::TempDir::read(trace));
    std::string row;
    // Stays -1 when the table has no row for write, so the comparison below fails.
    long calls = -1;
    while (std::getline(summary, row)) {
        std::istringstream fields(row);
        // The calls column is the fourth whether or not the row has an errors column, and the
        // call's name is the last field.
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        // % time, seconds, usecs/call, calls, [errors,] syscall
        if (!f.empty() && f.back() == "write" && f.size() >= 5) calls = std::stol(f[3]);
    }
    EXPECT_EQ(calls, 80000) << testsupport::TempDir::read(trace);
    EXPECT_EQ(logtest::fileLines(file).size(), 80000u);
}

TEST(LogSystem, FailedOpenKeepsTheLinesAndSaysSo) {
    struct Case {
        const char* name;
        const char* reason;
        const char* logged;  // the path as the log shows it
        const char* cause;   // the failed folder creation the Error line names, if any
    } cases[] = {
        {"plainfile/launcher_log.txt", "Not a directory", "/.../launcher_log.txt",
         " (creating /.../plainfile failed: Not a directory)"},
        {"link_log.txt", "Too many levels of symbolic links", "/.../link_log.txt", ""},  // a link planted there
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        dir.write("plainfile", "not a folder");
        dir.write("target.txt", "untouched\n");
        ASSERT_EQ(::symlink((dir / "target.txt").c_str(), (dir / "link_log.txt").c_str()), 0);
        const std::string bad = dir / c.name;
        const std::string good = dir / "launcher_log.txt";
        std::string output, errors;
        // The writer tries the bad path first and then the good one, logging a line before each of
        // the two results is settled in the file.
        ASSERT_EQ(runWriter({"failopen", bad, good}, &output, &errors), 0) << c.name;
        EXPECT_EQ(output, "open=0 isOpen=0\nopen=1 isOpen=1\n") << c.name;
        // Standard error shows the full path, while the log line checked below shows it shortened.
        EXPECT_EQ(errors, "Cannot open log file " + bad + ": " + c.reason + "\n");
        const auto lines = texts(logtest::fileLines(good));
        // The line from before the failure, the report of the failure and the later line all end
        // up in the file that does open.
        ASSERT_EQ(lines.size(), 3u) << c.name;
        EXPECT_EQ(lines[0], "before failed open");
        EXPECT_EQ(lines[1].rfind(std::string("Cannot open log file ") + c.logged + ": " + c.reason, 0), 0u) << lines[1];
        // An empty cause is found in any text, so this check only has an effect for the folder
        // case.
        EXPECT_NE(lines[1].find(c.cause), std::string::npos) << lines[1];
        EXPECT_EQ(lines[2], "after failed open");
        // The link must be neither followed nor used to truncate the file it points to.
        EXPECT_EQ(testsupport::TempDir::read(dir / "target.txt"), "untouched\n") << c.name;
    }
}

TEST(LogSystem, AppendingNeverFollowsALinkAtTheLogPath) {
    testsupport::TempDir dir;
    dir.write("target.txt", "untouched\n");
    const std::string link = dir / "link_log.txt";
    ASSERT_EQ(::symlink((dir / "target.txt").c_str(), link.c_str()), 0);
    std::string errors;
    // The writer reports the failed open through its exit status as well as on standard error.
    EXPECT_EQ(runWriter({"append", link, "1"}, nullptr, &errors), 1);
    EXPECT_EQ(errors, "Cannot open log file " + link + ": Too many levels of symbolic links\n");
    EXPECT_EQ(testsupport::TempDir::read(dir / "target.txt"), "untouched\n");
}

TEST(LogSystem, FileDescriptorIsCloseOnExec) {
    testsupport::TempDir dir;
    const std::string file = dir / "cloexec.txt";
    ASSERT_TRUE(logging::open(file, false));
    int found = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // The error_code form keeps an unreadable entry from throwing; it gives an empty path,
        // which matches nothing.
        if (std::filesystem::read_symlink(entry.path(), ec) == file)
            found = std::stoi(entry.path().filename().string());
    }
    ASSERT_NE(found, -1) << "no descriptor of " << file;
    // Read before close(), after which the number would no longer belong to the log file. Without
    // the flag, a program started through exec would inherit the open log.
    const int flags = ::fcntl(found, F_GETFD);
    logging::close();
    EXPECT_NE(flags & FD_CLOEXEC, 0);
}

TEST(LogSystem, FailingWritesAreReportedOnceOnStderr) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    std::string errors;
    // /dev/full can be opened, but each write to it fails for lack of space. Five lines are logged
    // and one message is expected.
    ASSERT_EQ(runWriter({"append", "/dev/full", "5"}, nullptr, &errors), 0);
    EXPECT_EQ(errors, "Cannot write to log file /dev/full: No space left on device; later lines may be lost\n");
}

TEST(LogSystem, EachLineIsFlushedThroughTheFilesystemLayer) {
    testsupport::TempDir dir;
    const std::string file = dir / "layer.txt";
    // Records the flush and close calls made on it, and can be told to fail them.
    auto* faulty = new fstest::faulty_filesystem;
    orvane::filesystem::set_filesystem(faulty);
    ASSERT_TRUE(logging::open(file, false));
    LOGGING_LOG(Info) << "one";
    LOGGING_LOG(Info) << "two";
    // Both lines can be read while the log is still open, so nothing waits in a buffer for the
    // close.
    EXPECT_EQ(texts(logtest::fileLines(file)), (std::vector<std::string>{"one", "two"}));  // before any close
    EXPECT_EQ(faulty->calls, (std::vector<std::string>{"flush", "flush"}));

    faulty->fail_flush = true;
    ::testing::internal::CaptureStderr();
    LOGGING_LOG(Info) << "lost";
    // The second failure must add nothing to standard error, which is why the expected text has a
    // single message.
    LOGGING_LOG(Info) << "lost too";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Cannot write to log file " + file + ": Input/output error; later lines may be lost\n");
    logging::close();
    EXPECT_EQ(faulty->calls.back(), "close");
    // Puts the normal filesystem back for the tests that follow; faulty is not used after this.
    orvane::filesystem::set_filesystem(new orvane::filesystem::posix_filesystem);
}

TEST(LogSystem, CloseBeforeOpenDropsTheKeptLines) {
    testsupport::TempDir dir;
    const std::string file = dir / "closed.txt";
    std::string output;
    // The writer closes the log before any open. What it had logged until then is gone for good,
    // so a later open finds nothing kept to write.
    ASSERT_EQ(runWriter({"closefirst", file}, &output), 0);
    EXPECT_EQ(output, "isOpen=0\n");
    EXPECT_EQ(texts(logtest::fileLines(file)), std::vector<std::string>{"after open"});
}

TEST(LogSystem, LinesLoggedPastMainAreWritten) {
    testsupport::TempDir dir;
    const std::string file = dir / "late.txt";
    ASSERT_EQ(runWriter({"late", file}), 0);
    EXPECT_EQ(texts(logtest::fileLines(file)), (std::vector<std::string>{"last regular line", "late line"}));

    // A thread that goes on logging while the process exits: the log system is never torn down
    // under it, so the exit is a normal one and every line in the file is whole.
    const std::string busy = dir / "busy.txt";
    ASSERT_EQ(runWriter({"pastmain", busy}), 0);
    const auto lines = texts(logtest::fileLines(busy));
    // How many lines the thread gets out before the process ends varies, so only the first one is
    // compared.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "still running 0 hunter2");
}

TEST(StringSanitizer, StillThereAtExit) {
    // In the "first" case the secret is replaced both during the run and at exit. In the "never"
    // case the instance is created during exit and holds no secrets, so the same word comes out
    // unchanged.
    struct Case {
        const char* when;
        const char* expected;
    } cases[] = {
        // Text logged at exit is sanitized as before.
        {"first", "now=[PASSWORD]\nexpired=0 text=[PASSWORD]\n"},
        // A first request during exit gets the instance.
        {"never", "expired=0 text=hunter2\n"},
    };
    for (const auto& c : cases) {
        std::string output;
        ASSERT_EQ(runWriter({"sanitizerexit", c.when}, &output), 0) << c.when;
        EXPECT_EQ(output, c.expected) << c.when;
    }
}

TEST(LogSystem, FailedRotationAppendsInsteadOfTruncating) {
    testsupport::TempDir dir;
    // The numbered names of a 255-character name are too long, so the rename fails.
    const std::string file = dir.write(std::string(251, 'q') + ".txt", "earlier log\n");
    ASSERT_TRUE(logging::open(file, false));
    LOGGING_LOG(Info) << "next run";
    logging::close();
    const auto lines = logtest::fileLines(file);
    ASSERT_EQ(lines.size(), 2u);
    // This line has no header because the test wrote it itself. It survives although open() was
    // called without append.
    EXPECT_EQ(lines[0], "earlier log");
    EXPECT_EQ(texts({lines[1]})[0], "next run");
}

TEST(LogSystem, AppendKeepsContentAndCloseDropsLines) {
    testsupport::TempDir dir;
    const std::string file = dir.write("append.txt", "kept\n");
    ASSERT_TRUE(logging::open(file, true));
    EXPECT_TRUE(logging::isOpen());
    LOGGING_LOG(Info) << "appended";
    logging::close();
    // isOpen() stays true after close(), even though the next line is dropped. It therefore does
    // not tell whether lines still reach a file.
    EXPECT_TRUE(logging::isOpen());
    LOGGING_LOG(Info) << "dropped after close";
    const auto lines = logtest::fileLines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "kept");
    EXPECT_EQ(texts({lines[1]})[0], "appended");

    // restoreFileSink re-attaches the last opened file; without one the current sink stays.
    ASSERT_TRUE(logging::open(file, true));
    // The capture takes over the sink from the open file; restoreFileSink must take it back, which
    // is why nothing is captured below.
    testsupport::LogCapture captured;
    logging::restoreFileSink();
    LOGGING_LOG(Info) << "restored";
    EXPECT_TRUE(captured.take().empty());
    EXPECT_EQ(texts({logtest::fileLines(file).back()})[0], "restored");
    logging::close();
    // After close() there is no file to re-attach, so the next line is dropped and "restored"
    // remains the last one.
    logging::restoreFileSink();
    LOGGING_LOG(Info) << "still closed";
    EXPECT_EQ(texts({logtest::fileLines(file).back()})[0], "restored");
}

TEST(LogSystem, SecondOpenOfTheSameFileRotatesTheOpenOne) {
    testsupport::TempDir dir;
    const std::string file = dir / "same.txt";
    ASSERT_TRUE(logging::open(file, false));
    LOGGING_LOG(Info) << "first file";
    // The file is still open when it is renamed to same0.txt. New lines must go to the new file,
    // not follow the old one under its new name.
    ASSERT_TRUE(logging::open(file, false));
    LOGGING_LOG(Info) << "second file";
    logging::close();
    EXPECT_EQ(texts(logtest::fileLines(dir / "same0.txt")), std::vector<std::string>{"first file"});
    EXPECT_EQ(texts(logtest::fileLines(file)), std::vector<std::string>{"second file"});
}

TEST(LogSystem, SharedHandleWritesThroughTheOtherSystem) {
    // What a component does with the handle it gets through SetLogger.
    logging::LogHandle host;
    std::vector<std::string> hostLines;
    // The sink holds a reference to hostLines, so it must not be called after this test has ended.
    host.system->setSink([&](std::string_view line) { hostLines.emplace_back(line); });
    logging::LogHandle* own = logging::getLogHandle();
    // Keeps the process's own log system alive while the handle refers to the host's.
    const std::shared_ptr<logging::LogSystem> previous = own->system;
    logging::setLogHandle(host);
    // The system was given a sink but no file, and it counts as open all the same.
    EXPECT_TRUE(logging::isOpen());
    LOGGING_LOG(Info) << "through the host";
    EXPECT_EQ(texts(hostLines), std::vector<std::string>{"through the host"});
    logging::LogHandle restore;
    restore.system = previous;
    // Must happen before the test returns: later records would otherwise go to a sink whose
    // hostLines no longer exists.
    logging::setLogHandle(restore);
}

}  // namespace
