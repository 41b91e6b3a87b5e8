/*
 * Builds the releases that update tests download, and the means to judge the result. Release::file
 * puts contents into a Store, raw and LZMA-packed, and the Release keeps their hashes. reserve
 * names the package files so that Store::script can list them before they exist; publish writes
 * them later, because their text needs the server's URLs. entries hashes the published files and
 * so has to come after publish. expectedTree and snapshot describe a folder in the same notation,
 * which lets difference compare them line by line.
 */
#include "ReleaseFixture.h"

#include "command.h"
#include "utils/sha1/SHA1.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace updatetest {

namespace stdfs = std::filesystem;
using testsupport::TempDir;

// The hash comes from the sha1sum program, not from the launcher's own SHA-1 code. Its output is
// 40 hexadecimal digits followed by the file name, hence the cut.
std::string sha1sum(const std::string& file) {
    const auto result = testsupport::capture({"sha1sum", file});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out.substr(0, 40);
}

Store::Store() = default;

const Store::Content& Store::add(const std::string& bytes) {
    const std::string scratch = dir_.write("scratch", bytes);
    const std::string sha1 = sha1sum(scratch);
    // Equal bytes are stored and packed once. A repeated add returns the existing entry, including
    // a packed form changed by replacePacked.
    if (auto found = contents.find(sha1); found != contents.end()) return found->second;
    Content content;
    content.sha1 = sha1;
    content.size = bytes.size();
    content.file = dir_.write(sha1, bytes);
    testsupport::RunOptions options;
    options.inputFile = content.file;
    options.outputFile = content.file + ".lzma";
    // Writes the .lzma format rather than .xz; -c sends the packed bytes to standard output and
    // leaves the raw file in place.
    EXPECT_EQ(testsupport::run({"xz", "--format=lzma", "-c"}, options), 0);
    content.lzmaFile = options.outputFile;
    content.lzmaSha1 = sha1sum(content.lzmaFile);
    content.lzmaSize = TempDir::read(content.lzmaFile).size();
    return contents.emplace(sha1, content).first->second;
}

// Swaps the packed file for other bytes and updates its hash and size, while the raw hash and size
// stay. A package text made afterwards describes the download correctly, although it need not
// unpack to the listed content. An unknown hash makes at() throw.
void Store::replacePacked(const std::string& sha1, const std::string& bytes) {
    Content& content = contents.at(sha1);
    dir_.write(sha1 + ".lzma", bytes);
    content.lzmaSha1 = sha1sum(content.lzmaFile);
    content.lzmaSize = bytes.size();
}

// Repetitive, easily packed text that depends only on its arguments. With seed 1 the first two
// lines end in 1 and 2136, the latter being 2654435762 % 9973.
std::string Store::text(std::size_t lines, unsigned seed) {
    std::string out;
    for (std::size_t i = 0; i < lines; ++i)
        out +=
            "line " + std::to_string(i) + " of release text " + std::to_string((i * 2654435761u + seed) % 9973) + "\n";
    return out;
}

// Bytes that hardly compress, yet are the same in each run for the same seed.
std::string Store::noise(std::size_t bytes, unsigned seed) {
    std::string out;
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < bytes; ++i) {
        // A linear congruential step that wraps at 32 bits. The top byte is used because the low
        // bits of such a sequence repeat after short periods. With seed 0, x goes from 1 to
        // 1103527590 and the first byte is 65.
        x = x * 1103515245u + 12345u;
        out.push_back(static_cast<char>(x >> 24));
    }
    return out;
}

// Returns a JSON object from request path to answer. The overrides are applied last, so they
// replace a default answer or add a path; their values are inserted as they are and must be valid
// JSON.
std::string Store::script(const std::map<std::string, std::string>& overrides) const {
    std::map<std::string, std::string> answers;
    for (const auto& [sha1, content] : contents) {
        answers["/c/" + sha1] = R"({"file": ")" + content.file + R"("})";
        answers["/c/" + sha1 + ".lzma"] = R"({"file": ")" + content.lzmaFile + R"("})";
    }
    for (const std::string& name : packages)
        answers["/p/" + name + ".json"] = R"({"file": ")" + packagePath(name) + R"("})";
    for (const auto& [path, answer] : overrides)
        answers[path] = answer;
    // The text starts with one character, so a size above 1 means that an answer is already there
    // and a comma is due.
    std::string out = "{";
    for (const auto& [path, answer] : answers)
        out += (out.size() > 1 ? ",\n\"" : "\"") + path + "\": " + answer;
    return out + "}";
}

// Adds the bytes to the store as well, because packageText later looks the content up by its hash.
// A second entry at the same path replaces the first.
void Release::file(const std::string& component, const std::string& path, const std::string& bytes, bool executable,
                   Store& store, Sources sources) {
    Entry entry;
    entry.component = component;
    entry.kind = "f";
    entry.bytes = bytes;
    entry.executable = executable;
    entry.sources = sources;
    entry.sha1 = store.add(bytes).sha1;
    entries_[path] = entry;
}

void Release::directory(const std::string& component, const std::string& path) {
    entries_[path] = Entry{component, "d", "", false, "", Sources::Both, ""};
}

void Release::link(const std::string& component, const std::string& path, const std::string& target) {
    entries_[path] = Entry{component, "l", "", false, target, Sources::Both, ""};
}

// `json` is kept in the field for bytes and goes into the package text unchanged, which allows
// entries the other methods cannot produce. expectedTree lists the entry's parent folders but not
// the entry itself.
void Release::rawEntry(const std::string& component, const std::string& name, const std::string& json) {
    entries_[name] = Entry{component, "raw", json, false, "", Sources::Both, ""};
}

// Must run before Store::script, which lists only the package names registered here.
void Release::reserve(Store& store) const {
    for (const char* component : {"bootstrap", "core"})
        store.packages.push_back(name_ + "-" + component);
}

std::string Release::packageText(const std::string& component, const Store& store,
                                 const harness::TestServer& server) const {
    std::string files;
    for (const auto& [path, entry] : entries_) {
        // Skipped before the comma is added, so entries of the other component leave no stray
        // separators.
        if (entry.component != component) continue;
        if (!files.empty()) files += ",\n";
        if (entry.kind == "raw") {
            files += "\"" + path + "\": " + entry.bytes;
            continue;
        }
        files += "\"" + path + "\": ";
        if (entry.kind == "d") {
            files += R"({"type": "Directory"})";
        } else if (entry.kind == "l") {
            files += R"({"type": "Link", "target": ")" + entry.target + "\"}";
        } else {
            // Looked up now rather than when the file was added, so an earlier replacePacked shows
            // in the hash and size written here.
            const Store::Content& content = store.contents.at(entry.sha1);
            const std::string raw = R"("raw": {"sha1": ")" + content.sha1 + R"(", "size": )" +
                                    std::to_string(content.size) + R"(, "url": ")" +
                                    server.url("/c/" + content.sha1, kHost) + "\"}";
            // The URL is built from the raw hash plus ".lzma", as in Store::script, while the sha1
            // field holds the hash of the packed bytes.
            const std::string lzma = R"("lzma": {"sha1": ")" + content.lzmaSha1 + R"(", "size": )" +
                                     std::to_string(content.lzmaSize) + R"(, "url": ")" +
                                     server.url("/c/" + content.sha1 + ".lzma", kHost) + "\"}";
            // A content without a raw source cannot be named; "raw only" drops the packed one.
            std::string downloads = raw;
            if (entry.sources != Sources::RawOnly) downloads += ", " + lzma;
            files += R"({"type": "File", "executable": )" + std::string(entry.executable ? "true" : "false") +
                     R"(, "downloads": {)" + downloads + "}}";
        }
    }
    return "{\"files\": {" + files + "}}";
}

// Call it again after changing a content or an entry: the files on disk keep the old text until
// then, and entries must then be taken anew.
void Release::publish(Store& store, const harness::TestServer& server) const {
    for (const char* component : {"bootstrap", "core"})
        store.dir().write("p-" + name_ + "-" + component + ".json", packageText(component, store, server));
}

std::vector<UpdateEntry> Release::entries(const Store& store, const harness::TestServer& server,
                                          const std::string& target) const {
    std::vector<UpdateEntry> out;
    for (const char* component : {"bootstrap", "core"}) {
        UpdateEntry entry;
        entry.version = name_ + ".0.0";
        entry.manifestUrl = server.url("/p/" + name_ + "-" + component + ".json", kHost);
        // Hashes the file as it stands now, so publish has to have written it, and entries taken
        // before a new publish no longer match.
        entry.manifestSha1 = sha1sum(store.packagePath(name_ + "-" + component));
        entry.component =
            std::string(component) == "bootstrap" ? UpdateEntry::Component::Bootstrap : UpdateEntry::Component::Core;
        entry.componentName = component;
        entry.versionFile = orvane::filesystem::path(
            target + (entry.componentName == "bootstrap" ? "/bootstrap.version" : "/.version"));
        entry.valid = true;
        out.push_back(entry);
    }
    return out;
}

std::map<std::string, std::string> Release::expectedTree() const {
    std::map<std::string, std::string> tree;
    for (const auto& [path, entry] : entries_) {
        // Folders implied by a path are expected too: data/config.json adds "data". Paths must be
        // relative, since the parent of "/" is "/" again and the loop would not end.
        for (stdfs::path parent = stdfs::path(path).parent_path(); !parent.empty(); parent = parent.parent_path())
            tree[parent.string()] = "d";
        if (entry.kind == "d") tree[path] = "d";
        if (entry.kind == "l") tree[path] = "l " + entry.target;
        if (entry.kind == "f") tree[path] = "f " + entry.sha1 + (entry.executable ? " x" : " -");
    }
    // Both version files hold the same text without a line end, such as 2.0.0 for a release named
    // 2, and are not executable.
    const std::string version = "f " + util::sha1OfString(name_ + ".0.0") + " -";
    tree["bootstrap.version"] = version;
    tree[".version"] = version;
    return tree;
}

// From one to two, the launcher, the library and config.json change content, old.txt goes, and
// new.txt and bin/tool come, the latter in a new folder. The link `current` moves from lib to
// data.
void defineReleases(Store& store, Release& one, Release& two) {
    one.file("bootstrap", "tundrel-launcher", Store::text(3000, 1), true, store);
    one.file("core", "liblauncher.so", Store::noise(30000, 2), false, store);
    one.file("core", "data/config.json", Store::text(200, 3), false, store);
    one.file("core", "data/old.txt", Store::text(50, 4), false, store);
    one.directory("core", "lib");
    one.link("core", "current", "lib");
    one.file("core", "share/keep.txt", Store::text(100, 5), false, store);
    one.file("core", "share/mode.sh", Store::text(10, 6), false, store);
    one.file("core", "res/empty.txt", "", false, store);

    two.file("bootstrap", "tundrel-launcher", Store::text(3000, 11), true, store);
    two.file("core", "liblauncher.so", Store::noise(30000, 12), false, store);
    two.file("core", "data/config.json", Store::text(200, 13), false, store);
    two.file("core", "data/new.txt", Store::text(60, 14), false, store);
    two.directory("core", "lib");
    two.link("core", "current", "data");
    // Same length and seed as in release one, hence the same bytes: an update has nothing to do
    // for this file.
    two.file("core", "share/keep.txt", Store::text(100, 5), false, store);
    // The bytes are those of release one and only the executable flag differs, so comparing hashes
    // alone would miss the change.
    two.file("core", "share/mode.sh", Store::text(10, 6), true, store);
    two.file("core", "res/empty.txt", "", false, store);
    two.file("core", "bin/tool", Store::text(500, 15), true, store);
}

std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    // The iterator does not enter linked folders by default, so a link gives one entry, as in
    // expectedTree. A missing folder yields an empty tree, and an error on the way ends the walk
    // with what was gathered.
    for (auto it = stdfs::recursive_directory_iterator(folder, ec); !ec && it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(folder).string();
        struct stat st {};
        // A name that vanished since it was listed is left out.
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            tree[relative] = "d";
        } else if (S_ISLNK(st.st_mode)) {
            tree[relative] = "l " + stdfs::read_symlink(it->path()).string();
        } else if (S_ISREG(st.st_mode)) {
            tree[relative] =
                "f " + util::sha1OfString(TempDir::read(it->path().string())) + ((st.st_mode & S_IXUSR) ? " x" : " -");
        } else {
            // expectedTree never writes this mark, so a socket or pipe in the folder shows up as a
            // difference.
            tree[relative] = "?";
        }
    }
    return tree;
}

// An empty result means the trees are equal. The first loop finds missing and differing entries,
// the second those that only `actual` has.
std::string difference(const std::map<std::string, std::string>& expected,
                       const std::map<std::string, std::string>& actual) {
    std::ostringstream out;
    for (const auto& [path, what] : expected) {
        auto found = actual.find(path);
        if (found == actual.end())
            out << "missing " << path << " (" << what << ")\n";
        else if (found->second != what)
            out << "differs " << path << ": " << found->second << " instead of " << what << "\n";
    }
    for (const auto& [path, what] : actual)
        if (!expected.count(path)) out << "extra " << path << " (" << what << ")\n";
    return out.str();
}

int requestsFor(const harness::TestServer& server, const std::string& path) {
    int count = 0;
    // The space or "?" after the path ends the match, so counting a raw content does not include
    // requests for the same name with ".lzma".
    for (const std::string& request : server.requests())
        if (request.rfind("GET " + path + " ", 0) == 0 || request.rfind("GET " + path + "?", 0) == 0) ++count;
    return count;
}

}  // namespace updatetest
