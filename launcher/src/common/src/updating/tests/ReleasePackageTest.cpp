#include "updating/shared/ManifestParsing.h"
#include "updating/shared/PackageSafety.h"

#include "ReportCollector.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::LogCapture;
using updating::remote::PackageEntryType;
using updating::remote::parseReleasePackage;

const char* const kPrefix = "Error parsing manifest: parseManifestPart";
const std::string kSha = "0123456789abcdef0123456789ABCDEF01234567";

// A package of one entry `name` with the given members.
std::string packageOf(const std::string& name, const std::string& members) {
    return R"({"files": {")" + name + R"(": {)" + members + "}}}";
}

std::string rawDownload(const std::string& sha1) {
    return R"("downloads": {"raw": {"sha1": ")" + sha1 + R"(", "size": 3, "url": "https://u.invalid/f"}})";
}

TEST(ReleasePackage, ReadsEntriesOfEveryType) {
    LogCapture log(LogCapture::CrashReports::On);
    const auto package = parseReleasePackage(R"({"files": {
        "bin/tool": {"downloads": {"raw": {"sha1": ")" +
                                             kSha + R"(", "size": 3, "url": "https://u.invalid/t"},
                                   "lzma": {"sha1": ")" +
                                             kSha + R"(", "size": 2, "url": "https://u.invalid/t.lzma"}},
                     "executable": true, "type": "File"},
        "lib": {"type": "directory"},
        "current": {"type": "LINK", "target": "lib"},
        "Bin/tool": {"target": null},
        "plain": {}}})");
    ASSERT_TRUE(package.has_value());
    ASSERT_EQ(package->files.size(), 5u);
    const auto& tool = package->files.at("bin/tool");
    EXPECT_TRUE(tool.executable);
    EXPECT_EQ(tool.type, PackageEntryType::File);
    ASSERT_EQ(tool.downloads.size(), 2u);
    EXPECT_EQ(tool.downloads.at("raw").size, 3u);
    EXPECT_EQ(tool.downloads.at("lzma").url, "https://u.invalid/t.lzma");
    EXPECT_EQ(package->files.at("lib").type, PackageEntryType::Directory);
    EXPECT_EQ(package->files.at("current").type, PackageEntryType::Link);
    EXPECT_EQ(*package->files.at("current").target, "lib");
    // Keys that differ in case are different entries; a missing "type" is a File.
    EXPECT_FALSE(package->files.at("Bin/tool").target.has_value());
    EXPECT_EQ(package->files.at("plain").type, PackageEntryType::File);
    EXPECT_FALSE(package->files.at("plain").executable);
    EXPECT_TRUE(updatingtest::reportedEvents(log).empty());
}

TEST(ReleasePackage, AcceptedDocuments) {
    const std::string cases[] = {
        "{}",
        R"({"files": {}})",
        R"({"FILES": {}})",
        R"({"files": {"a": {"downloads": {"raw": {"sha1": ")" + kSha + R"("}, "RAW": {"sha1": ")" + kSha + R"("}}}}})",
        packageOf("a//b/./c", R"("type": "Directory")"),
        packageOf("bin/x", R"("type": "Link", "target": "../lib/x")"),
        packageOf("bin/x", R"("type": "Link", "target": "")"),
        // A link through a link of the package that stays inside.
        R"({"files": {"up": {"type": "Link", "target": "a"}, "b": {"type": "Link", "target": "up/.."}}})",
        // Nested folders, with files and links beside each other and to their siblings.
        R"({"files": {"a": {"type": "Directory"}, "a/b": {"type": "Directory"}, "a/b/c": {)" + rawDownload(kSha) +
            R"(}, "a/b/d": {"type": "Link", "target": "c"}, "a/e": {"type": "Link", "target": "b/c"},
            "a/f": {"type": "Link", "target": "../a/b/../b/c"}}})",
        // A folder implied by its entries, listed after them in key order ("a-" < "a/" < "a").
        R"({"files": {"a-": {)" + rawDownload(kSha) + R"(}, "a/x": {"type": "Link", "target": "../a-"},
            "a": {"type": "Directory"}}})",
        // A link to a folder of the package, and a link through that link back up.
        R"({"files": {"lib/libx.so.1": {)" + rawDownload(kSha) + R"(}, "lib/libx.so": {"type": "Link",
            "target": "libx.so.1"}, "current": {"type": "Link", "target": "lib"},
            "bin/x": {"type": "Link", "target": "../current/../lib/libx.so"}}})",
        // Up to the folder itself, from below; and into paths the package does not list.
        packageOf("a/b/up", R"("type": "Link", "target": "../..")"),
        packageOf("x", R"("type": "Link", "target": "not/listed/../here")"),
        // A link whose target meets a file as a folder dangles, but stays inside.
        R"({"files": {"f": {)" + rawDownload(kSha) + R"(}, "x": {"type": "Link", "target": "f/g"}}})",
        // A link to "." spelled as a folder below it is a folder, not the link's own.
        packageOf("x", R"("type": "Link", "target": "a/.")"),
    };
    for (const std::string& text : cases) {
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_TRUE(parseReleasePackage(text).has_value()) << text;
        EXPECT_TRUE(updatingtest::reportedEvents(log).empty()) << text;
    }
}

TEST(ReleasePackage, RejectedDocuments) {
    const std::string ok = rawDownload(kSha);
    const std::vector<updatingtest::Rejection> cases = {
        // The binding's problems.
        {packageOf("a", R"("type": "Link ")"), {".files[a].type: Invalid enum value"}},
        {packageOf("a", R"("type": 2)"), {".files[a].type: Expected enum name"}},
        {packageOf("a", R"("target": 5)"), {".files[a].target: Expected string value"}},
        {packageOf("a", R"("executable": 1)"), {".files[a].executable: Expected boolean value"}},
        {packageOf("a", R"("downloads": {"raw": {"size": -1}})"),
         {".files[a].downloads[raw].size: Value out of range"}},
        {packageOf("a", R"("downloads": {"raw": {"size": "3"}})"),
         {".files[a].downloads[raw].size: Expected non-negative integer"}},
        {packageOf("a", R"("downloads": [])"), {".files[a].downloads: Expected object"}},
        {packageOf("a", R"("mode": "0755")"), {".files[a].mode: Unknown key"}},
        {R"({"files": {"a": {"type": "Directory"}, "b": {"extra": 1}}})", {".files[b].extra: Unknown key"}},
        {R"({"files": []})", {".files: Expected object"}},
        {R"({"files": {"a": null}})", {".files[a]: Expected object"}},
        {R"({"files": {}, "other": 1})", {".other: Unknown key"}},
        {"[]", {": Expected object"}},
        {R"({"files": {"b": {"x": 1}, "a": {"type": 0, "y": 1}}})",
         {".files[a].type: Expected enum name", ".files[a].y: Unknown key", ".files[b].x: Unknown key"}},
        // Names that would leave the component folder.
        {packageOf("../x", ok), {".files[../x]: Entry name leaves the component folder"}},
        {packageOf("/x", ok), {".files[/x]: Entry name leaves the component folder"}},
        {packageOf("a/../b", ok), {".files[a/../b]: Entry name leaves the component folder"}},
        {packageOf("a/..", ok), {".files[a/..]: Entry name leaves the component folder"}},
        {packageOf("", ok), {".files[]: Entry name leaves the component folder"}},
        {packageOf(".", ok), {".files[.]: Entry name leaves the component folder"}},
        // The report carries the logged text, where a NUL is escaped.
        {packageOf("a\\u0000b", ok), {".files[a\\x00b]: Entry name leaves the component folder"}},
        // SHA-1 texts that are not 40 hexadecimal digits.
        {packageOf("a", rawDownload("")), {".files[a].downloads[raw].sha1: Expected 40 hexadecimal digits"}},
        {packageOf("a", rawDownload(kSha.substr(1))),
         {".files[a].downloads[raw].sha1: Expected 40 hexadecimal digits"}},
        {packageOf("a", rawDownload(kSha + "0")), {".files[a].downloads[raw].sha1: Expected 40 hexadecimal digits"}},
        {packageOf("a", rawDownload("../../../../../../../../../../../../../x")),
         {".files[a].downloads[raw].sha1: Expected 40 hexadecimal digits"}},
        {packageOf("a", rawDownload("g123456789abcdef0123456789abcdef01234567")),
         {".files[a].downloads[raw].sha1: Expected 40 hexadecimal digits"}},
        // Link targets that leave the component folder.
        {packageOf("x", R"("type": "Link", "target": "/etc/passwd")"),
         {".files[x].target: Link target leaves the component folder"}},
        {packageOf("x", R"("type": "Link", "target": "..")"),
         {".files[x].target: Link target leaves the component folder"}},
        {packageOf("bin/x", R"("type": "Link", "target": "../../y")"),
         {".files[bin/x].target: Link target leaves the component folder"}},
        {packageOf("x", R"("type": "Link", "target": "a/../../y")"),
         {".files[x].target: Link target leaves the component folder"}},
        // Each link alone stays inside; through the first the second climbs out.
        {R"({"files": {"a/up": {"type": "Link", "target": ".."}, "b": {"type": "Link", "target": "a/up/.."}}})",
         {".files[b].target: Link target leaves the component folder"}},
        // A loop of links never resolves.
        {R"({"files": {"p": {"type": "Link", "target": "q"}, "q": {"type": "Link", "target": "p"}}})",
         {".files[p].target: Link target leaves the component folder",
          ".files[q].target: Link target leaves the component folder"}},
        // A link inside a link stands where the outer link leads: "a/b/c" is "<folder>/c".
        {R"({"files": {"a": {"type": "Directory"}, "a/b": {"type": "Link", "target": ".."},
            "a/b/c": {"type": "Link", "target": ".."}}})",
         {".files[a/b/c]: Entry lies inside the link a/b",
          ".files[a/b/c].target: Link target leaves the component folder"}},
        {R"({"files": {"a/b": {"type": "Link", "target": ".."}, "a/b/c": {"type": "Link", "target": "../d"}}})",
         {".files[a/b/c]: Entry lies inside the link a/b",
          ".files[a/b/c].target: Link target leaves the component folder"}},
        // Entries that cannot stand together: nothing stands inside a file or a link.
        {R"({"files": {"a": {)" + ok + R"(}, "a/b": {"type": "Directory"}}})",
         {".files[a/b]: Entry lies inside the file a"}},
        {R"({"files": {"a/": {)" + ok + R"(}, "a/b/c": {)" + ok + R"(}}})",
         {".files[a/b/c]: Entry lies inside the file a/"}},
        {R"({"files": {"lib64": {"type": "Directory"}, "lib": {"type": "Link", "target": "lib64"},
            "lib/x.so": {)" +
             ok + R"(}}})",
         {".files[lib/x.so]: Entry lies inside the link lib"}},
        {R"({"files": {"l": {"type": "Link"}, "l/x": {"type": "Directory"}}})",
         {".files[l/x]: Entry lies inside the link l"}},
        // Only the outermost file or link is named.
        {R"({"files": {"a": {)" + ok + R"(}, "a/b": {"type": "Link", "target": "c"}, "a/b/c": {"type": "Directory"}}})",
         {".files[a/b/c]: Entry lies inside the file a", ".files[a/b]: Entry lies inside the file a"}},
        // A link to its own folder: "." parses to nothing, and no link can be made of nothing.
        {packageOf("x", R"("type": "Link", "target": ".")"),
         {".files[x].target: Link target is the link's own folder"}},
        {packageOf("bin/x", R"("type": "Link", "target": "./")"),
         {".files[bin/x].target: Link target is the link's own folder"}},
        {packageOf("bin/x", R"("type": "Link", "target": "./.")"),
         {".files[bin/x].target: Link target is the link's own folder"}},
    };
    updatingtest::expectRejections(parseReleasePackage, kPrefix, cases);
}

// The kernel follows at most 40 links in one lookup; a link resolved through others counts theirs.
TEST(ReleasePackage, LinkChainsUpToFortyHops) {
    const auto chain = [](int links) {
        std::string files = R"("d": {"type": "Directory"})";
        for (int i = 0; i < links; ++i) {
            const std::string next = i + 1 < links ? "l" + std::to_string(i + 1) : "d";
            files += R"(, "l)" + std::to_string(i) + R"(": {"type": "Link", "target": ")" + next + R"("})";
        }
        return R"({"files": {)" + files + "}}";
    };
    {
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_TRUE(parseReleasePackage(chain(41)).has_value()) << "l0 follows 40 links";
        EXPECT_TRUE(updatingtest::reportedEvents(log).empty());
    }
    updatingtest::expectRejections(parseReleasePackage, kPrefix,
                                   {{chain(42), {".files[l0].target: Link target leaves the component folder"}}});
}

// Deep names and long chains are checked in time and memory that grow with the package only,
// without recursion.
TEST(ReleasePackage, DeepNamesAndLongChainsAreChecked) {
    std::string deep;
    constexpr int kMany = 30000;
    for (int i = 0; i < kMany; ++i)
        deep += "a/";
    const auto links = [](int every) {
        std::string files;
        for (int i = 0; i < kMany; ++i) {
            const std::string target = i % every == 0 ? "d" : "l" + std::to_string(i - 1);
            files += R"(, "l)" + std::to_string(i) + R"(": {"type": "Link", "target": ")" + target + R"("})";
        }
        return files;
    };
    const std::string name = R"({"files": {")" + deep + R"(x": {"type": "Link", "target": ")" + deep + R"(../../y"})";
    {
        // Chains of 40 links.
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_TRUE(parseReleasePackage(name + links(40) + "}}").has_value());
        EXPECT_TRUE(updatingtest::reportedEvents(log).empty());
    }
    // One chain of them all: each link beyond the 41st is refused, the reports bounded.
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_FALSE(parseReleasePackage(name + links(kMany) + "}}").has_value());
    EXPECT_LE(updatingtest::reportedEvents(log).size(), 101u);
}

// SHA-1 texts are read in either case and given in lower case, the case every digest is compared in.
TEST(ReleasePackage, Sha1TextsAreGivenInLowerCase) {
    const auto package = parseReleasePackage(R"({"files": {"a": {"downloads": {"raw": {"sha1": ")" + kSha +
                                             R"("}, "lzma": {"sha1": "ABCDEF0123456789ABCDEF0123456789ABCDEF01"}}}}})");
    ASSERT_TRUE(package.has_value());
    EXPECT_EQ(package->files.at("a").downloads.at("raw").sha1, "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(package->files.at("a").downloads.at("lzma").sha1, "abcdef0123456789abcdef0123456789abcdef01");
}

TEST(ReleasePackage, TextThatIsNotJsonIsReportedOnce) {
    updatingtest::expectNotJson(parseReleasePackage, kPrefix, {"", "{", "files", R"({"files": {}, "files": {}})"});
}

TEST(PackageSafety, EntryNamesAndSha1Texts) {
    struct Name {
        std::string text;
        bool safe;
    };
    const Name names[] = {
        {"bin/tool", true}, {"a//b", true},
        {"./a", true},      {"a/", true},
        {"..a", true},      {"a..", true},
        {"", false},        {".", false},
        {"/", false},       {"/x", false},
        {"../x", false},    {"a/../b", false},
        {"..", false},      {std::string("a\0b", 3), false},
    };
    for (const Name& n : names)
        EXPECT_EQ(updating::remote::isSafeEntryName(n.text), n.safe) << n.text;
    struct Sha1 {
        std::string text;
        bool sha1;  // either case
        bool lower;
    };
    const Sha1 texts[] = {
        {kSha, true, false},
        {"0123456789abcdef0123456789abcdef01234567", true, true},
        {"0123456789ABCDEF0123456789ABCDEF01234567", true, false},
        {kSha.substr(0, 39) + " ", false, false},
        {kSha.substr(0, 39), false, false},
        {kSha + "0", false, false},
        {std::string(40, 'z'), false, false},
        {std::string(40, 'G'), false, false},
        {std::string(39, 'a') + '\0', false, false},
        {"", false, false},
    };
    for (const Sha1& t : texts) {
        EXPECT_EQ(updating::remote::isSha1Text(t.text), t.sha1) << t.text;
        EXPECT_EQ(updating::remote::isLowerSha1Text(t.text), t.lower) << t.text;
    }
    std::string lowered = kSha;
    updating::remote::lowerSha1Text(lowered);
    EXPECT_EQ(lowered, "0123456789abcdef0123456789abcdef01234567");
}

}  // namespace
