// The planner against a plain rendering of its rules: sorts with path::compare, a search of the
// sources map per content, one comparison after another. Random trees, random changes.
#include "updating/installation/UpdatePlanner.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvane::filesystem::path;
using updating::CompressionType;
using updating::DownloadSource;
using updating::FileEntry;
using updating::PackageSet;
using updating::ReleaseContents;
using updating::UpdateOperation;
using updating::UpdateSolution;

// Exactly 40 digits in either case; an empty hash and "../x" both fail on length before a
// character matters.
bool isHex(const std::string& text) {
    return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Tells whether an unlisted entry blocks something the target needs. A file or link blocks a
// target folder of the same path; anything blocks when the target has a file or link at its path
// or at one of its parents. For y/in/f and a target file y, the first prefix already matches.
bool inTheWay(const path& p, bool isFolder, const ReleaseContents& target) {
    if (!isFolder && target.directories.count(p)) return true;
    path at;
    // The root is carried over so that the growing prefix compares equal to the target's keys for
    // rooted paths too.
    at.root = p.root;
    for (const std::string& component : p.components) {
        at.components.push_back(component);
        if (target.files.count(at) || target.links.count(at)) return true;
    }
    return false;
}

// Collects the differences into separate lists, refuses bad hashes, sorts the lists, and then
// emits them in one fixed order. It is kept slow and literal on purpose of comparison: sharing
// helpers with the planner would let one mistake pass on both sides.
UpdateSolution reference(const path& staging, const ReleaseContents& current, const ReleaseContents& target,
                         PackageSet packages) {
    UpdateSolution solution;
    if (!current.valid || !target.valid) {
        solution.valid = false;
        return solution;
    }
    // A complete set removes whatever the target doesn't list; a partial one removes an unlisted
    // entry just when inTheWay says so.
    const bool all = packages == PackageSet::Complete;
    std::vector<std::pair<path, std::uint64_t>> filesOut;
    std::vector<std::pair<path, FileEntry>> filesIn;
    std::vector<std::pair<path, bool>> reflag;
    std::vector<path> linksOut, foldersOut, foldersIn;
    std::vector<std::pair<path, path>> linksIn;
    for (const auto& [p, entry] : current.files) {
        // Three outcomes for a file known on both sides: another hash deletes it here and adds it
        // again through filesIn, the same hash with another flag is a permission change, and full
        // equality plans nothing. A replaced file gets its flag with the copy, so it never enters
        // reflag.
        const auto wanted = target.files.find(p);
        if (wanted == target.files.end()) {
            if (all || inTheWay(p, false, target)) filesOut.emplace_back(p, entry.size);
        } else if (wanted->second.sha1 != entry.sha1) {
            filesOut.emplace_back(p, entry.size);
        } else if (wanted->second.executable != entry.executable) {
            reflag.emplace_back(p, wanted->second.executable);
        }
    }
    for (const auto& [p, entry] : target.files) {
        const auto now = current.files.find(p);
        if (now == current.files.end() || now->second.sha1 != entry.sha1) filesIn.emplace_back(p, entry);
    }
    for (const auto& [p, to] : current.links) {
        const auto wanted = target.links.find(p);
        // The conditional covers the whole test: an unlisted link follows the removal rule, a
        // listed one goes when it points elsewhere. In the latter case the loop below finds the
        // same difference and makes the link anew.
        if (wanted == target.links.end() ? all || inTheWay(p, false, target) : wanted->second.compare(to) != 0)
            linksOut.push_back(p);
    }
    for (const auto& [p, to] : target.links) {
        const auto now = current.links.find(p);
        if (now == current.links.end() || now->second.compare(to) != 0) linksIn.emplace_back(p, to);
    }
    for (const path& p : current.directories)
        if (!target.directories.count(p) && (all || inTheWay(p, true, target))) foldersOut.push_back(p);
    for (const path& p : target.directories)
        if (!current.directories.count(p)) foldersIn.push_back(p);
    // Checks the files to be added and no others, so an unchanged file with an odd hash doesn't
    // spoil the plan. This has to come before the hash is joined to the staging path, where "../x"
    // would lead out of the folder. Nothing has been emitted yet, so a refused solution is also
    // empty.
    for (const auto& [p, entry] : filesIn)
        if (!isHex(entry.sha1)) {
            solution.valid = false;
            return solution;
        }

    // The maps walk in an order of their own, so each list is sorted again by path::compare. The
    // paths in a list come from map keys and are distinct, which leaves no ties for std::sort to
    // shuffle.
    const auto byPath = [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; };
    std::sort(filesOut.begin(), filesOut.end(), byPath);
    std::sort(filesIn.begin(), filesIn.end(), byPath);
    std::sort(reflag.begin(), reflag.end(), byPath);
    std::sort(linksIn.begin(), linksIn.end(), byPath);
    std::sort(linksOut.begin(), linksOut.end());
    // Deepest first, since a folder can be removed only after the folders in it: a/b/c, a/b, a.
    // Equal depths fall back to path order to keep the plan deterministic.
    std::sort(foldersOut.begin(), foldersOut.end(), [](const path& a, const path& b) {
        return a.components.size() != b.components.size() ? a.components.size() > b.components.size() : a < b;
    });
    // The reverse, so that a parent exists before its child is made.
    std::sort(foldersIn.begin(), foldersIn.end(), [](const path& a, const path& b) {
        return a.components.size() != b.components.size() ? a.components.size() < b.components.size() : a < b;
    });

    // Removals come first because a path may change its type: a file p has to go before a folder p
    // is made. Files and links leave before their folders, and new folders stand before the files
    // and links that go into them.
    auto& ops = solution.operations;
    for (const auto& [p, size] : filesOut)
        ops.push_back(UpdateOperation::deleteFile(p, size));
    for (const path& p : linksOut)
        ops.push_back(UpdateOperation::deleteFile(p, UpdateOperation::kEntrySize));
    for (const path& p : foldersOut)
        ops.push_back(UpdateOperation::rmdir(p));
    for (const path& p : foldersIn)
        ops.push_back(UpdateOperation::mkdir(p));
    // Hashes that already have a download. Three paths with one content give three copies but a
    // single download; hashes that differ in letter case count as different contents.
    std::set<std::string> planned;
    for (const auto& [p, entry] : filesIn) {
        // The staging file is named after the content's hash, so paths with the same content read
        // the same file.
        const path from = staging / entry.sha1;
        const DownloadSource* chosen = nullptr;
        // Sources are ordered smallest first, so the first one of the download kind is the
        // cheapest; a smaller source of another kind is passed over.
        if (const auto sources = target.sources.find(entry.sha1); sources != target.sources.end())
            for (const DownloadSource& s : sources->second)
                if (s.kind == DownloadSource::kDownload) {
                    chosen = &s;
                    break;
                }
        if (chosen && planned.insert(entry.sha1).second) solution.downloads.emplace_back(entry.sha1, *chosen, from);
        // Content without a usable source is still planned, as a plain copy from staging with no
        // download to go with it.
        if (chosen && chosen->compression == CompressionType::Lzma)
            ops.push_back(UpdateOperation::decompress(from, p, entry.executable, entry.sha1, entry.size));
        else
            ops.push_back(UpdateOperation::copyFile(from, p, entry.executable, entry.sha1, entry.size));
    }
    for (const auto& [p, to] : linksIn)
        ops.push_back(UpdateOperation::mklink(p, to));
    for (const auto& [p, executable] : reflag)
        ops.push_back(UpdateOperation::setPermissions(p, executable));
    return solution;
}

// Every field, so a difference in sha1 or size shows too.
std::string text(const UpdateSolution& solution) {
    // Brackets around the paths make an empty path visible, and the enums are written as numbers
    // so that the text doesn't rest on their names.
    std::ostringstream out;
    out << "valid " << solution.valid << '\n';
    for (const UpdateOperation& op : solution.operations)
        out << static_cast<int>(op.type) << " [" << op.from.portable_string() << "] [" << op.to.portable_string()
            << "] " << op.executable << ' ' << op.sha1 << ' ' << op.size << '\n';
    for (const auto& d : solution.downloads)
        out << "download " << d.sha1 << ' ' << static_cast<int>(d.compression) << ' ' << d.downloadSha1 << ' ' << d.url
            << ' ' << d.size << " [" << d.stagingPath.portable_string() << "]\n";
    return out.str();
}

// The final newline yields no extra empty line, so the line counts of two plans can be compared
// directly.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Generates small release trees from one seeded generator, so a failing round can be repeated.
// Every draw advances the shared state: adding or removing a pick changes all trees that follow.
class RandomTrees {
public:
    explicit RandomTrees(unsigned seed) : random_(seed) {}

    // Trees needn't be possible on a disk: a path may be both a file and a link, and parents
    // aren't added to the folders. The planner and the reference must agree on such input too.
    ReleaseContents tree() {
        ReleaseContents c;
        c.valid = true;
        c.directories.insert(path());
        // Ranges from 0 to 29, so empty trees turn up as well.
        const int entries = pick(30);
        for (int i = 0; i < entries; ++i) {
            path p;
            const int depth = 1 + pick(3);
            for (int d = 0; d < depth; ++d)
                p.components.push_back(pickOf(kNames));
            // Half of the draws make a file, a quarter each a folder and a link. A repeated path
            // overwrites the earlier file or link.
            switch (pick(4)) {
            case 0:
                c.directories.insert(p);
                break;
            case 1:
                c.links[p] = path(pickOf(kNames));
                break;
            default:
                c.files[p] = FileEntry{content(), pick(2) == 0, static_cast<std::uint64_t>(pick(5))};
            }
        }
        for (const auto& [p, entry] : c.files) {
            if (pick(5) == 0) continue;  // some contents have no source at all
            // Counts down to zero inclusive, giving one to three sources. Sizes 0 to 3 collide
            // often, which exercises the set's rule that equal size and kind are one source.
            for (int n = pick(3); n >= 0; --n) {
                DownloadSource s;
                s.kind = pick(6) == 0 ? 1 : DownloadSource::kDownload;
                s.compression = pick(2) == 0 ? CompressionType::Lzma : CompressionType::Raw;
                s.size = static_cast<std::uint64_t>(pick(4));
                s.sha1 = std::string(40, static_cast<char>('0' + pick(10)));
                s.url = "https://u.invalid/" + std::to_string(pick(1000));
                c.sources[entry.sha1].insert(s);
            }
        }
        return c;
    }

    // Some entries of `from` changed, dropped or added.
    ReleaseContents changed(ReleaseContents from) {
        // Drawn before the edits below, as a supply of entries to add.
        ReleaseContents next = tree();
        for (auto it = from.files.begin(); it != from.files.end();) {
            const int roll = pick(6);
            if (roll == 0) {
                it = from.files.erase(it);
                continue;
            }
            // The new content may equal the old one, or be a text that isn't a hash.
            if (roll == 1) it->second.sha1 = content();
            if (roll == 2) it->second.executable = !it->second.executable;
            ++it;
        }
        for (auto it = from.links.begin(); it != from.links.end(); ++it)
            if (pick(3) == 0) it->second = path(pickOf(kNames));
        // Map insertion keeps what is already there, so these lines add new paths without undoing
        // the edits above. A file erased above can come back with another entry, and a hash known
        // to both trees keeps the sources it had.
        from.files.insert(next.files.begin(), next.files.end());
        from.links.insert(next.links.begin(), next.links.end());
        from.directories.insert(next.directories.begin(), next.directories.end());
        from.sources.insert(next.sources.begin(), next.sources.end());
        return from;
    }

private:
    // Chosen to upset orderings: '-' sorts before '/', so a-b and a/b swap places when whole
    // strings are compared instead of components, and the bytes 0x01 and 0xfe depend on whether
    // characters compare as signed.
    inline static const std::vector<std::string> kNames = {"a", "b", "ab", "a-b", "abcdefgh", "\x01", "\xfe"};

    // Gives 0 to n - 1; n must be positive, as zero would divide by zero.
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    const std::string& pickOf(const std::vector<std::string>& of) { return of[random_() % of.size()]; }

    // A few contents so that paths share them, upper and lower case apart, rarely not a SHA-1.
    std::string content() {
        const int roll = pick(40);
        if (roll == 0) return "";
        if (roll == 1) return "../x";
        return std::string(40, "abcABC0"[pick(7)]);
    }

    std::mt19937 random_;
};

TEST(UpdatePlannerReference, RandomTreesPlanAsThePlainRules) {
    const path staging("/staging");
    RandomTrees trees(2024);
    for (int round = 0; round < 600; ++round) {
        const ReleaseContents current = trees.tree();
        // Odd rounds compare related trees, where most rules about changed entries apply; even
        // rounds take two unrelated ones.
        const ReleaseContents target = round % 2 ? trees.changed(current) : trees.tree();
        for (const PackageSet packages : {PackageSet::Complete, PackageSet::Partial}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " partial " << (packages == PackageSet::Partial));
            ASSERT_EQ(text(updating::computeUpdateSolution(staging, current, target, packages)),
                      text(reference(staging, current, target, packages)));
        }
    }
}

// Large enough for the planner to share its work among threads.
TEST(UpdatePlannerReference, LargeTreesPlanAsThePlainRules) {
    std::mt19937 random(11);
    const auto content = [&random] {
        // Forty digits and the terminating zero. The number is padded with zeros, so it always is
        // a valid hash, and 30000 values make some files share content.
        char text[41];
        std::snprintf(text, sizeof text, random() % 5 ? "%040x" : "%040X", static_cast<unsigned>(random() % 30000));
        return std::string(text);
    };
    ReleaseContents current;
    ReleaseContents target;
    for (ReleaseContents* c : {&current, &target}) {
        c->valid = true;
        c->directories.insert(path());
    }
    // About 23,000 files to add: two chunks at least.
    for (int f = 0; f < 36000; ++f) {
        const std::string folder = "d" + std::to_string(f % 37);
        const std::string sub = folder + "/s" + std::to_string(f % 401);
        // The number f appears in the name, so no two rounds write the same path: f = 500 gives
        // d19/s99/f500.
        const path file(sub + "/f" + std::to_string(f));
        const FileEntry entry{content(), random() % 7 == 0, static_cast<std::uint64_t>(random() % 100)};
        // Rolls 0 to 3 exist in the target alone, 4 to 8 on both sides, 9 in the current tree
        // alone. That adds about 14,400 files, and half of the 18,000 common ones get another
        // hash.
        const int roll = static_cast<int>(random() % 10);
        if (roll < 9) {
            target.files[file] = entry;
            target.directories.insert(path(folder));
            target.directories.insert(path(sub));
        }
        if (roll >= 4) {
            FileEntry now = entry;
            if (random() % 2 == 0) now.sha1 = content();
            if (random() % 5 == 0) now.executable = !now.executable;
            current.files[file] = now;
            current.directories.insert(path(folder));
            current.directories.insert(path(sub));
        }
    }
    for (const auto& [file, entry] : target.files) {
        DownloadSource s;
        s.compression = random() % 2 ? CompressionType::Lzma : CompressionType::Raw;
        s.size = random() % 1000;
        s.sha1 = content();
        s.url = "https://u.invalid/" + s.sha1;
        // About one file in ten adds no source, so copies without a download occur here too.
        if (random() % 10) target.sources[entry.sha1].insert(s);
    }
    const path staging("/var/staging");
    for (const PackageSet packages : {PackageSet::Complete, PackageSet::Partial}) {
        SCOPED_TRACE(packages == PackageSet::Partial ? "partial" : "complete");
        const UpdateSolution solution = updating::computeUpdateSolution(staging, current, target, packages);
        // Guards the test itself: a change to the generator that shrinks the plan would otherwise
        // go unnoticed.
        EXPECT_GT(solution.downloads.size(), 10000u);
        const std::vector<std::string> ours = lines(text(solution));
        const std::vector<std::string> plain = lines(text(reference(staging, current, target, packages)));
        // Stops at the first differing line instead of printing two huge texts; the size check
        // after it catches a plan that is merely cut short.
        for (std::size_t i = 0; i < std::min(ours.size(), plain.size()); ++i)
            ASSERT_EQ(ours[i], plain[i]) << "line " << i + 1;
        ASSERT_EQ(ours.size(), plain.size());
    }

    // Two files with no valid SHA-1 in chunks of their own: the first in path order is named.
    ReleaseContents broken = target;
    std::vector<path> files;
    // Files missing from the current tree are certain to be added, so their hashes are certain to
    // be checked.
    for (const auto& [file, entry] : broken.files)
        if (!current.files.count(file)) files.push_back(file);
    std::sort(files.begin(), files.end());
    broken.files[files.back()].sha1 = "not a hash";
    broken.files[files[files.size() / 3]].sha1 = "";
    testsupport::LogCapture log;
    const UpdateSolution refused = updating::computeUpdateSolution(staging, current, broken, PackageSet::Complete);
    EXPECT_FALSE(refused.valid);
    EXPECT_TRUE(refused.operations.empty());
    EXPECT_TRUE(refused.downloads.empty());
    const auto texts = log.texts();
    // One message for two bad files: the later one must not be logged as well, whichever is found
    // first.
    ASSERT_EQ(texts.size(), 1u);
    const std::string& name = files[files.size() / 3].components.back();
    EXPECT_NE(texts[0].find(name + " has no valid SHA-1"), std::string::npos) << texts[0] << " for " << name;
}

}  // namespace
