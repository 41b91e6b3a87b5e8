/*
 * Runs real programs such as printf, cat, sh and id through capture and run, and compares their
 * status, output and start errors with known answers. Several inputs are larger than a pipe's
 * usual 64 KiB, so they get through only when feeding and collecting take turns. Failure cases
 * check startError along with the status of -1, which alone does not tell a failed start from a
 * signal.
 */
#include "command.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace {

using testsupport::capture;
using testsupport::RunOptions;

// Every argument reaches the program unchanged: no shell splits, expands or quotes anything.
TEST(Command, ArgumentsPassUnchanged) {
    const std::vector<std::string> args = {"a b", "it's", "$HOME", "", "*", "x;y", "\"q\"", "back\\slash", "-n"};
    // printf repeats its format for each remaining argument, so every one shows in its own
    // brackets and the empty one as "[]". The "-n" comes after the format and is therefore not an
    // option.
    std::vector<std::string> argv = {"printf", "[%s]"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = capture(argv);
    EXPECT_EQ(r.status, 0);
    std::string expected;
    for (const auto& arg : args)
        expected += "[" + arg + "]";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
}

TEST(Command, InputIsFedAndOutputAndErrorAreKeptApart) {
    RunOptions options;
    // The "end" at the tail shows that the last part of the 300003 bytes arrived too.
    options.input = std::string(300000, 'x') + "end";
    const auto cat = capture({"cat"}, options);
    EXPECT_EQ(cat.status, 0);
    EXPECT_EQ(cat.out, *options.input);

    const auto none = capture({"cat"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "") << "standard input is /dev/null without input";

    const auto ls = capture({"ls", "/nonexistent-tundrel-path"});
    EXPECT_EQ(ls.status, 2);
    EXPECT_EQ(ls.out, "");
    EXPECT_NE(ls.err.find("nonexistent-tundrel-path"), std::string::npos) << ls.err;
}

// As `prog < in > out`: binary bytes pass unchanged, the output file is truncated first, and a
// missing input file is a start error.
TEST(Command, StandardInputAndOutputFromAndToFiles) {
    testsupport::TempDir dir;
    // The pattern repeats every 251 bytes and includes zero bytes and newlines: indexes 0, 1 and 2
    // give 0, 7 and 14, and index 36 gives 252 % 251 = 1.
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);
    RunOptions options;
    options.inputFile = dir.write("in.bin", bytes);
    // The old content is 100000 bytes longer than the new, so without truncation a tail of "o"
    // would remain.
    options.outputFile = dir.write("out.bin", std::string(300000, 'o'));
    const auto cat = capture({"cat"}, options);
    EXPECT_EQ(cat.status, 0);
    EXPECT_EQ(cat.out, "");
    EXPECT_EQ(testsupport::TempDir::read(options.outputFile), bytes);

    RunOptions run;
    run.outputFile = dir / "printed.txt";
    EXPECT_EQ(testsupport::run({"printf", "%s", "through run"}, run), 0);
    EXPECT_EQ(testsupport::TempDir::read(run.outputFile), "through run");

    RunOptions missing;
    missing.inputFile = dir / "absent";
    missing.outputFile = dir / "untouched";
    const auto none = capture({"cat"}, missing);
    EXPECT_EQ(none.status, -1);
    EXPECT_EQ(none.startError, ENOENT);

    RunOptions both;
    both.input = "text";
    both.inputFile = options.inputFile;
    // Refused before any file is opened or process forked.
    EXPECT_EQ(capture({"cat"}, both).startError, EINVAL);
}

TEST(Command, ErrorJoinsOutputInOrder) {
    RunOptions options;
    options.errToOut = true;
    // One shell writes the three lines in turn and both streams lead to the same pipe, so the
    // order is fixed.
    const auto r = capture({"sh", "-c", "echo one; echo two >&2; echo three"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "one\ntwo\nthree\n");
    EXPECT_EQ(r.err, "");

    testsupport::TempDir dir;
    options.outputFile = dir / "both.txt";
    // Both streams share one open file and its offset, so "err" lands after "out" instead of over
    // it.
    EXPECT_EQ(testsupport::run({"sh", "-c", "echo out; echo err >&2"}, options), 0);
    EXPECT_EQ(testsupport::TempDir::read(options.outputFile), "out\nerr\n");
}

// A child that reads nothing: the unread input neither blocks nor kills the test (SIGPIPE).
TEST(Command, UnreadInputIsDropped) {
    RunOptions options;
    // 4194304 bytes, more than the socket usually buffers, so sending is normally still under way
    // when the child exits.
    options.input = std::string(4 << 20, 'x');
    const auto r = capture({"true"}, options);
    EXPECT_EQ(r.status, 0);
}

TEST(Command, EnvironmentChangesAndWorkingDirectory) {
    testsupport::ScopedEnv env{"TUNDREL_COMMAND_KEPT", "TUNDREL_COMMAND_GONE"};
    ::setenv("TUNDREL_COMMAND_KEPT", "kept", 1);
    ::setenv("TUNDREL_COMMAND_GONE", "gone", 1);
    testsupport::TempDir dir;
    RunOptions options;
    // The value holds a "=" and a space, to show that it is passed on whole.
    options.env = {{"TUNDREL_COMMAND_GONE", std::nullopt}, {"TUNDREL_COMMAND_SET", "a=b c"}};
    options.workDir = dir.path();
    const auto r = capture({"sh", "-c", "pwd; env"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), dir.path());
    // The leading newline ties the match to the start of a line; it is there even for the first
    // variable, because pwd prints before env.
    EXPECT_NE(r.out.find("\nTUNDREL_COMMAND_KEPT=kept\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nTUNDREL_COMMAND_SET=a=b c\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("TUNDREL_COMMAND_GONE"), std::string::npos) << r.out;
}

TEST(Command, FailuresToStartAndSignalsAreReported) {
    const auto missing = capture({"tundrel-no-such-program"});
    EXPECT_EQ(missing.status, -1);
    EXPECT_EQ(missing.startError, ENOENT);

    RunOptions elsewhere;
    elsewhere.workDir = "/nonexistent-tundrel-path";
    // The program exists, so this ENOENT comes from chdir in the child, reported the same way as a
    // failed exec.
    const auto noDir = capture({"true"}, elsewhere);
    EXPECT_EQ(noDir.status, -1);
    EXPECT_EQ(noDir.startError, ENOENT);

    // "$$" is the shell's own process id, so the shell ends itself by the signal and has no exit
    // status.
    const auto killed = capture({"sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(killed.status, -1);
    EXPECT_EQ(killed.signal, SIGTERM);

    EXPECT_EQ(testsupport::run({"sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(capture(std::vector<std::string>{}).startError, EINVAL);
}

TEST(Command, RunsAsAnotherUserWithoutGroups) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing the user needs root";
    RunOptions options;
    options.asUser = 65534;
    const auto r = capture({"sh", "-c", "id -u; id -g; id -G"}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    // The third line lists all groups of the process; a supplementary group kept from root would
    // show there as an extra number.
    EXPECT_EQ(r.out, "65534\n65534\n65534\n");
}

}  // namespace
