/*
 * Checks what a log record looks like once it is written: header fields, level filtering, operand
 * formatting, sanitizing and escaping, and the thread tag and scope timer that build on it. A
 * record collects its operands while it lives and writes one line when it is destroyed, so the
 * tests end the record's life before they take the lines from a LogCapture. Perf logging and the
 * string sanitizer are shared by the whole process. Tests that turn perf logging on turn it off
 * again, while the secrets they register stay.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include <system_error>
#include <set>
#include <thread>

#include "LogLines.h"
#include "log_capture.h"
#include "utils/logging/LogMessage.h"
#include "filesystem/path.h"
#include "utils/logging/ScopeTimer.h"
#include "utils/logging/StringSanitizer.h"

namespace {

using logging::LogLevel;
using logging::LogMessage;

TEST(LogMessage, LineIsHeaderThenTextWithTheCurrentUtcTime) {
    testsupport::LogCapture logs;
    // Taken before the record is made, so it is a lower bound for the logged time; both are whole
    // seconds.
    const std::time_t before = std::time(nullptr);
    LogMessage(LogLevel::Warning, "/src/deep/Example.cpp", 87).self() << "download finished";
    const auto lines = logs.take();
    ASSERT_EQ(lines.size(), 1u);
    const auto parsed = logtest::parseLine(lines[0]);
    ASSERT_TRUE(parsed) << lines[0];
    EXPECT_EQ(parsed->level, "Warning");
    EXPECT_EQ(parsed->file, "Example.cpp");
    EXPECT_EQ(parsed->line, 87u);
    EXPECT_EQ(parsed->text, "download finished");
    EXPECT_EQ(parsed->tag, logging::threadTag());

    // "[Warning: " then the UTC time: within a second or two of now.
    std::tm tm{};
    // "[Warning: " is ten characters long. strptime stops in front of the fraction, and timegm
    // reads the fields as UTC whatever the local time zone is.
    ASSERT_TRUE(strptime(lines[0].c_str() + 10, "%Y-%m-%d %H:%M:%S", &tm));
    const std::time_t logged = timegm(&tm);
    EXPECT_GE(logged, before);
    EXPECT_LE(logged, std::time(nullptr));
}

TEST(LogMessage, ControlCharactersInTheTextAreEscapedSoARecordStaysOneLine) {
    // The first text carries a complete forged header after a line end. Escaping must leave it
    // inside the text of the real record, which the checks on line count and file name confirm.
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"done\n[Error: 2024-01-01 00:00:00.000000000: AAAAAAAAAAA=: Forged.cpp(1)] forged",
         "done\\n[Error: 2024-01-01 00:00:00.000000000: AAAAAAAAAAA=: Forged.cpp(1)] forged"},
        {"a\r\nb", "a\\r\\nb"},
        {std::string("nul\0bell\a esc\x1b", 14), "nul\\x00bell\\x07 esc\\x1b"},
        {"tab\tkept \x7f \xc3\xa9 back\\slash", "tab\tkept \x7f \xc3\xa9 back\\slash"},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture logs;
        LogMessage(LogLevel::Warning, "Example.cpp", 9).self() << c.text;
        const auto lines = logs.take();
        ASSERT_EQ(lines.size(), 1u) << c.expected;
        EXPECT_EQ(lines[0].find('\n'), std::string::npos);
        const auto parsed = logtest::parseLine(lines[0]);
        ASSERT_TRUE(parsed) << lines[0];
        EXPECT_EQ(parsed->file, "Example.cpp");
        EXPECT_EQ(parsed->text, c.expected);
    }
    // Other operands too: a streamed character or a line end.
    testsupport::LogCapture logs;
    // std::endl counts as a line end in the text, just like '\n', so both come out as the two
    // characters "\n" in the one line.
    LOGGING_LOG(Info) << "one" << '\n' << 2 << std::endl;
    const auto lines = logs.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(logtest::parseLine(lines[0])->text, "one\\n2\\n");
}

TEST(LogMessage, LevelsAndSilentRecords) {
    testsupport::LogCapture logs;
    // Debug records write nothing, whatever operand types are streamed into them.
    LogMessage(LogLevel::Debug, "a.cpp", 1).self() << "never " << 1 << orvane::filesystem::path("/x");
    LogMessage(LogLevel::Perf, "a.cpp", 2).self() << "perf off";
    // Perf records are written only while this switch is on. It goes off again at once because it
    // would otherwise affect later tests in the process.
    logging::setPerfLogging(true);
    LogMessage(LogLevel::Perf, "a.cpp", 3).self() << "perf on";
    logging::setPerfLogging(false);
    // A record without operands is still written, as a header followed by an empty text.
    LogMessage(LogLevel::Info, "a.cpp", 4).self();
    // A value outside the named levels does not suppress the record; it gets the level name
    // "INVALID".
    LogMessage(static_cast<LogLevel>(6), "a.cpp", 5).self() << "odd level";
    LogMessage(LogLevel::Fatal, "a.cpp", 6).self() << "fatal";
    const auto lines = logs.take();
    // Four of the seven records remain: the second Perf one, the empty Info one, the odd level and
    // Fatal.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(logtest::parseLine(lines[0])->level, "Perf");
    EXPECT_EQ(logtest::parseLine(lines[0])->line, 3u);
    EXPECT_TRUE(lines[1].ends_with("a.cpp(4)] ")) << lines[1];
    EXPECT_EQ(logtest::parseLine(lines[2])->level, "INVALID");
    EXPECT_EQ(logtest::parseLine(lines[3])->level, "Fatal");
    EXPECT_EQ(logging::levelName(static_cast<LogLevel>(-1)), "INVALID");
}

TEST(LogMessage, FileNameIsTheLastComponentOfTheSourcePath) {
    // A trailing "." is skipped, so "src/x/." gives "x". A source without any component keeps what
    // it has: "" stays empty and "/" stays "/".
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"plain.cpp", "plain.cpp"}, {"./src/./x/File.cpp", "File.cpp"}, {"src/x/.", "x"}, {"", ""}, {"/", "/"},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture logs;
        LogMessage(LogLevel::Info, c.source, 12).self() << "t";
        const auto lines = logs.take();
        ASSERT_EQ(lines.size(), 1u);
        const std::string expected = std::string(": ") + c.expected + "(12)] t";
        EXPECT_TRUE(lines[0].ends_with(expected)) << "source: " << c.source << ", line: " << lines[0];
    }
}

TEST(LogMessage, CompiledFileNameIsTheOneThePathParserGives) {
    // The macros' compile-time name beside the run-time rule of the path parser.
    constexpr const char* sources[] = {"plain.cpp",        "./src/./x/File.cpp", "src/x/.", "",    "/",   "//",
                                       "a//b//",           "/abs/dir/",          ".",       "./.", "/./", "x/./.",
                                       "no/dots/../up.cpp"};
    // The static_asserts prove that the name can be worked out at compile time; the loop below
    // compares the same rule with the path parser for awkward sources.
    static_assert(logging::SourceFile("/work/src/net/CurlNetQueue.cpp").name == "CurlNetQueue.cpp");
    static_assert(logging::SourceFile("CurlNetQueue").name == "CurlNetQueue");
    for (const char* source : sources) {
        const orvane::filesystem::path parsed{std::string(source)};
        // A path such as "/" has no components, and its name is then the root itself.
        const std::string expected = parsed.components.empty() ? parsed.root : parsed.components.back();
        EXPECT_EQ(logging::sourceFileName(source), expected) << source;
    }
}

TEST(LogMessage, OperandsAreFormattedAsTheStandardStreamFormatsThem) {
    // Each case streams the same operands into a record and into a plain string stream.
    struct Case {
        const char* name;
        std::function<void(LogMessage&)> toRecord;
        std::function<void(std::ostream&)> toStream;
    };
    const std::error_code ec = std::make_error_code(std::errc::io_error);
    // The manipulator case gives "255 ff x 10 16", as hex holds until dec. The width case gives "
    // ab|000421": a width serves one operand, whereas the fill character stays, so 42 is padded to
    // five places and true follows unpadded.
    const Case cases[] = {
        {"integers",
         [](LogMessage& m) {
             m << 0 << ' ' << -17 << ' ' << std::numeric_limits<long long>::min() << ' '
               << std::numeric_limits<unsigned long>::max() << ' ' << static_cast<short>(-3) << ' '
               << static_cast<unsigned char>('u') << static_cast<signed char>('s') << true << false;
         },
         [](std::ostream& o) {
             o << 0 << ' ' << -17 << ' ' << std::numeric_limits<long long>::min() << ' '
               << std::numeric_limits<unsigned long>::max() << ' ' << static_cast<short>(-3) << ' '
               << static_cast<unsigned char>('u') << static_cast<signed char>('s') << true << false;
         }},
        {"manipulators stay in force",
         [](LogMessage& m) { m << 255 << std::hex << ' ' << 255 << " x " << 16 << std::dec << ' ' << 16; },
         [](std::ostream& o) { o << 255 << std::hex << ' ' << 255 << " x " << 16 << std::dec << ' ' << 16; }},
        {"width applies to the next operand",
         [](LogMessage& m) { m << std::setw(6) << "ab" << '|' << std::setfill('0') << std::setw(5) << 42 << true; },
         [](std::ostream& o) { o << std::setw(6) << "ab" << '|' << std::setfill('0') << std::setw(5) << 42 << true; }},
        {"boolalpha and floating point",
         [](LogMessage& m) { m << 1.5 << ' ' << 1e300 << ' ' << std::boolalpha << true << ' ' << 0.1f; },
         [](std::ostream& o) { o << 1.5 << ' ' << 1e300 << ' ' << std::boolalpha << true << ' ' << 0.1f; }},
        {"types with their own operator", [&](LogMessage& m) { m << "code " << ec << " then " << 7; },
         [&](std::ostream& o) { o << "code " << ec << " then " << 7; }},
    };
    for (const Case& c : cases) {
        testsupport::LogCapture logs;
        {
            // The inner block destroys the record, and so writes its line, before take() is
            // called.
            LogMessage m(LogLevel::Info, "f.cpp", 3);
            c.toRecord(m);
        }
        std::ostringstream expected;
        c.toStream(expected);
        const auto lines = logs.take();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_TRUE(lines[0].ends_with("f.cpp(3)] " + expected.str())) << c.name << ": " << lines[0];
    }
}

TEST(LogMessage, StreamedTextIsSanitizedPiecewise) {
    // Secrets go into the process-wide instance that log records use, so they remain registered
    // for the tests that run later.
    auto s = util::StringSanitizer::getInstance().lock();
    ASSERT_TRUE(s);
    s->add("https://store.invalid/container-abc", "[SECURE_BUILD_URL]");
    s->add("sig=QWERTY", "[SASTOKEN]");
    testsupport::LogCapture logs;

    const std::string url = "https://store.invalid/container-abc";
    const std::string_view query = "sig=QWERTY";
    // Each operand is sanitized by itself. The path is also shortened to "/.../" and its last
    // component, and the secret in that component is still replaced.
    LOGGING_LOG(Info) << "fetch " << url << "?" << query << " into "
                      << orvane::filesystem::path("/home/me/.cache/sig=QWERTY") << " try " << 3 << '!';
    auto lines = logs.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("] fetch [SECURE_BUILD_URL]?[SASTOKEN] into /.../[SASTOKEN] try 3!")) << lines[0];

    // A secret registered after the text was streamed is not replaced in it.
    {
        // The record is still unwritten when the secret is added, yet its text stays as it was.
        // This fixes the moment of sanitizing at streaming, not at writing, so a secret has to be
        // registered before it is streamed.
        LogMessage m(LogLevel::Info, "a.cpp", 1);
        m << "later-secret-xyz";
        s->add("later-secret-xyz", "[LATER]");
    }
    lines = logs.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("] later-secret-xyz")) << lines[0];
    EXPECT_EQ(logging::sanitized("a later-secret-xyz"), "a [LATER]");

    // A line end in the text is escaped, after sanitizing.
    LOGGING_LOG(Info) << "two\nlines";
    lines = logs.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("] two\\nlines")) << lines[0];
}

TEST(LogMessage, MovedRecordWritesOnce) {
    testsupport::LogCapture logs;
    {
        LogMessage first(LogLevel::Error, "m.cpp", 9);
        first << "part one, ";
        // Both objects are destroyed at the end of the block. The moved-from record must stay
        // silent then, and the text it had collected must carry on in the second one.
        LogMessage second(std::move(first));
        second << "part two";
    }
    const auto lines = logs.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("m.cpp(9)] part one, part two")) << lines[0];
}

TEST(ThreadTag, Base64OfTheHashBytes) {
    // The hash is encoded from its lowest byte up: this value gives the bytes 00 01 02 to 07. For
    // all ones, the last four bits are padded to 111100, which is 60, the digit "8".
    EXPECT_EQ(logging::threadTagFromHash(0x0706050403020100ull), "AAECAwQFBgc=");
    EXPECT_EQ(logging::threadTagFromHash(0), "AAAAAAAAAAA=");
    EXPECT_EQ(logging::threadTagFromHash(~0ull), "//////////8=");

    const std::string mine = logging::threadTag();
    EXPECT_EQ(mine.size(), 12u);
    // A thread gets the same tag on each call, which lets a reader of the log follow one thread.
    EXPECT_EQ(mine, logging::threadTag());
    std::string other;
    // join() comes before the read of other, so there is no race on the string.
    std::thread([&] { other = logging::threadTag(); }).join();
    EXPECT_EQ(other.size(), 12u);
    EXPECT_NE(other, mine);
}

TEST(ScopeTimer, WritesElapsedMillisecondsOnlyWithPerfLogging) {
    testsupport::LogCapture logs;
    { logging::ScopeTimer quiet("quiet", "t.cpp", 1); }
    // The timer's scope has ended by now, so a line would have been written already if perf
    // logging were on.
    EXPECT_TRUE(logs.take().empty());
    logging::setPerfLogging(true);
    {
        logging::ScopeTimer load("load", "t.cpp", 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));  // measured, not waited on
    }
    // Turned off only after the timer's scope has ended, since the timer writes its line there.
    logging::setPerfLogging(false);
    const auto lines = logs.take();
    ASSERT_EQ(lines.size(), 1u);
    const auto parsed = logtest::parseLine(lines[0]);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->level, "Perf");
    EXPECT_EQ(parsed->file, "t.cpp");
    EXPECT_EQ(parsed->line, 2u);
    // "Scope load - " is 13 characters long, which is where the number starts. The assertion makes
    // sure of that before the substr below relies on it.
    ASSERT_EQ(parsed->text.rfind("Scope load - ", 0), 0u) << parsed->text;
    // Whole milliseconds: at least the 25 slept, far below a microsecond count.
    const long elapsed = std::stol(parsed->text.substr(13));
    EXPECT_GE(elapsed, 25) << parsed->text;
    EXPECT_LT(elapsed, 25000) << parsed->text;
}

}  // namespace
