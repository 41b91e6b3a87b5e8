/*
 * Checks how a release package, a map from entry names to files, links and folders, becomes the
 * contents an installation works with: directories, files, links and download sources. Packages
 * are mostly built in memory with small helpers, and a few are read from JSON text. Problems fall
 * into two grades: some leave out one entry and mark the contents invalid, others refuse the
 * package and leave the contents empty. Log lines are part of what is checked. The last test
 * merges several contents into one, where earlier entries take precedence.
 */
#include "updating/installation/ReleaseContentsReading.h"

#include "log_capture.h"

#include <gtest/gtest.h>

namespace {

using orvane::filesystem::path;
using testsupport::LogCapture;
using updating::CompressionType;
using updating::fromReleasePackage;
using updating::ReleaseContents;
using updating::remote::Downloadable;
using updating::remote::PackageEntry;
using updating::remote::PackageEntryType;
using updating::remote::ReleasePackage;

// These repeat one hexadecimal digit 40 times, so they pass the format check for hashes and stay
// easy to tell apart. They are not the hashes of real data.
const std::string kShaA(40, 'a');
const std::string kShaB(40, 'b');
const std::string kShaC(40, 'c');

Downloadable download(const std::string& sha1, std::uint64_t size, const std::string& url) {
    return {sha1, size, url};
}

// The map key names the form of the download, such as "raw" or "lzma". The raw one carries the
// hash and size of the file itself.
PackageEntry fileEntry(std::map<std::string, Downloadable> downloads, bool executable = false) {
    PackageEntry entry;
    entry.type = PackageEntryType::File;
    entry.downloads = std::move(downloads);
    entry.executable = executable;
    return entry;
}

// The target is optional because a link with no target and one with an empty target are separate
// cases, and both must be reported.
PackageEntry linkEntry(std::optional<std::string> target) {
    PackageEntry entry;
    entry.type = PackageEntryType::Link;
    entry.target = std::move(target);
    return entry;
}

PackageEntry folderEntry() {
    PackageEntry entry;
    entry.type = PackageEntryType::Directory;
    return entry;
}

// Keeps the order of the set, so comparing the result with a list checks the PathLess order along
// with the names.
std::vector<std::string> namesOf(const std::set<path, updating::PathLess>& paths) {
    std::vector<std::string> names;
    for (const path& p : paths)
        names.push_back(p.portable_string());
    return names;
}

// Both lib/a.so and bin/tool have two components, so the last ones are compared first: "a.so"
// sorts before "tool", and the folders "lib" and "bin" do not matter.
TEST(PathLess, FewerComponentsFirstThenFromTheLastComponent) {
    const std::vector<std::string> expected = {"", "z", "lib/a.so", "bin/tool", "a/b/c"};
    std::set<path, updating::PathLess> paths;
    for (const char* p : {"a/b/c", "bin/tool", "z", "lib/a.so", ""})
        paths.insert(path(p));
    EXPECT_EQ(namesOf(paths), expected);
    // "ab" is a prefix of "abc" and therefore less. That settles it before the first components,
    // "x" and "a", which would say the opposite.
    EXPECT_TRUE(updating::PathLess()(path("x/ab"), path("a/abc"))) << "a prefix comes first";
}

TEST(ReleasePackageContents, OneFileBringsItsFoldersAndTheFolderItself) {
    ReleasePackage package;
    package.files["bin/tool"] = fileEntry({{"raw", download(kShaA, 3, "https://u.invalid/t")}}, true);
    // A null function is allowed as the second argument. Where one is given, it maps each download
    // address to the one that is stored.
    const ReleaseContents contents = fromReleasePackage(package, nullptr);
    EXPECT_TRUE(contents.valid);
    // The package names just the file. Its folder "bin" and the component folder, written as the
    // empty path, are added from the file's name.
    EXPECT_EQ(namesOf(contents.directories), (std::vector<std::string>{"", "bin"}));
    ASSERT_EQ(contents.files.size(), 1u);
    EXPECT_EQ(contents.files.at("bin/tool"), (updating::FileEntry{kShaA, true, 3}));
}

// Sources are grouped by the hash of the raw content, so "a" and "twin", which share kShaA, fill
// one group. Their four downloads have sizes 300, 100, 300 and 50. One of the two with 300 is
// dropped, which leaves 50, 100 and 300 in that order.
TEST(ReleasePackageContents, SourcesSmallestFirstAndOneOfEqualSize) {
    ReleasePackage package;
    package.files["a"] = fileEntry({{"raw", download(kShaA, 300, "https://u.invalid/a")},
                                    {"lzma", download(kShaB, 100, "https://u.invalid/a.lzma")}});
    package.files["same"] = fileEntry({{"raw", download(kShaC, 300, "https://u.invalid/s")},
                                       {"lzma", download(kShaB, 300, "https://u.invalid/s.lzma")}});
    package.files["twin"] = fileEntry({{"raw", download(kShaA, 300, "https://u.invalid/twin")},
                                       {"Weird", download(kShaB, 50, "https://u.invalid/twin.w")}});
    const ReleaseContents contents = fromReleasePackage(package, [](const std::string& url) { return url + "?q=1"; });
    EXPECT_TRUE(contents.valid);
    const auto& a = contents.sources.at(kShaA);
    ASSERT_EQ(a.size(), 3u);
    auto it = a.begin();
    // A download key that is not recognised still gives a source, with Unknown compression, and
    // takes its place by size like the others.
    EXPECT_EQ(it->compression, CompressionType::Unknown);
    // The iterator moves on inside the expectations, so these lines depend on their order. The
    // address check after this one still looks at the lzma source.
    EXPECT_EQ((++it)->compression, CompressionType::Lzma);
    EXPECT_EQ(it->url, "https://u.invalid/a.lzma?q=1");
    EXPECT_EQ((++it)->url, "https://u.invalid/a?q=1") << "the twin's raw source of the same size is dropped";
    // Both downloads of "same" have size 300, and the map hands out "lzma" before "raw", so the
    // lzma source is the one that stays.
    const auto& same = contents.sources.at(kShaC);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same.begin()->compression, CompressionType::Lzma) << "lzma comes first in key order";
}

// Here the bad entry alone is dropped and the remaining ones stay: with "a/b" and "a//b" one file
// and its folder "a" survive. Callers therefore have to look at valid, because the contents need
// not be empty.
TEST(ReleasePackageContents, ProblemsLeaveTheEntryOutAndTheContentsInvalid) {
    struct Case {
        const char* name;
        ReleasePackage package;
        std::vector<std::string> lines;
        // The names that must be left afterwards. A dropped file brings no folder either, so "x/f"
        // without an address leaves no "x".
        std::vector<std::string> files;
        std::vector<std::string> directories;
    };
    const auto package = [](std::map<std::string, PackageEntry> files) {
        ReleasePackage p;
        p.files = std::move(files);
        return p;
    };
    const Case cases[] = {
        {"two keys name one path",
         package({{"a/b", fileEntry({{"raw", download(kShaA, 1, "https://u.invalid/1")}})},
                  {"a//b", fileEntry({{"raw", download(kShaB, 1, "https://u.invalid/2")}})}}),
         {"we already have this path... /.../b"},
         {"a/b"},
         {"a"}},
        {"raw without an address",
         package({{"x/f", fileEntry({{"raw", download(kShaA, 1, "")}})}}),
         {"ignoring raw source of /.../f without an URL...", "file /.../f, has no downloads..."},
         {},
         {}},
        {"no raw download",
         package({{"f", fileEntry({{"lzma", download(kShaA, 1, "https://u.invalid/l")}})}}),
         {"File /.../f has no raw download entry.\\n"},
         {},
         {}},
        {"link without a target",
         package({{"l", linkEntry(std::nullopt)}, {"m", linkEntry("")}}),
         {"symlink /.../l target is empty...", "symlink /.../m target is empty..."},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const ReleaseContents contents = fromReleasePackage(c.package, nullptr);
        EXPECT_FALSE(contents.valid);
        // The log shows a path by its last component after "/.../", so the expected lines do not
        // contain the folders.
        for (const std::string& line : c.lines)
            EXPECT_TRUE(log.contains(line)) << line;
        std::vector<std::string> files;
        for (const auto& [name, entry] : contents.files)
            files.push_back(name.string());
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(namesOf(contents.directories), c.directories) << "no empty path for an invalid package";
    }
}

// A name, target or hash that fails these checks empties the contents completely, unlike the
// problems above. Links are followed when a target is judged: a/b points from folder a to the
// component folder, so a/b/c really stands there and its ".." leaves it. Judged by name alone, the
// same target would end in folder a.
TEST(ReleasePackageContents, UnsafeNamesTargetsAndHashesRefuseThePackage) {
    struct Case {
        std::map<std::string, PackageEntry> files;
        std::string line;  // after "Refusing release package: release package.files"
    };
    // A well-formed file shared by several cases, so that the entry's name or its neighbours are
    // the one reason for refusal.
    const PackageEntry file = fileEntry({{"raw", download(kShaA, 1, "https://u.invalid/1")}});
    const Case cases[] = {
        {{{"../escape", file}}, "[../escape]: Entry name leaves the component folder"},
        {{{"/abs", folderEntry()}}, "[/abs]: Entry name leaves the component folder"},
        {{{"l", linkEntry("../../etc")}}, "[l].target: Link target leaves the component folder"},
        {{{"f", fileEntry({{"raw", download("../../x", 1, "https://u.invalid/1")}})}},
         "[f].downloads[raw].sha1: Expected 40 hexadecimal digits"},
        // Entries that cannot stand together, and a link read from where it really stands.
        {{{"a", file}, {"a/b", folderEntry()}}, "[a/b]: Entry lies inside the file a"},
        {{{"l", linkEntry("d")}, {"d", folderEntry()}, {"l/f", file}}, "[l/f]: Entry lies inside the link l"},
        {{{"a", folderEntry()}, {"a/b", linkEntry("..")}, {"a/b/c", linkEntry("..")}},
         "[a/b/c].target: Link target leaves the component folder"},
        {{{"x", linkEntry(".")}}, "[x].target: Link target is the link's own folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ReleasePackage package;
        package.files = c.files;
        LogCapture log;
        const ReleaseContents contents = fromReleasePackage(package, nullptr);
        EXPECT_FALSE(contents.valid);
        // The good entries of the package must be gone too, for example the file "a" beside the
        // refused "a/b".
        EXPECT_TRUE(contents.files.empty() && contents.links.empty() && contents.directories.empty());
        EXPECT_TRUE(log.contains("Refusing release package: release package.files" + c.line));
    }
}

// Whatever case the package writes, the contents name every content in lower case: the case of
// the digests that inspections, the staging folder and the download checks compare with.
TEST(ReleasePackageContents, Sha1TextsInLowerCase) {
    // The same 40 digits in both cases. The packed hash differs from them, so the hash of the
    // content and that of the compressed download cannot be confused.
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF01234567";
    const std::string lower = "0123456789abcdef0123456789abcdef01234567";
    const std::string packed = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";
    LogCapture log;
    const ReleaseContents contents =
        updating::fromReleasePackageText(R"({"files": {"f": {"downloads": {"raw": {"sha1": ")" + upper +
                                             R"(", "size": 3, "url": "https://u.invalid/f"},
            "lzma": {"sha1": ")" + packed + R"(", "size": 2, "url": "https://u.invalid/f.lzma"}}}}})",
                                         nullptr);
    ASSERT_TRUE(contents.valid);
    EXPECT_EQ(contents.files.at("f").sha1, lower);
    // The key of the group must be lowered as well as the hash in the file entry, or looking up a
    // file's sources by its hash would find nothing.
    ASSERT_EQ(contents.sources.count(lower), 1u);
    // Each source carries the hash of what is downloaded: for raw that is the content's own hash,
    // for lzma the hash of the packed data.
    std::set<std::string> downloads;
    for (const auto& source : contents.sources.at(lower))
        downloads.insert(source.sha1);
    EXPECT_EQ(downloads, (std::set<std::string>{lower, "fedcba9876543210fedcba9876543210fedcba98"}));
}

TEST(ReleasePackageContents, TextThatIsNoPackageGivesInvalidEmptyContents) {
    LogCapture log;
    const ReleaseContents contents = updating::fromReleasePackageText("{not json", nullptr);
    EXPECT_FALSE(contents.valid);
    EXPECT_TRUE(contents.directories.empty());
    // Links and folders need no downloads, so a package without a single file is still valid.
    const ReleaseContents ok = updating::fromReleasePackageText(
        R"({"files": {"lib": {"type": "Directory"}, "cur": {"type": "Link", "target": "lib"}}})", nullptr);
    EXPECT_TRUE(ok.valid);
    EXPECT_EQ(ok.links.at("cur").string(), "lib");
}

// Both packages name "lib" and "lib/core.so" with different content, and "tundrel-launcher" is in
// the second alone. The order of the merge calls decides which core.so is kept.
TEST(MergeContents, FirstEntryWinsAndInvalidContentsAreIgnored) {
    ReleasePackage core;
    core.files["lib"] = folderEntry();
    core.files["lib/core.so"] = fileEntry({{"raw", download(kShaA, 1, "https://u.invalid/core")}});
    ReleasePackage boot;
    boot.files["lib"] = folderEntry();
    boot.files["lib/core.so"] = fileEntry({{"raw", download(kShaB, 2, "https://u.invalid/boot")}});
    boot.files["tundrel-launcher"] = fileEntry({{"raw", download(kShaC, 3, "https://u.invalid/exe")}}, true);

    LogCapture log(LogCapture::CrashReports::On);
    ReleaseContents merged;
    // Default contents are invalid. Merging them is refused and must not turn the still empty
    // target valid.
    EXPECT_FALSE(updating::mergeContents(merged, ReleaseContents{}));
    EXPECT_FALSE(merged.valid);
    EXPECT_TRUE(updating::mergeContents(merged, fromReleasePackage(core, nullptr)));
    EXPECT_TRUE(merged.valid);
    EXPECT_TRUE(updating::mergeContents(merged, fromReleasePackage(boot, nullptr)));
    // Invalid contents that come later must not take away the validity the target already has.
    EXPECT_FALSE(updating::mergeContents(merged, ReleaseContents{}));
    EXPECT_TRUE(merged.valid);

    EXPECT_EQ(namesOf(merged.directories), (std::vector<std::string>{"", "lib"}));
    EXPECT_EQ(merged.files.at("lib/core.so").sha1, kShaA);
    EXPECT_EQ(merged.files.size(), 2u);
    // The sources of the second core.so, under kShaB, are merged although its file entry lost.
    // That makes three groups for two files.
    EXPECT_EQ(merged.sources.size(), 3u) << "distinct contents are distinct sources";
    // The log uses the word folder for files too, so the duplicate core.so is looked for with the
    // same text.
    EXPECT_EQ(log.count("Manifest merge contains duplicate entry for folder: /.../lib", LogCapture::Kind::Breadcrumb),
              1u);
    EXPECT_EQ(
        log.count("Manifest merge contains duplicate entry for folder: /.../core.so", LogCapture::Kind::Breadcrumb),
        1u);
    // One for each of the two merges with default contents, before and after the valid ones.
    EXPECT_EQ(log.count("Ignoring invalid manifest", LogCapture::Kind::Breadcrumb), 2u);
    // Both contents hold the empty path for the component folder. That overlap is normal and must
    // not be logged as a duplicate.
    EXPECT_FALSE(log.contains("duplicate entry for folder: \n"));
}

}  // namespace
