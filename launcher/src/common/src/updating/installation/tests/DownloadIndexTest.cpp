/*
 * Tests the lookup from a content hash to the download chosen for it. Sources go in as sets keyed
 * by hash text, find() gives a content's number or kNone, and source() gives the download kept
 * under that number. One test uses a small table of special cases, the other thousands of similar
 * keys.
 */
#include "updating/installation/DownloadIndex.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using updating::CompressionType;
using updating::DownloadIndex;
using updating::DownloadSource;

DownloadSource source(std::uint64_t size, std::int32_t kind = DownloadSource::kDownload,
                      CompressionType compression = CompressionType::Raw) {
    DownloadSource s;
    s.kind = kind;
    s.size = size;
    s.compression = compression;
    s.url = "https://u.invalid/" + std::to_string(size);
    return s;
}

TEST(DownloadIndex, FindsEachContentByItsExactTextWithItsSmallestDownload) {
    const std::string lower(40, 'a');
    const std::string upper(40, 'A');
    const std::string other(40, 'b');
    const std::string noDownload(40, 'c');
    // The sets differ in what may be chosen: `other` has a smaller source of another kind that
    // must be passed over for the 50-byte download, and `noDownload` has no download at all.
    const std::map<std::string, std::set<DownloadSource>> sources = {
        {lower, {source(300), source(100, DownloadSource::kDownload, CompressionType::Lzma)}},
        {upper, {source(7)}},
        {other, {source(1, 1), source(50)}},
        {noDownload, {source(1, 1)}},
        {"short", {source(1)}},
    };
    const DownloadIndex index(sources);
    // Counted are lower, upper and other; noDownload and the five-letter key get no number.
    EXPECT_EQ(index.size(), 3u);
    const struct {
        std::string sha1;
        std::uint64_t size;  // 0: not found
    } cases[] = {
        {lower, 100},
        {upper, 7},
        {other, 50},
        {noDownload, 0},
        {"short", 0},
        {std::string(40, 'd'), 0},
        {std::string(39, 'a'), 0},
        {std::string(39, 'a') + 'A', 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sha1);
        const std::size_t content = index.find(c.sha1);
        if (c.size == 0) {
            EXPECT_EQ(content, DownloadIndex::kNone);
        } else {
            ASSERT_NE(content, DownloadIndex::kNone);
            EXPECT_EQ(index.source(content).size, c.size);
        }
    }
    EXPECT_EQ(index.source(index.find(lower)).compression, CompressionType::Lzma);
    // Hashes that differ only in letter case are separate contents.
    EXPECT_NE(index.find(lower), index.find(upper));
}

TEST(DownloadIndex, ManyContentsAllFoundAndNumberedOnce) {
    std::map<std::string, std::set<DownloadSource>> sources;
    // The largest value, 5000 * 7919 = 39595000, fits in seven hex digits, so the keys share at
    // least 33 leading zeros and differ only near their end.
    for (std::uint64_t n = 1; n <= 5000; ++n) {
        char text[41];
        std::snprintf(text, sizeof text, "%040llx", static_cast<unsigned long long>(n * 7919));
        sources[text].insert(source(n));
    }
    const DownloadIndex index(sources);
    ASSERT_EQ(index.size(), sources.size());
    std::vector<bool> seen(index.size());
    for (const auto& [sha1, ofContent] : sources) {
        const std::size_t content = index.find(sha1);
        ASSERT_LT(content, index.size()) << sha1;
        // Numbers that are all below size() and never repeat use each position exactly once.
        EXPECT_FALSE(seen[content]) << sha1;
        seen[content] = true;
        EXPECT_EQ(index.source(content).size, ofContent.begin()->size);
    }
    const DownloadIndex empty({});
    EXPECT_EQ(empty.find(std::string(40, 'a')), DownloadIndex::kNone);
}

}  // namespace
