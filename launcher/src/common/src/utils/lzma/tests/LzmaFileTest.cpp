/*
 * Runs whole-file decompression end to end: a test picks a fixture or writes a damaged copy,
 * decompresses it onto a target in a fresh temporary folder, then checks the returned flag, the
 * error code, the progress count, the target's bytes and what else lies in the folder. The
 * fixtures are built on the first Fixtures::get() and shared from then on, so damaged variants are
 * made in memory and written to a separate folder. One test swaps the process-wide filesystem for
 * a failing one and has to put a working one back for the tests that follow.
 */
#include "utils/lzma/LzmaFile.h"

#include "LzmaFixtures.h"
#include "filesystem/posix_filesystem.h"
#include "utils/lzma/LzmaError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using lzmatest::Fixtures;
using testsupport::TempDir;
using util::makeLzmaError;

struct Result {
    bool ok;
    std::error_code ec;
    size_t progress;
};

Result decompress(const std::string& source, const std::string& target) {
    std::atomic<size_t> progress{0};
    // Starts as an error on purpose: a successful call has to clear it, and a failing call has to
    // replace it with its own code, or the comparisons in the tests fail.
    std::error_code ec = std::make_error_code(std::errc::io_error);
    bool ok = util::decompressFileWithProgress(orvane::filesystem::path(source), orvane::filesystem::path(target),
                                               progress, ec);
    return {ok, ec, progress.load()};
}

// Names are sorted because readdir gives no order. A folder that cannot be opened yields an empty
// list, the same as an empty folder.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DecompressFile, OutputIsIdenticalToTheOriginal) {
    const auto& f = Fixtures::get();
    const size_t size = TempDir::read(f.plain).size();
    // Three ways a stream can end: by marker only, by declared size with a marker as well, and by
    // declared size alone.
    for (const auto& source : {f.unknownSize, f.knownWithMarker, f.knownNoMarker}) {
        TempDir out;
        const std::string target = out / "file";
        // With an old file in place, success has to mean replacing it, not just creating a new
        // one.
        out.write("file", "previous content");
        Result r = decompress(source, target);
        EXPECT_TRUE(r.ok) << source << ": " << r.ec;
        EXPECT_FALSE(r.ec);
        // Progress counts decompressed bytes, so it ends at the size of the plain file rather than
        // of the .lzma source.
        EXPECT_EQ(r.progress, size);
        EXPECT_EQ(testsupport::run({"cmp", "-s", f.plain, target}), 0) << source;
        EXPECT_EQ(entries(out.path()), std::vector<std::string>{"file"}) << "temporary left behind";
    }
    TempDir out;
    Result empty = decompress(f.emptyUnknown, out / "empty");
    EXPECT_TRUE(empty.ok) << empty.ec;
    EXPECT_EQ(TempDir::read(out / "empty"), "");
}

// Known-size streams whose last match ends past a full output buffer.
TEST(DecompressFile, ZeroRunsOfEverySizeDecodeWhole) {
    const auto& f = Fixtures::get();
    // Each size lies a little past a multiple of 65536: 65537 is 1 over, 131272 is 200 over twice
    // that. An LZMA match covers up to 273 bytes, so one match can begin before the boundary and
    // end after it.
    for (size_t size : {65537, 65600, 131073, 131172, 131272}) {
        TempDir out;
        Result r = decompress(f.sdkZeros(size), out / "zeros");
        EXPECT_TRUE(r.ok) << size << ": " << r.ec;
        EXPECT_EQ(r.progress, size);
        EXPECT_EQ(TempDir::read(out / "zeros"), std::string(size, '\0')) << size;
    }
}

// Every failure keeps the previous target and leaves no temporary beside it.
TEST(DecompressFile, FailuresKeepThePreviousFile) {
    const auto& f = Fixtures::get();
    TempDir bad;
    const std::string unknown = TempDir::read(f.unknownSize);
    const std::string known = TempDir::read(f.knownNoMarker);
    std::string flipped = unknown;
    // Offset 13 is the first byte after the header, where the range coder requires a 0.
    flipped[13] = 1;
    std::string badProperties = unknown;
    // Valid property bytes are below 9 * 5 * 5 = 225; 0xFF is 255.
    badProperties[0] = char(0xFF);
    std::string hugeDictionary = unknown;
    hugeDictionary.replace(1, 4, "\xFF\xFF\xFF\xFF");  // size unknown: nothing bounds it
    struct Case {
        const char* name;
        std::string source;
        std::error_code ec;
    };
    // Codes are compared with their category. Data after the end marker is expected as ENODATA,
    // since the stream decoder's own code for it has the value 0, which tests as "no error".
    const Case cases[] = {
        {"unknown size cut short", bad.write("a", unknown.substr(0, unknown.size() - 100)),
         makeLzmaError(util::lzma_errc::needs_more_input)},
        {"known size cut short", bad.write("b", known.substr(0, known.size() - 100)),
         makeLzmaError(util::lzma_errc::needs_more_input)},
        {"cut inside the header", bad.write("c", unknown.substr(0, 7)),
         makeLzmaError(util::lzma_errc::needs_more_input)},
        {"header only", bad.write("d", unknown.substr(0, 13)), makeLzmaError(util::lzma_errc::needs_more_input)},
        {"empty source", bad.write("e", ""), makeLzmaError(util::lzma_errc::needs_more_input)},
        {"corrupt data", bad.write("f", flipped), makeLzmaError(util::lzma_errc::invalid_data)},
        {"bad properties", bad.write("g", badProperties), makeLzmaError(util::lzma_errc::unsupported_format)},
        {"4 GiB dictionary", bad.write("i", hugeDictionary), makeLzmaError(util::lzma_errc::dictionary_too_large)},
        {"data after the end marker", bad.write("h", unknown + "trailing"),
         std::error_code(ENODATA, std::generic_category())},
        {"missing source", bad / "missing", std::error_code(ENOENT, std::generic_category())},
    };
    for (const auto& c : cases) {
        TempDir out;
        out.write("target", "previous content");
        Result r = decompress(c.source, out / "target");
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.ec, c.ec) << c.name << ": " << r.ec;
        EXPECT_EQ(TempDir::read(out / "target"), "previous content") << c.name;
        EXPECT_EQ(entries(out.path()), std::vector<std::string>{"target"}) << c.name;
    }

    // A missing target stays missing.
    TempDir out;
    // With no old target to keep, an empty folder shows that neither a target nor a temporary was
    // created.
    EXPECT_FALSE(decompress(bad / "missing", out / "target").ok);
    EXPECT_TRUE(entries(out.path()).empty());
}

// With the expected output known, the file is replaced only by exactly that output; a 4 GiB
// dictionary in the header of a stream of unknown size is then bounded by the expected size.
TEST(DecompressFile, ExpectedOutputIsCheckedBeforeTheTargetIsReplaced) {
    const auto& f = Fixtures::get();
    const std::string plain = TempDir::read(f.plain);
    // sha1sum prints the digest first and the file name after it; the first 40 characters are the
    // hex digest.
    const std::string sha1 = testsupport::capture({"sha1sum", f.plain}).out.substr(0, 40);
    TempDir in;
    std::string huge = TempDir::read(f.unknownSize);
    huge.replace(1, 4, "\xFF\xFF\xFF\xFF");
    const std::string hugeDictionary = in.write("huge.lzma", huge);
    // Has the form of a real digest, 40 hex digits, so the refusal has to come from comparing it
    // with the output.
    const std::string otherSha1(40, 'a');
    // An empty ec marks a row that must succeed. Output that is too long can be refused while
    // decoding, with output_too_large; output that is too short or has another digest shows only
    // once the stream has ended, hence EBADMSG.
    const struct {
        const char* name;
        std::string source;
        util::ExpectedOutput expected;
        std::error_code ec;
    } cases[] = {
        {"exact", f.unknownSize, {plain.size(), sha1}, {}},
        {"4 GiB dictionary, output fits", hugeDictionary, {plain.size(), sha1}, {}},
        {"known size, no end marker", f.knownNoMarker, {plain.size(), sha1}, {}},
        {"output longer than expected",
         hugeDictionary,
         {plain.size() - 1, sha1},
         makeLzmaError(util::lzma_errc::output_too_large)},
        {"known size above the expected",
         f.knownNoMarker,
         {100, sha1},
         makeLzmaError(util::lzma_errc::output_too_large)},
        {"output shorter than expected",
         f.unknownSize,
         {plain.size() + 1, sha1},
         std::error_code(EBADMSG, std::generic_category())},
        {"another SHA-1", f.unknownSize, {plain.size(), otherSha1}, std::error_code(EBADMSG, std::generic_category())},
    };
    for (const auto& c : cases) {
        TempDir out;
        out.write("target", "previous content");
        std::atomic<size_t> progress{0};
        std::error_code ec;
        const bool ok = util::decompressFileWithProgress(
            orvane::filesystem::path(c.source), orvane::filesystem::path(out / "target"), progress, c.expected, ec);
        EXPECT_EQ(ok, !c.ec) << c.name;
        EXPECT_EQ(ec, c.ec) << c.name << ": " << ec;
        // Compared inside EXPECT_TRUE so that a mismatch does not print the whole file, part of
        // which is random bytes.
        EXPECT_TRUE(TempDir::read(out / "target") == (c.ec ? std::string("previous content") : plain)) << c.name;
        EXPECT_EQ(entries(out.path()), std::vector<std::string>{"target"}) << c.name;
    }
}

// The .lzma format has no checksum, so damage shows only through what the decoder stumbles on.
// That may differ with the place and the data, so the test fixes the error category but not the
// value.
TEST(DecompressFile, CorruptionInsideTheStreamFails) {
    const auto& f = Fixtures::get();
    std::string stream = TempDir::read(f.unknownSize);
    TempDir bad;
    // Near the start, in the middle and close to the end marker. The XOR with 0x55 below changes
    // four bits, so the byte is sure to differ.
    for (size_t at : {size_t(100), stream.size() / 2, stream.size() - 3}) {
        std::string damaged = stream;
        damaged[at] = char(damaged[at] ^ 0x55);
        TempDir out;
        out.write("target", "previous content");
        Result r = decompress(bad.write("damaged", damaged), out / "target");
        EXPECT_FALSE(r.ok) << "byte " << at;
        // Error categories are compared by identity, hence the addresses.
        EXPECT_EQ(&r.ec.category(), &util::lzmaErrorCategory()) << "byte " << at << ": " << r.ec;
        EXPECT_EQ(TempDir::read(out / "target"), "previous content");
    }
}

// A link at the target is replaced; the file it points to is never written.
TEST(DecompressFile, NeverWritesThroughALinkAtTheTarget) {
    const auto& f = Fixtures::get();
    TempDir out;
    const std::string outside = out.write("outside", "keep me");
    ASSERT_EQ(::symlink(outside.c_str(), (out / "target").c_str()), 0);
    Result r = decompress(f.unknownSize, out / "target");
    ASSERT_TRUE(r.ok) << r.ec;
    EXPECT_EQ(TempDir::read(outside), "keep me");
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a surviving link and report a regular
    // file either way.
    ASSERT_EQ(::lstat((out / "target").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(testsupport::run({"cmp", "-s", f.plain, out / "target"}), 0);
}

// Writes fail after the first one, as on a full disk.
class FullDisk : public orvane::filesystem::posix_filesystem {
public:
    bool write(orvane::filesystem::file_handle& file, const void* data, std::size_t count,
               std::error_code& ec) override {
        // The first call makes the count 1 and passes through; the second makes it 2 and fails, so
        // the error strikes with some output already written.
        if (++writes > 1) {
            ec = std::error_code(ENOSPC, std::generic_category());
            return false;
        }
        return posix_filesystem::write(file, data, count, ec);
    }
    // Counts over the object's whole life, so a test needs a fresh object to get its one good
    // write.
    int writes = 0;
};

TEST(DecompressFile, AWriteFailureReportsItsOwnError) {
    const auto& f = Fixtures::get();
    TempDir out;
    out.write("target", "previous content");
    // The plain file is 298904 bytes long, well over one 65536-byte piece, so the test counts on a
    // second write.
    orvane::filesystem::set_filesystem(new FullDisk);
    Result r = decompress(f.unknownSize, out / "target");
    // Restored before the checks; later tests in this process would otherwise meet the failing
    // writes too.
    orvane::filesystem::set_filesystem(new orvane::filesystem::posix_filesystem);
    EXPECT_FALSE(r.ok);
    // The cause has to reach the caller: ENOSPC, not the generic code 1 the stream decoder gives
    // when its write callback refuses.
    EXPECT_EQ(r.ec, std::error_code(ENOSPC, std::generic_category())) << r.ec;
    EXPECT_GT(r.progress, 0u);
    EXPECT_EQ(TempDir::read(out / "target"), "previous content");
    EXPECT_EQ(entries(out.path()), std::vector<std::string>{"target"});
}

}  // namespace
