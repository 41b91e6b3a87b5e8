/*
 * Checks the SHA-1 hasher against published vectors, the sha1sum tool and itself, repeating the
 * parameterised cases for each compression routine the processor can run. The fixture installs a
 * routine through the process-wide override before a case and clears it afterwards, so the cases
 * themselves just use the public hashing calls. File cases work in temporary directories, and one
 * swaps the global filesystem for a version whose reads start failing partway. A separate test
 * compares the processor check with the flags the kernel reports.
 */
#include "utils/sha1/SHA1.h"

#include "filesystem/path.h"
#include "filesystem/posix_filesystem.h"
#include "temp_dir.h"
#include "utils/sha1/SHA1Backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

enum class Backend { Portable, Hardware, Avx2, Ssse3 };

// GoogleTest builds the test names from these strings, so they must be unique and contain no
// spaces or punctuation.
std::string backendName(const testing::TestParamInfo<Backend>& info) {
    switch (info.param) {
    case Backend::Portable:
        return "Portable";
    case Backend::Hardware:
        return "Hardware";
    case Backend::Avx2:
        return "Avx2";
    case Backend::Ssse3:
        return "Ssse3";
    }
    return "Unknown";
}

// GoogleTest's messages name a routine, never dump its bytes.
void PrintTo(Backend backend, std::ostream* os) {
    *os << backendName({backend, 0});
}

// Every case runs once per compression routine.
class Sha1Test : public testing::TestWithParam<Backend> {
protected:
    // A routine the processor cannot run is skipped rather than failed, since calling it would hit
    // an illegal instruction. The Hardware case installs no override: it clears any and asserts
    // that the default choice picks the SHA instructions by itself.
    void SetUp() override {
        switch (GetParam()) {
        case Backend::Portable:
            util::sha1::forcePortableForTesting(true);
            ASSERT_EQ(util::sha1::activeCompress(), util::sha1::compressPortable);
            return;
        case Backend::Hardware:
            if (!util::sha1::hardwareAvailable()) GTEST_SKIP() << "this CPU has no SHA instructions";
            util::sha1::forcePortableForTesting(false);
            ASSERT_EQ(util::sha1::activeCompress(), util::sha1::compressHardware);
            return;
        case Backend::Avx2:
            if (!util::sha1::avx2Available()) GTEST_SKIP() << "this CPU has no AVX2 with BMI1 and BMI2";
            util::sha1::forceRoutineForTesting(util::sha1::compressAvx2);
            return;
        case Backend::Ssse3:
            if (!util::sha1::ssse3Available()) GTEST_SKIP() << "this CPU has no SSSE3";
            util::sha1::forceRoutineForTesting(util::sha1::compressSsse3);
            return;
        }
    }
    // GoogleTest also calls this after a skip in SetUp. Without it the override would leak into
    // later tests, as it is shared by the whole process.
    void TearDown() override { util::sha1::forceRoutineForTesting(nullptr); }
};

INSTANTIATE_TEST_SUITE_P(Routines, Sha1Test,
                         testing::Values(Backend::Portable, Backend::Hardware, Backend::Avx2, Backend::Ssse3),
                         backendName);

// "<digest>  <file>" lines of sha1sum over the given files.
std::map<std::string, std::string> sha1sumOf(const testsupport::TempDir& dir, const std::vector<std::string>& files) {
    std::vector<std::string> argv = {"sha1sum"};
    argv.insert(argv.end(), files.begin(), files.end());
    testsupport::RunOptions options;
    // Running inside the directory lets the files be given by bare name, so the names sha1sum
    // prints back serve directly as map keys.
    options.workDir = dir.path();
    const testsupport::CommandResult sum = testsupport::capture(argv, options);
    EXPECT_EQ(sum.status, 0) << sum.err;
    std::map<std::string, std::string> digests;
    std::istringstream lines(sum.out);
    std::string digest, name;
    // Splitting on whitespace works because the file names used here contain none.
    while (lines >> digest >> name)
        digests[name] = digest;
    return digests;
}

TEST_P(Sha1Test, Fips180Vectors) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // The lengths exercise different padding paths. The empty message is padding alone, the
    // 56-byte one needs a second padding block, and a million bytes are exactly 15625 blocks, so
    // the padding forms a block of its own.
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
         "qrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(util::sha1OfString(c.message), c.digest) << "length " << c.message.size();
}

TEST_P(Sha1Test, SplittingTheInputNeverChangesTheDigest) {
    std::string message;
    for (int i = 0; i < 1000; ++i)
        message.push_back(char(i * 7 + 3));
    const std::string whole = util::sha1OfString(message);

    // 1 and 3 fill the buffer slowly, 63 and 65 drift across block borders, and 64 bypasses the
    // buffer until the last 40 bytes. With 200, the first piece leaves 8 bytes, so the second tops
    // up the block with 56 before compressing two more in place.
    for (size_t piece : {1, 3, 63, 64, 65, 200}) {
        util::SHA1 hasher;
        for (size_t at = 0; at < message.size(); at += piece)
            hasher.update(reinterpret_cast<const uint8_t*>(message.data()) + at, std::min(piece, message.size() - at));
        hasher.update(nullptr, 0);
        EXPECT_EQ(hasher.final(), whole) << "pieces of " << piece;
    }
}

TEST_P(Sha1Test, FinalResetsForTheNextMessage) {
    util::SHA1 hasher;
    // These 77 bytes leave one block counted and 13 bytes buffered, so a reset that missed the
    // state words, the count or the buffer would spoil the next digest.
    hasher.update("first message, long enough to fill more than one block of sixty-four bytes...");
    (void)hasher.final();
    hasher.update("abc");
    EXPECT_EQ(hasher.final(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // With nothing added since the previous final(), the result is the digest of the empty
    // message.
    EXPECT_EQ(hasher.final(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    hasher.update("discarded");
    hasher.reset();
    EXPECT_EQ(hasher.final(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// Sizes 0..200 cover the padding boundaries (55, 56, 63, 64, 65 ...) and leading-zero words.
TEST_P(Sha1Test, FilesMatchSha1sum) {
    testsupport::TempDir dir;
    std::vector<std::string> names;
    for (int n = 0; n <= 200; ++n)
        names.push_back("f" + std::to_string(n));
    names.insert(names.end(), {"mib", "big"});
    // At 256 KiB a chunk these are 4 and 256 chunks, so both go through the multi-chunk read path
    // that the small files never reach.
    const std::string sizes[] = {"1048576", "67108864"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        testsupport::RunOptions options;
        options.outputFile = dir / names[i];
        // Names 0 to 200 use their index as the size; index 201 is "mib" and takes sizes[0].
        const std::string size = i <= 200 ? std::to_string(i) : sizes[i - 201];
        ASSERT_EQ(testsupport::run({"head", "-c", size, "/dev/urandom"}, options), 0) << names[i];
    }
    const auto expected = sha1sumOf(dir, names);
    ASSERT_EQ(expected.size(), 203u);
    for (const auto& [name, digest] : expected) {
        // Starts out as an error so that the check below proves a successful hash clears it.
        std::error_code ec = std::make_error_code(std::errc::io_error);
        auto got = util::sha1OfFile(orvane::filesystem::path(dir / name), ec);
        ASSERT_TRUE(got.has_value()) << name << ": " << ec.message();
        EXPECT_FALSE(ec) << name;
        EXPECT_EQ(*got, digest) << name;
    }
}

TEST_P(Sha1Test, FileAfterBytesContinuesTheMessage) {
    testsupport::TempDir dir;
    const std::string tail(100, 'x');
    const std::string file = dir.write("tail", tail);
    util::SHA1 hasher;
    // Four pending bytes put the file out of step with the blocks: 60 of its 100 bytes complete
    // the first block and 40 stay buffered.
    hasher.update("head");
    std::error_code ec;
    ASSERT_TRUE(hasher.updateFromFile(orvane::filesystem::path(file), ec));
    EXPECT_EQ(hasher.final(), util::sha1OfString("head" + tail));
}

TEST_P(Sha1Test, UnreadableFilesFailWithoutThrowing) {
    testsupport::TempDir dir;
    util::SHA1 hasher;
    hasher.update("abc");

    std::error_code ec;
    EXPECT_FALSE(hasher.updateFromFile(orvane::filesystem::path(dir / "missing"), ec));
    EXPECT_EQ(ec, std::error_code(ENOENT, std::generic_category()));
    // The failed open left the hasher as it was.
    EXPECT_EQ(hasher.final(), "a9993e364706816aba3e25717850c26c9cd0d89d");

    // A directory opens but cannot be read.
    ec.clear();
    EXPECT_FALSE(util::sha1OfFile(orvane::filesystem::path(dir.path()), ec).has_value());
    EXPECT_TRUE(ec);
}

// Reads normally until `failAfter` bytes were handed out, then fails every read with EIO.
class FailingReads : public orvane::filesystem::posix_filesystem {
public:
    explicit FailingReads(size_t failAfter) : failAfter_(failAfter) {}
    bool read(orvane::filesystem::file_handle& file, std::string& buffer, std::size_t count,
              std::error_code& ec) override {
        // The limit is tested before reading, so a read that starts below it is delivered whole.
        // handedOut() therefore equals failAfter only if the read sizes add up to it exactly.
        if (handedOut_ >= failAfter_) {
            ec = std::make_error_code(std::errc::io_error);
            return false;
        }
        const bool ok = posix_filesystem::read(file, buffer, count, ec);
        handedOut_ += buffer.size();
        return ok;
    }
    size_t handedOut() const { return handedOut_; }

private:
    const size_t failAfter_;
    // Atomic because the reads may run on a different thread from the test that looks at the
    // total.
    std::atomic<size_t> handedOut_{0};  // written by the reading thread, read after the hash
};

// A read failing far into a large file (on the read-ahead thread) still fails the hash with the
// read's error, and the hasher holds exactly the bytes read before it.
TEST_P(Sha1Test, ReadFailureMidFileKeepsTheBytesBefore) {
    testsupport::TempDir dir;
    std::string content;
    // i * 31 alone would repeat every 256 bytes. The shifted term changes the pattern every 2 KiB,
    // so neighbouring 256 KiB chunks differ and swapping them would change the digest.
    for (int i = 0; i < (3 << 20); ++i)
        content.push_back(char(i * 31 + (i >> 11)));
    const std::string file = dir.write("big", content);
    // The failure strikes at the very first read, then after 1 MiB and after 2 MiB of the 3 MiB
    // file.
    for (size_t failAfter : {size_t{0}, size_t{1} << 20, size_t{2} << 20}) {
        auto* failing = new FailingReads(failAfter);
        orvane::filesystem::set_filesystem(failing);
        util::SHA1 hasher;
        std::error_code ec;
        const bool ok = hasher.updateFromFile(orvane::filesystem::path(file), ec);
        // Taken while the failing filesystem is still installed; the pointer is not used once it
        // has been replaced.
        const size_t before = failing->handedOut();
        orvane::filesystem::set_filesystem(new orvane::filesystem::posix_filesystem);
        EXPECT_FALSE(ok) << failAfter;
        EXPECT_EQ(ec, std::make_error_code(std::errc::io_error)) << failAfter;
        EXPECT_EQ(before, failAfter);
        // An exact match with the prefix shows that no chunk was dropped, repeated or absorbed
        // after the failure.
        EXPECT_EQ(hasher.final(), util::sha1OfString(content.substr(0, before))) << failAfter;
    }
}

// The run-time check agrees with the kernel's reading of CPUID.
TEST(Sha1Hardware, AvailableExactlyWhenTheCpuListsTheExtensions) {
    std::istringstream cpuinfo(testsupport::TempDir::read("/proc/cpuinfo"));
    std::string line;
    // Stops at the first line that begins with "flags", so only one processor's list is compared.
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.empty()) GTEST_SKIP() << "no CPU flags in /proc/cpuinfo";
    std::istringstream words(line);
    std::set<std::string> flags;
    for (std::string word; words >> word;)
        flags.insert(word);
    // sha_ni alone is not enough: the hardware routine also uses SSSE3 and SSE4.1 instructions,
    // and the run-time check demands all three.
    const bool listed = flags.count("sha_ni") && flags.count("ssse3") && flags.count("sse4_1");
    EXPECT_EQ(util::sha1::hardwareAvailable(), listed);
}

}  // namespace
