#pragma once
// Releases made by the real tools for the update-run tests: contents hashed by `sha1sum`,
// compressed by `xz --format=lzma`, release packages written as the update storage serves them,
// and snapshots of a component folder to compare trees exactly.
//
//     updatetest::Store store;
//     updatetest::Release a("a");
//     a.file("core", "lib/liblauncher.so", store.text(40000, 1), false);
//     auto server = serve(store.script());
//     a.publish(store, *server);
//     auto entries = a.entries(*server, target);
#include "TestServer.h"
#include "temp_dir.h"
#include "updating/shared/UpdateEntry.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace updatetest {

inline const char* const kHost = "updates.tundrel.test";

std::string sha1sum(const std::string& file);

// The files the test server hands out: every content under "/c/<sha1>" and, packed, under
// "/c/<sha1>.lzma"; release packages under "/p/<name>.json".
class Store {
public:
    Store();

    struct Content {
        std::string sha1;
        std::uint64_t size = 0;
        std::string lzmaSha1;
        std::uint64_t lzmaSize = 0;
        std::string file;
        std::string lzmaFile;
    };

    // Adds a content (once per distinct bytes) and returns its record.
    const Content& add(const std::string& bytes);
    // Replaces the packed form of `sha1` by `bytes` (a patched header, say).
    void replacePacked(const std::string& sha1, const std::string& bytes);

    // Text that packs well (`lines` numbered lines, seeded), or bytes that do not.
    static std::string text(std::size_t lines, unsigned seed);
    static std::string noise(std::size_t bytes, unsigned seed);

    // The server script; `overrides` maps a path to the JSON text of its answer instead.
    std::string script(const std::map<std::string, std::string>& overrides = {}) const;
    std::string packagePath(const std::string& name) const { return dir_ / ("p-" + name + ".json"); }
    const testsupport::TempDir& dir() const { return dir_; }

    std::map<std::string, Content> contents;  // by sha1
    std::vector<std::string> packages;        // names of the package files served

private:
    testsupport::TempDir dir_;
};

// One release of both components: bootstrap and core packages.
class Release {
public:
    enum class Sources { Both, RawOnly, LzmaOnly };

    explicit Release(std::string name) : name_(std::move(name)) {}

    // component: "bootstrap" or "core".
    void file(const std::string& component, const std::string& path, const std::string& bytes, bool executable,
              Store& store, Sources sources = Sources::Both);
    void directory(const std::string& component, const std::string& path);
    void link(const std::string& component, const std::string& path, const std::string& target);
    // An entry written into the package as it is (a JSON value), for names the run must refuse.
    void rawEntry(const std::string& component, const std::string& name, const std::string& json);

    // Registers the package names with the store (before the server starts).
    void reserve(Store& store) const;
    // Writes both packages (the server's address is known now).
    void publish(Store& store, const harness::TestServer& server) const;
    // The bootstrap and core entries of this release installing into `target`.
    std::vector<UpdateEntry> entries(const Store& store, const harness::TestServer& server,
                                     const std::string& target) const;

    // The exact tree `target` holds after this release, its version files included.
    std::map<std::string, std::string> expectedTree() const;

    const std::string& name() const { return name_; }

private:
    struct Entry {
        std::string component;
        std::string kind;  // "f", "d", "l", "raw"
        std::string bytes;
        bool executable = false;
        std::string target;
        Sources sources = Sources::Both;
        std::string sha1;
    };

    std::string packageText(const std::string& component, const Store& store, const harness::TestServer& server) const;

    std::string name_;
    std::map<std::string, Entry> entries_;
};

// Two releases of both components: every kind of change between them (changed, added, dropped
// and unchanged files, a changed link, an execute bit set, an empty file, packed and raw contents).
// The bootstrap's "tundrel-launcher" and the core's "bin/tool" come packed.
void defineReleases(Store& store, Release& one, Release& two);

// Every entry below `folder`, never following links: "d", "f <sha1> x|-", "l <target>".
std::map<std::string, std::string> snapshot(const std::string& folder);
// A readable difference of two snapshots; empty when equal.
std::string difference(const std::map<std::string, std::string>& expected,
                       const std::map<std::string, std::string>& actual);

// How many of the server's requests asked for `path`.
int requestsFor(const harness::TestServer& server, const std::string& path);

}  // namespace updatetest
