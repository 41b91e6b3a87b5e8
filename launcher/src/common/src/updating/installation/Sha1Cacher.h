#pragma once
// Sha1Cacher: hands out the SHA-1 of files and remembers each with the file's modification time
// (lstat, nanoseconds), so a file whose time is unchanged is not read again. Memory-only, or
// backed by a cache file read on construction and rewritten on destruction. Entries are keyed by
// the caller's internal path (the inspection's path relative to its folder); the time and the
// content always come from the file path given with it.
//
// Cache file, one line per entry in PathLess order, no header:
//     <portable path> /#// <sha1> <mtime>\n          e.g.  "lib/a.so /#// 3f78...0c 1700000000123456789"
// A cache file that is missing, unreadable, larger than kMaxCacheFileSize or has one malformed
// line is an empty cache (after one logged line for a malformed or unreadable file).
//
// get and put may be called from any number of threads; the map is guarded by one mutex that is
// not held while a file is hashed. Construction and destruction need exclusive use.
#include "filesystem/path.h"
#include "updating/installation/ReleaseContents.h"
#include "utils/support/ThreadAnnotations.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

class Sha1Cacher {
public:
    using path = orvane::filesystem::path;
    struct Entry {
        std::string sha1;
        std::int64_t mtime = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    using Entries = std::map<path, Entry, updating::PathLess>;
    // Computes a file's SHA-1; empty with ec set on failure. The default is
    // updating::sha1OfRegularFile; tests count through their own.
    using FileHasher = std::function<std::optional<std::string>(const path&, std::error_code&)>;

    static constexpr std::string_view kSeparator = " /#// ";
    static constexpr std::uint64_t kMaxCacheFileSize = std::uint64_t{64} << 20;

    Sha1Cacher();
    explicit Sha1Cacher(path cacheFile);
    // Either form with its own hasher; no cache file when cacheFile is empty.
    Sha1Cacher(std::optional<path> cacheFile, FileHasher hasher);
    ~Sha1Cacher();
    Sha1Cacher(const Sha1Cacher&) = delete;
    Sha1Cacher& operator=(const Sha1Cacher&) = delete;

    // From the map while the modification time is unchanged, else computed and stored. Empty
    // when the time or the content cannot be read (nothing is stored then).
    [[nodiscard]] std::optional<std::string> get(const path& file, const path& internal) EXCLUDES(mutex);
    // Stores a known SHA-1 with the file's current time; false when the time cannot be read.
    [[nodiscard]] bool put(const path& file, const path& internal, const std::string& sha1) EXCLUDES(mutex);
    // Writes the cache file (persistent cachers only); a failure is logged.
    void save() EXCLUDES(mutex);
    Entries entriesForTesting() const EXCLUDES(mutex);

    // The cache-file text of the entries.
    static std::string format(const Entries& entries);
    // Replaces the file with format(entries) atomically; true once committed.
    [[nodiscard]] static bool serialize(const path& cacheFile, const Entries& entries, std::error_code& ec);
    // Reads a cache file into entries; see the header comment for what counts as empty.
    static void load(const path& cacheFile, Entries& entries, std::error_code& ec);
    // Every line of the text (the last also without a line feed); at the first malformed line
    // entries is emptied and ec is std::io_errc::stream.
    static void parseText(std::string_view text, Entries& entries, std::error_code& ec);
    // One line: "<portable path> /#// <40 hex> <decimal, one sign at most>" and nothing after the number.
    // A malformed line is logged and leaves ec std::io_errc::stream.
    static void parseLine(std::string_view line, Entries& entries, std::error_code& ec);

private:
    const bool persistent;
    const path cacheFile;
    const FileHasher hasher;
    mutable util::Mutex mutex;
    Entries entries GUARDED_BY(mutex);
};
