/*
 * Checks a cache of SHA-1 hashes that answers from memory as long as a file's modification time is
 * unchanged, and hashes the content again otherwise. A counting hasher shows when content was
 * really read. With a cache path, the entries are loaded on construction and written back on
 * destruction, so the tests use inner scopes to trigger the save. The text format is also tested
 * on its own through parseText and format. Other tests cover failed hashing, files that are not
 * regular, and use from many threads.
 */
#include "updating/installation/RegularFileHash.h"
#include "updating/installation/Sha1Cacher.h"

#include "TestTree.h"
#include "log_capture.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using installationtest::CountingHasher;
using installationtest::TestTree;
using orvane::filesystem::path;
using testsupport::LogCapture;

const std::string kShaA(40, 'a');
const std::string kShaB = "0123456789abcdef0123456789abcdef01234567";

TEST(Sha1Cacher, HashesOnceWhileTheModificationTimeIsUnchanged) {
    TestTree tree;
    tree.file("bin/tool", "tool bytes");
    tree.file("lib/a.so", "library bytes");
    CountingHasher hasher;
    Sha1Cacher cacher(std::nullopt, hasher);
    EXPECT_EQ(cacher.get(tree / "bin/tool", "bin/tool"), tree.sha1sum("bin/tool"));
    EXPECT_EQ(cacher.get(tree / "lib/a.so", "lib/a.so"), tree.sha1sum("lib/a.so"));
    EXPECT_EQ(hasher.count(), 2);
    EXPECT_EQ(cacher.get(tree / "bin/tool", "bin/tool"), tree.sha1sum("bin/tool"));
    EXPECT_EQ(hasher.count(), 2) << "an unchanged file is answered from the map";

    // Moves the time and leaves the bytes alone, so the hash stays the same and the count alone
    // shows that the file was read again.
    tree.touchLater("bin/tool");
    EXPECT_EQ(cacher.get(tree / "bin/tool", "bin/tool"), tree.sha1sum("bin/tool"));
    EXPECT_EQ(hasher.count(), 3) << "a touched file is hashed again";
    EXPECT_EQ(cacher.get(tree / "lib/a.so", "lib/a.so"), tree.sha1sum("lib/a.so"));
    EXPECT_EQ(hasher.count(), 3);
    struct stat st {};
    ASSERT_EQ(::lstat((tree / "bin/tool").c_str(), &st), 0);
    // The time is kept as nanoseconds in one 64-bit number: 5 seconds and 7 nanoseconds become
    // 5000000007. Whole seconds would miss two changes within the same second.
    EXPECT_EQ(cacher.entriesForTesting().at("bin/tool").mtime,
              std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec);
}

TEST(Sha1Cacher, MissingFileIsLoggedAndNotStored) {
    TestTree tree;
    LogCapture log;
    Sha1Cacher cacher;
    // The second argument is the name under which the entry is kept, while the first is the path
    // that is read.
    EXPECT_FALSE(cacher.get(tree / "gone", "gone"));
    EXPECT_TRUE(log.contains("SHA1 cacher get /.../gone, internal: /.../gone"));
    // Error 2 is ENOENT, no such file or directory.
    EXPECT_TRUE(log.contains("Error while caching hash for /.../gone, error: generic:2"));
    EXPECT_TRUE(cacher.entriesForTesting().empty());
}

TEST(Sha1Cacher, UnreadableFileAnswersNothingAndIsNotStored) {
    // Mode 0000 does not stop root from reading, so this test has to run without those rights.
    RUN_UNPRIVILEGED();
    TestTree tree;
    tree.file("secret", "x", 0000);
    LogCapture log;
    CountingHasher hasher;
    Sha1Cacher cacher(std::nullopt, hasher);
    EXPECT_FALSE(cacher.get(tree / "secret", "secret"));
    EXPECT_FALSE(cacher.get(tree / "secret", "secret"));
    // Nothing is stored for a failure, so a file that becomes readable later can still get its
    // hash.
    EXPECT_EQ(hasher.count(), 2) << "a failed hash is tried again";
    EXPECT_TRUE(cacher.entriesForTesting().empty());
    EXPECT_FALSE(log.contains("Error while caching hash"));
}

// The hash is taken over without reading the file: kShaA is not the hash of "x", yet get returns
// it and the hasher is never called. Callers must pass a hash they know to be right.
TEST(Sha1Cacher, PutStoresAKnownHashWithTheFileTime) {
    TestTree tree;
    tree.file("f", "x");
    CountingHasher hasher;
    Sha1Cacher cacher(std::nullopt, hasher);
    EXPECT_TRUE(cacher.put(tree / "f", "f", kShaA));
    EXPECT_EQ(cacher.get(tree / "f", "f"), kShaA);
    EXPECT_EQ(hasher.count(), 0);
    // The modification time comes from the file, so nothing can be stored for one that does not
    // exist.
    EXPECT_FALSE(cacher.put(tree / "gone", "gone", kShaA));
}

TEST(RegularFileHash, RefusesWhatIsNoRegularFileWithoutBlocking) {
    TestTree tree;
    tree.file("plain", "abc");
    tree.fifo("pipe");
    tree.link("link", "plain");
    struct Case {
        std::string full;
        std::errc error;
    };
    // Opening a pipe without a writer would normally wait, and /dev/zero never ends, so a mistake
    // here would hang the test. The link points to a good regular file and must still be refused,
    // with the error that open gives when it may not follow links.
    const Case cases[] = {
        {tree / "pipe", std::errc::invalid_argument},
        {tree / "link", std::errc::too_many_symbolic_link_levels},
        {"/dev/zero", std::errc::invalid_argument},
        {tree.root(), std::errc::invalid_argument},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        EXPECT_FALSE(updating::sha1OfRegularFile(c.full, ec)) << c.full;
        EXPECT_EQ(ec, std::make_error_code(c.error)) << c.full;
    }
    std::error_code ec;
    EXPECT_EQ(updating::sha1OfRegularFile(tree / "plain", ec), tree.sha1sum("plain"));
    EXPECT_FALSE(ec);
}

TEST(Sha1CacheFile, WritesPathLessOrderAndReadsItBackWithoutHashing) {
    TestTree tree;
    tree.file("bin/tool", "tool");
    tree.file("lib/a.so", "lib");
    tree.file("top", "top");
    const std::string cache = tree / "cache.txt";
    {
        // The cache is written when this object goes out of scope, so the text must be read after
        // the block.
        Sha1Cacher cacher{path(cache), CountingHasher()};
        for (const char* name : {"bin/tool", "lib/a.so", "top"})
            ASSERT_TRUE(cacher.get(tree / name, name));
    }
    const std::string text = testsupport::TempDir::read(cache);
    // A line consists of the path, the separator " /#// ", the hash, a space and the time. The
    // search leaves out the time, as it changes from run to run.
    const auto lineOf = [&](const std::string& name) { return text.find(name + " /#// " + tree.sha1sum(name) + " "); };
    // A single component puts "top" first. The other two have equal depth, and "a.so" comes before
    // "tool".
    EXPECT_EQ(lineOf("top"), 0u);
    EXPECT_LT(lineOf("lib/a.so"), lineOf("bin/tool")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

    CountingHasher hasher;
    // The files were not touched since, so the times read from the cache match and each hash is
    // answered without the hasher.
    Sha1Cacher again(path(cache), hasher);
    for (const char* name : {"bin/tool", "lib/a.so", "top"})
        EXPECT_EQ(again.get(tree / name, name), tree.sha1sum(name));
    EXPECT_EQ(hasher.count(), 0) << "a second inspection reads no content";
}

// The time may carry one sign, may be negative, and the last line may lack its line feed. If a
// path occurs twice, the later line replaces the earlier one.
TEST(Sha1CacheFile, ReadsWellFormedTexts) {
    struct Case {
        const char* name;
        std::string text;
        Sha1Cacher::Entries expected;
    };
    const Case cases[] = {
        {"last line without a line feed",
         "a /#// " + kShaA + " 5\nb/c /#// " + kShaB + " -7",
         {{path("a"), {kShaA, 5}}, {path("b/c"), {kShaB, -7}}}},
        {"the later of two lines counts",
         "a /#// " + kShaA + " 5\na /#// " + kShaB + " 6\n",
         {{path("a"), {kShaB, 6}}}},
        {"the empty path", " /#// " + kShaA + " 1\n", {{path(), {kShaA, 1}}}},
        {"one sign each", "a /#// " + kShaA + " +7\nb /#// " + kShaB + " -7\n",
         {{path("a"), {kShaA, 7}}, {path("b"), {kShaB, -7}}}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sha1Cacher::Entries entries;
        std::error_code ec;
        Sha1Cacher::parseText(c.text, entries, ec);
        EXPECT_FALSE(ec);
        EXPECT_EQ(entries, c.expected);
    }
    const Sha1Cacher::Entries entries = {{path(), {kShaA, 1}}, {path("x/y"), {kShaB, 2}}};
    // Each line ends with a line feed, the last one included, and a positive time is written
    // without a sign.
    EXPECT_EQ(Sha1Cacher::format(entries), " /#// " + kShaA + " 1\nx/y /#// " + kShaB + " 2\n");
}

TEST(Sha1CacheFile, OneMalformedLineDiscardsTheWholeCache) {
    // Stands before and after the bad line, so a parser that skipped bad lines or kept what it had
    // read so far would leave an entry behind.
    const std::string good = "a /#// " + kShaA + " 5\n";
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"empty line", ""},
        {"no separator", "b " + kShaA + " 5"},
        {"trailing space", "b /#// " + kShaA + " 5 "},
        {"time not a number", "b /#// " + kShaA + " five"},
        {"time beyond 64 bits", "b /#// " + kShaA + " 99999999999999999999"},
        {"plus and minus", "b /#// " + kShaA + " +-7"},
        {"minus and plus", "b /#// " + kShaA + " -+7"},
        {"two pluses", "b /#// " + kShaA + " ++7"},
        {"two minuses", "b /#// " + kShaA + " --7"},
        {"a sign alone", "b /#// " + kShaA + " +"},
        {"no time", "b /#// " + kShaA},
        {"hash not 40 hex digits", "b /#// ../../etc 5"},
        {"upper-case hash", "b /#// " + std::string(40, 'A') + " 5"},
    };
    // The number with 20 digits exceeds the signed 64-bit maximum, 9223372036854775807, and must
    // count as an error instead of being cut to fit. Upper-case hashes are refused because hashes
    // are compared as lower-case text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(LogCapture::CrashReports::On);
        Sha1Cacher::Entries entries;
        std::error_code ec;
        Sha1Cacher::parseText(good + c.line + "\n" + good, entries, ec);
        EXPECT_EQ(ec, std::make_error_code(std::io_errc::stream));
        // The good first line must be removed again, so the caller gets a complete cache or an
        // empty one.
        EXPECT_TRUE(entries.empty());
        // One bad line gives a single log text, which quotes that line.
        EXPECT_EQ(log.texts().size(), 1u);
        EXPECT_TRUE(log.contains("Error reading cached SHA-1: " + c.line));
        const auto crumb = log.find("Error reading cached SHA-1", LogCapture::Kind::Breadcrumb);
        ASSERT_TRUE(crumb);
        EXPECT_EQ(crumb->category, "file");
    }
}

TEST(Sha1CacheFile, MalformedMissingOrHugeFilesGiveAnEmptyCache) {
    TestTree tree;
    const std::string bad = tree.file("bad", "a /#// " + kShaA + " 5\nnonsense\n");
    const std::string huge = tree.file("huge", "");
    // Sets the size to one byte above the limit without writing that much data. The size alone
    // must be enough for refusal.
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(Sha1Cacher::kMaxCacheFileSize + 1)), 0);
    tree.fifo("pipe");
    // The constructor reports none of these failures to its caller. It starts with no entries, and
    // the hashes are then worked out anew.
    for (const std::string& file : {bad, huge, tree / "missing", tree / "pipe"}) {
        SCOPED_TRACE(file);
        Sha1Cacher cacher{path(file)};
        EXPECT_TRUE(cacher.entriesForTesting().empty());
    }
}

TEST(Sha1CacheFile, SavingNoEntriesWritesAnEmptyFileAndAFailureIsLogged) {
    TestTree tree;
    // The old text is not a valid cache line, so nothing is loaded and saving has to replace it
    // with an empty file.
    const std::string cache = tree.file("cache", "stale");
    { Sha1Cacher cacher{path(cache)}; }
    EXPECT_EQ(testsupport::TempDir::read(cache), "");
    LogCapture log;
    { Sha1Cacher cacher{path(tree / "no/such/folder/cache")}; }
    // The folder does not exist, so writing fails during destruction, where logging is the way to
    // report it. The error number is left open here.
    EXPECT_TRUE(log.contains("Could not write cache file: /.../cache, error: generic:"));
}

TEST(Sha1Cacher, ManyThreadsAskAtOnce) {
    TestTree tree;
    std::vector<std::string> names;
    // The sizes run from 0 to 3900 bytes, so an empty file is among them.
    for (int i = 0; i < 40; ++i)
        names.push_back(tree.file("f" + std::to_string(i), std::string(i * 100, 'x')));
    // Worked out before any thread starts and just read afterwards, so the threads need no lock
    // for it.
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i)
        expected.push_back(tree.sha1sum("f" + std::to_string(i)));
    Sha1Cacher cacher;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (int i = 0; i < 40; ++i) {
                    // Each thread starts 5 files after the one before: thread 3 begins at file 15
                    // and wraps around after file 39. Threads thus ask for different files at once
                    // and still meet on the same ones.
                    const int at = (i + t * 5) % 40;
                    if (cacher.get(names[at], "f" + std::to_string(at)) != expected[at]) ++wrong;
                }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Threads that asked for the same name must have ended up with one entry for it.
    EXPECT_EQ(cacher.entriesForTesting().size(), 40u);
}

}  // namespace
