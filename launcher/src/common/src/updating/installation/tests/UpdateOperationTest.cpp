/*
 * Pins the value types an update plan is made of: how download sources sort and collapse in a set,
 * which fields the operation factories fill, when two operations count as equal and how they
 * print. The tests stand alone and share just the source() helper. Picking the first element of a
 * source set as the cheapest download relies on the ordering checked here.
 */
#include "updating/installation/DownloadSource.h"
#include "updating/installation/UpdateOperation.h"
#include "updating/installation/UpdateSolution.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

using updating::CompressionType;
using updating::DownloadSource;
using updating::OperationType;
using updating::UpdateOperation;

// Leaves kind at its default, so two sources built here differ in the set's eyes by size alone;
// the hash is a filler.
DownloadSource source(CompressionType compression, std::uint64_t size, const std::string& url) {
    DownloadSource s;
    s.compression = compression;
    s.sha1 = std::string(40, 'a');
    s.url = url;
    s.size = size;
    return s;
}

// The set's ordering looks at size and kind, so the second insert is a duplicate and is dropped
// even though its compression and URL differ. Adding either field to the comparison would change
// which source survives.
TEST(DownloadSource, SameSizeAndKindIsOneSourceTheFirstInsertedStays) {
    std::set<DownloadSource> sources;
    sources.insert(source(CompressionType::Raw, 300, "https://u.invalid/raw"));
    sources.insert(source(CompressionType::Lzma, 300, "https://u.invalid/lzma"));
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources.begin()->compression, CompressionType::Raw);
    EXPECT_EQ(sources.begin()->url, "https://u.invalid/raw");
}

TEST(DownloadSource, SmallestFirstWhateverTheCompression) {
    std::set<DownloadSource> sources;
    sources.insert(source(CompressionType::Raw, 300, "https://u.invalid/raw"));
    sources.insert(source(CompressionType::Lzma, 100, "https://u.invalid/lzma"));
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources.begin()->compression, CompressionType::Lzma);
    // Ties with the raw source at 300 bytes, so the kind decides: the set becomes 100, 300 with
    // kind 1, then 300 with the default kind.
    DownloadSource otherKind = source(CompressionType::Raw, 300, "https://u.invalid/k");
    otherKind.kind = 1;
    sources.insert(otherKind);
    EXPECT_EQ(std::next(sources.begin())->kind, 1) << "equal sizes: the smaller kind first";
}

TEST(UpdateOperation, ConstructorsFillTheirFieldsOnly) {
    const std::string sha(40, 'b');
    struct Case {
        UpdateOperation op;
        OperationType type;
        const char* from;
        const char* to;
        bool executable;
        std::string sha1;
        std::uint64_t size;
    };
    // For mklink, from is the link itself and to is what it points at, the reverse of a copy's
    // direction. Operations that take no size report 4096.
    const Case cases[] = {
        {UpdateOperation::copyFile("/s/x", "bin/t", true, sha, 7), OperationType::CopyFile, "/s/x", "bin/t", true, sha,
         7},
        {UpdateOperation::deleteFile("bin/t", 9), OperationType::DeleteFile, "", "bin/t", false, "", 9},
        {UpdateOperation::mklink("cur", "lib"), OperationType::Mklink, "cur", "lib", false, "", 4096},
        {UpdateOperation::mkdir("a/b"), OperationType::Mkdir, "", "a/b", false, "", 4096},
        {UpdateOperation::rmdir("a"), OperationType::Rmdir, "", "a", false, "", 4096},
        {UpdateOperation::setPermissions("t", true), OperationType::SetPermissions, "", "t", true, "", 4096},
        {UpdateOperation::decompress("/s/y", "lib/l", false, sha, 5), OperationType::Decompress, "/s/y", "lib/l", false,
         sha, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.type));
        EXPECT_EQ(c.op.type, c.type);
        EXPECT_EQ(c.op.from.compare(orvane::filesystem::path(c.from)), 0);
        EXPECT_EQ(c.op.to.compare(orvane::filesystem::path(c.to)), 0);
        EXPECT_EQ(c.op.executable, c.executable);
        EXPECT_EQ(c.op.sha1, c.sha1);
        EXPECT_EQ(c.op.size, c.size);
    }
}

// Two deletions of one path are equal even at 1 and 2 bytes, while type, paths and the executable
// flag still tell operations apart.
TEST(UpdateOperation, EqualityIgnoresSizeAndSha1ButNotTheFlag) {
    EXPECT_EQ(UpdateOperation::deleteFile("a", 1), UpdateOperation::deleteFile("a", 2));
    EXPECT_EQ(UpdateOperation::copyFile("/s/x", "a", true, "1", 1),
              UpdateOperation::copyFile("/s/x", "a", true, "2", 2));
    EXPECT_FALSE(UpdateOperation::copyFile("/s/x", "a", true, "1", 1) ==
                 UpdateOperation::copyFile("/s/x", "a", false, "1", 1));
    EXPECT_FALSE(UpdateOperation::copyFile("/s/x", "a", false, "1", 1) ==
                 UpdateOperation::decompress("/s/x", "a", false, "1", 1));
    EXPECT_FALSE(UpdateOperation::mkdir("a") == UpdateOperation::mkdir("a/b"));
}

TEST(UpdateOperation, PrintsTypeAndPaths) {
    std::ostringstream out;
    // The value 9 lies outside the named types and must still print, as INVALID.
    out << UpdateOperation::copyFile("/s/x", "bin/t", true, "1", 1) << '|' << UpdateOperation::rmdir("a/b") << '|'
        << toString(static_cast<OperationType>(9));
    EXPECT_EQ(out.str(), "CopyFile /s/x -> bin/t +x|Rmdir a/b|INVALID");
}

TEST(FileDownload, TakesTheSourceAndTheStagingFile) {
    DownloadSource s = source(CompressionType::Lzma, 100, "https://u.invalid/l");
    s.sha1 = std::string(40, 'c');
    // The two hashes must not be mixed up: sha1 names the wanted content (d), downloadSha1 is the
    // source's own hash (c).
    const updating::FileDownload download(std::string(40, 'd'), s, "/staging/dddd");
    EXPECT_EQ(download.compression, CompressionType::Lzma);
    EXPECT_EQ(download.sha1, std::string(40, 'd'));
    EXPECT_EQ(download.downloadSha1, std::string(40, 'c'));
    EXPECT_EQ(download.url, "https://u.invalid/l");
    EXPECT_EQ(download.size, 100u);
    EXPECT_EQ(download.stagingPath.string(), "/staging/dddd");
}

}  // namespace
