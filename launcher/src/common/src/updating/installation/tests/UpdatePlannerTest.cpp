/*
 * Checks the update planner against hand-written plans. Small helpers build release trees from
 * letters, where one letter stands for a whole content hash, and turn the resulting solution back
 * into short strings. A table of cases then runs through expectPlans, which compares operations
 * and downloads in order, since an update carried out in another order could fail. Separate tests
 * cover operation sizes, refused input and the difference between complete and partial package
 * sets.
 */
#include "updating/installation/UpdatePlanner.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvane::filesystem::path;
using updating::CompressionType;
using updating::computeUpdateSolution;
using updating::DownloadSource;
using updating::FileEntry;
using updating::OperationType;
using updating::PackageSet;
using updating::ReleaseContents;
using updating::UpdateOperation;
using updating::UpdateSolution;

// The describing helpers check staging paths against this value, so plans have to be computed with
// it.
const path kStaging("/staging");

std::string sha(char c) {
    return std::string(40, c);
}

// The defaults let a table row name just a path and a letter; a row adds the flag or size when its
// case depends on them.
struct File {
    const char* name;
    char content;  // sha(content); '-' for an empty hash
    bool executable = false;
    std::uint64_t size = 10;
};

struct Link {
    const char* name;
    const char* target;
};

// Builds a valid tree that always holds the root folder. Parents are not derived from file names:
// a case with bin/t has to list bin itself, or the planner sees no such folder.
ReleaseContents contents(std::vector<const char*> folders, std::vector<File> files, std::vector<Link> links = {}) {
    ReleaseContents c;
    c.valid = true;
    c.directories.insert(path());
    for (const char* folder : folders)
        c.directories.insert(path(folder));
    for (const File& f : files)
        c.files[path(f.name)] = FileEntry{f.content == '-' ? std::string() : sha(f.content), f.executable, f.size};
    for (const Link& l : links)
        c.links[path(l.name)] = path(l.target);
    return c;
}

// The kind stays at its default, which the planner accepts as a download. The hash is that of the
// content letter even for Lzma, as these tests don't look at the downloaded file's own hash.
DownloadSource source(CompressionType compression, std::uint64_t size, char content) {
    DownloadSource s;
    s.compression = compression;
    s.size = size;
    s.sha1 = sha(content);
    s.url = std::string("https://u.invalid/") + content + (compression == CompressionType::Lzma ? ".lzma" : "");
    return s;
}

// Every content offered raw, 10 bytes; the tables add others.
ReleaseContents withRawSources(ReleaseContents c) {
    // The letter is read back from the hash's first character, so the files given here need a real
    // letter, not '-'. The size is 10 whatever the file's own size, which is why a 9-byte file is
    // expected as "b raw 10". Files with equal content add equal sources, and one remains.
    for (const auto& [name, entry] : c.files)
        c.sources[entry.sha1].insert(source(CompressionType::Raw, 10, entry.sha1[0]));
    return c;
}

// "DeleteFile a 7", "CopyFile a>bin/t +x" (the content letter of the staging file), "Mklink cur>lib".
std::string describe(const UpdateOperation& op) {
    std::string text = toString(op.type);
    text += ' ';
    if (op.type == OperationType::CopyFile || op.type == OperationType::Decompress) {
        // The staging path is verified here rather than printed, so the expected strings can stay
        // short without losing the check.
        EXPECT_EQ(op.from.parent_path().compare(kStaging), 0) << op;
        EXPECT_EQ(op.from.components.back(), op.sha1) << op;
        text += op.sha1.substr(0, 1) + ">";
    } else if (op.type == OperationType::Mklink) {
        text += op.from.string() + ">";
    }
    text += op.to.string();
    // Applies to permission changes too: "SetPermissions f" with no suffix means that the flag is
    // taken away.
    if (op.executable) text += " +x";
    if (op.type == OperationType::DeleteFile) text += " " + std::to_string(op.size);
    return text;
}

// Keeps the solution's order, so comparing the vectors also checks the order of operations.
std::vector<std::string> describe(const UpdateSolution& solution) {
    std::vector<std::string> ops;
    for (const UpdateOperation& op : solution.operations)
        ops.push_back(describe(op));
    return ops;
}

// "a lzma 100" per download: content letter, compression, size; checks the staging file.
std::vector<std::string> downloadsOf(const UpdateSolution& solution) {
    std::vector<std::string> downloads;
    for (const auto& d : solution.downloads) {
        EXPECT_EQ(d.stagingPath.compare(kStaging / d.sha1), 0);
        downloads.push_back(d.sha1.substr(0, 1) + (d.compression == CompressionType::Lzma ? " lzma " : " raw ") +
                            std::to_string(d.size));
    }
    return downloads;
}

// One row of a table: two trees and the full plan between them. Empty lists are a real
// expectation, that nothing is to be done.
struct Case {
    const char* name;
    ReleaseContents current;
    ReleaseContents target;
    std::vector<std::string> operations;
    std::vector<std::string> downloads;
};

void expectPlans(const std::vector<Case>& cases, PackageSet packages) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The solution is checked for validity first, because a refused one is also empty and
        // could pass for a plan with nothing to do.
        const UpdateSolution solution = computeUpdateSolution(kStaging, c.current, c.target, packages);
        EXPECT_TRUE(solution.valid);
        EXPECT_EQ(describe(solution), c.operations);
        EXPECT_EQ(downloadsOf(solution), c.downloads);
    }
}

TEST(UpdatePlanner, OperationsForEachKindOfChange) {
    ReleaseContents fresh = withRawSources(
        contents({"bin", "bin/x"}, {{"bin/t", 'a', true}, {"bin/x/u", 'b'}, {"c", 'a'}}, {{"cur", "bin"}}));
    // Joins the raw 10-byte source of the same content. At 5 bytes it sorts first, so both files
    // with content a are decompressed from one download.
    fresh.sources[sha('a')].insert(source(CompressionType::Lzma, 5, 'a'));
    ReleaseContents lzmaSmaller = contents({}, {{"f", 'a'}});
    // Both this set and the next list Lzma first, so the result shows that size decides and not
    // the order of insertion: 100 beats 300 in either compression.
    lzmaSmaller.sources[sha('a')] = {source(CompressionType::Lzma, 100, 'a'), source(CompressionType::Raw, 300, 'a')};
    ReleaseContents rawSmaller = contents({}, {{"f", 'a'}});
    rawSmaller.sources[sha('a')] = {source(CompressionType::Lzma, 300, 'a'), source(CompressionType::Raw, 100, 'a')};
    ReleaseContents otherKind = contents({}, {{"f", 'a'}});
    // At one byte it would win on size, but its kind rules it out. The file is then planned as a
    // copy with no download.
    DownloadSource notADownload = source(CompressionType::Lzma, 1, 'a');
    notADownload.kind = 1;
    otherKind.sources[sha('a')] = {notADownload};

    // Two rows deserve a closer look. A changed file appears twice, as a deletion with the old
    // size and as a copy with the new flag. In the path order row a/z comes before a-b, because
    // the components a and a-b are compared first; the downloads follow the order in which the
    // copies first need them.
    const std::vector<Case> cases = {
        {"empty folder to a release",
         contents({}, {}),
         fresh,
         {"Mkdir bin", "Mkdir bin/x", "Decompress a>bin/t +x", "CopyFile b>bin/x/u", "Decompress a>c",
          "Mklink cur>bin"},
         {"a lzma 5", "b raw 10"}},
        {"matching folder",
         contents({"bin"}, {{"bin/t", 'a', true}}, {{"l", "bin"}}),
         withRawSources(contents({"bin"}, {{"bin/t", 'a', true}}, {{"l", "bin"}})),
         {},
         {}},
        {"changed content",
         contents({}, {{"f", 'a', false, 7}, {"g", 'c'}}),
         withRawSources(contents({}, {{"f", 'b', true, 9}, {"g", 'c'}})),
         {"DeleteFile f 7", "CopyFile b>f +x"},
         {"b raw 10"}},
        {"a file that could not be hashed",
         contents({}, {{"f", '-'}}),
         withRawSources(contents({}, {{"f", 'a'}})),
         {"DeleteFile f 10", "CopyFile a>f"},
         {"a raw 10"}},
        {"only the flag differs",
         contents({}, {{"f", 'a', true}}),
         withRawSources(contents({}, {{"f", 'a', false}})),
         {"SetPermissions f"},
         {}},
        {"unlisted entries go whatever their name",
         contents({"old", "old/sub"}, {{".version", 'v'}, {"old/x", 'x'}}, {{"l", "x"}}),
         withRawSources(contents({}, {})),
         {"DeleteFile .version 10", "DeleteFile old/x 10", "DeleteFile l 4096", "Rmdir old/sub", "Rmdir old"},
         {}},
        {"a moved file is fetched again",
         contents({}, {{"old", 'a'}}),
         withRawSources(contents({}, {{"new", 'a'}})),
         {"DeleteFile old 10", "CopyFile a>new"},
         {"a raw 10"}},
        {"three paths one content",
         contents({}, {}),
         withRawSources(contents({}, {{"x", 'a'}, {"y", 'a'}, {"z", 'a'}})),
         {"CopyFile a>x", "CopyFile a>y", "CopyFile a>z"},
         {"a raw 10"}},
        {"lzma smaller", contents({}, {}), lzmaSmaller, {"Decompress a>f"}, {"a lzma 100"}},
        {"raw smaller", contents({}, {}), rawSmaller, {"CopyFile a>f"}, {"a raw 100"}},
        {"no download source", contents({}, {}), otherKind, {"CopyFile a>f"}, {}},
        {"a link that points elsewhere",
         contents({}, {{"f", 'a'}}, {{"cur", "v1"}}),
         withRawSources(contents({}, {{"f", 'a'}}, {{"cur", "v2"}})),
         {"DeleteFile cur 4096", "Mklink cur>v2"},
         {}},
        {"folders removed deepest and made shallowest first",
         contents({"a", "a/b", "a/b/c", "k"}, {}),
         withRawSources(contents({"k", "x", "x/y"}, {})),
         {"Rmdir a/b/c", "Rmdir a/b", "Rmdir a", "Mkdir x", "Mkdir x/y"},
         {}},
        {"a file becomes a folder, a folder a file",
         contents({"d", "d/in"}, {{"p", 'a'}, {"d/in/f", 'b'}}),
         withRawSources(contents({"p"}, {{"d", 'c'}})),
         {"DeleteFile d/in/f 10", "DeleteFile p 10", "Rmdir d/in", "Rmdir d", "Mkdir p", "CopyFile c>d"},
         {"c raw 10"}},
        {"path order, not PathLess",
         contents({}, {}),
         withRawSources(contents({"a"}, {{"a-b", 'a'}, {"a/z", 'b'}, {"b", 'c'}})),
         {"Mkdir a", "CopyFile b>a/z", "CopyFile a>a-b", "CopyFile c>b"},
         {"b raw 10", "a raw 10", "c raw 10"}},
    };
    expectPlans(cases, PackageSet::Complete);
}

TEST(UpdatePlanner, SizesOfTheOperations) {
    // The file changes from 7 to 123 bytes while its source has 10, so the three possible sizes
    // can't be confused.
    const UpdateSolution solution = computeUpdateSolution(
        kStaging, contents({"gone"}, {{"f", 'a', false, 7}}, {{"l", "x"}}),
        withRawSources(contents({"new"}, {{"f", 'b', false, 123}}, {{"m", "x"}})), PackageSet::Complete);
    std::vector<std::uint64_t> sizes;
    for (const auto& op : solution.operations)
        sizes.push_back(op.size);
    // DeleteFile f, DeleteFile l, Rmdir gone, Mkdir new, CopyFile f, Mklink m
    EXPECT_EQ(sizes, (std::vector<std::uint64_t>{7, 4096, 4096, 4096, 123, 4096}));
}

// Refusal must leave both lists empty, so that a caller who overlooks the flag has no half-made
// plan to carry out.
TEST(UpdatePlanner, InvalidInputGivesAnInvalidEmptySolution) {
    ReleaseContents invalid = contents({}, {{"f", 'a'}});
    invalid.valid = false;
    ReleaseContents unsafe = contents({}, {{"f", 'a'}});
    // The hash becomes a file name below the staging folder, and this one would climb out of it.
    // It is refused on the target side; a current file with an empty hash is just replaced.
    unsafe.files.begin()->second.sha1 = "../../home/user/.bashrc";
    const struct {
        const char* name;
        ReleaseContents current;
        ReleaseContents target;
    } cases[] = {
        {"current invalid", invalid, contents({}, {})},
        {"target invalid", contents({}, {}), invalid},
        {"content hash that names a path", contents({}, {}), unsafe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Validity doesn't depend on the package set, so both must refuse alike.
        for (const PackageSet packages : {PackageSet::Complete, PackageSet::Partial}) {
            const UpdateSolution solution = computeUpdateSolution(kStaging, c.current, c.target, packages);
            EXPECT_FALSE(solution.valid);
            EXPECT_TRUE(solution.operations.empty());
            EXPECT_TRUE(solution.downloads.empty());
        }
    }
}

TEST(UpdatePlanner, RefusalNamesTheFirstFileInPathOrder) {
    // "b" comes first in a walk of the map (fewer components), "a/x" first in path order.
    ReleaseContents target = contents({"a"}, {{"b", 'a'}, {"a/x", 'a'}, {"c", 'c'}});
    // Neither text is 40 hex digits, and c keeps a valid hash, so there are two candidates for the
    // message.
    target.files[path("b")].sha1 = "../b";
    target.files[path("a/x")].sha1 = "x";
    testsupport::LogCapture log;
    const UpdateSolution solution = computeUpdateSolution(kStaging, contents({}, {}), target, PackageSet::Complete);
    EXPECT_FALSE(solution.valid);
    const auto texts = log.texts();
    // Exactly one message, about a/x: logging b too, or b instead, would make the report depend on
    // how the map is walked.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("x has no valid SHA-1"), std::string::npos) << texts[0];
}

// Both components share one folder: the bootstrap's files beside the core's.
ReleaseContents sharedFolder() {
    // Holds more than the core lists: the lib/boot folder, the link to it and the version files
    // are what a partial update has to leave alone.
    return contents({"lib", "lib/boot"},
                    {{"tundrel-launcher", 'e', true},
                     {"bootstrap.version", 'v'},
                     {"lib/boot/b.so", 'b'},
                     {"lib/core.so", 'c'},
                     {".version", 'w'}},
                    {{"boot-current", "lib/boot"}});
}

// An unlisted entry may belong to the other component, so a partial set removes it just when it
// blocks the target.
TEST(UpdatePlanner, PartialPackageSetRemovesNothingUnlisted) {
    const ReleaseContents coreOnly = withRawSources(contents({"lib"}, {{"lib/core.so", 'd'}, {"lib/new.so", 'f'}}));
    // In the last row the file x gives way to a folder, the folder y with its content to a file,
    // and the link z to a file. The file keep and the link zz stay: zz begins with the letter z
    // but is another path component, so it isn't in the way.
    const std::vector<Case> partial = {
        {"core alone",
         sharedFolder(),
         coreOnly,
         {"DeleteFile lib/core.so 10", "CopyFile d>lib/core.so", "CopyFile f>lib/new.so"},
         {"d raw 10", "f raw 10"}},
        {"core alone, up to date", sharedFolder(), withRawSources(contents({"lib"}, {{"lib/core.so", 'c'}})), {}, {}},
        {"only what stands in the way of the target goes",
         contents({"y", "y/in"}, {{"x", 'a'}, {"y/in/f", 'b'}, {"keep", 'k'}}, {{"z", "q"}, {"zz", "q"}}),
         withRawSources(contents({"x"}, {{"x/f", 'c'}, {"y", 'd'}, {"z", 'e'}})),
         {"DeleteFile x 10", "DeleteFile y/in/f 10", "DeleteFile z 4096", "Rmdir y/in", "Rmdir y", "Mkdir x",
          "CopyFile c>x/f", "CopyFile d>y", "CopyFile e>z"},
         {"c raw 10", "d raw 10", "e raw 10"}},
    };
    expectPlans(partial, PackageSet::Partial);

    // The same trees with the other package set, so the extra removals come from that choice
    // alone. The folder lib survives because the target lists it, while lib/boot is removed once
    // its file is gone.
    const std::vector<Case> complete = {
        {"the same target as a complete set",
         sharedFolder(),
         coreOnly,
         {"DeleteFile .version 10", "DeleteFile bootstrap.version 10", "DeleteFile lib/boot/b.so 10",
          "DeleteFile lib/core.so 10", "DeleteFile tundrel-launcher 10", "DeleteFile boot-current 4096",
          "Rmdir lib/boot", "CopyFile d>lib/core.so", "CopyFile f>lib/new.so"},
         {"d raw 10", "f raw 10"}},
    };
    expectPlans(complete, PackageSet::Complete);
}

}  // namespace
