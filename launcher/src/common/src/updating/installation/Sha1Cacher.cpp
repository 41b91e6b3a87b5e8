/*
 * Keeps a map from internal path to SHA-1 and modification time, and can save it as text between
 * runs. Construction fills the map through load, parseText and parseLine; get and put update it;
 * the destructor writes it back through serialize and format. The static functions work on the map
 * they are handed and take no lock, so the caller must hold the mutex when passing the member
 * entries.
 */
#include "updating/installation/Sha1Cacher.h"

#include "filesystem/atomic_save_file.h"
#include "filesystem/base_filesystem.h"
#include "updating/installation/RegularFileHash.h"
#include "updating/shared/Sha1Text.h"
#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <ios>
#include <utility>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "Sha1Cacher"

namespace {

using orvane::filesystem::get_filesystem;

// "generic:2", the form of every error code in this file's log lines.
std::string codeText(const std::error_code& ec) {
    return std::string(ec.category().name()) + ":" + std::to_string(ec.value());
}

// The cast matters: isspace is undefined for the negative values a plain char can hold.
bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The SHA-1 and time after the separator: whitespace-separated, nothing after the number.
bool parseValues(std::string_view rest, std::string& sha1, std::int64_t& mtime) {
    std::size_t at = 0;
    while (at < rest.size() && isSpace(rest[at]))
        ++at;
    const std::size_t start = at;
    while (at < rest.size() && !isSpace(rest[at]))
        ++at;
    sha1.assign(rest.substr(start, at - start));
    while (at < rest.size() && isSpace(rest[at]))
        ++at;
    // One sign at most: from_chars takes a '-' of its own, so a '+' must come right before a digit.
    if (at < rest.size() && rest[at] == '+') {
        // Accepts +17 as 17, while +-17 is refused because '-' is no digit.
        ++at;
        if (at == rest.size() || !std::isdigit(static_cast<unsigned char>(rest[at]))) return false;
    }
    const char* first = rest.data() + at;
    const char* last = rest.data() + rest.size();
    const auto [end, error] = std::from_chars(first, last, mtime);
    // from_chars stops at the first character it cannot use, so 17x or a trailing blank leaves end
    // short of last; a value outside 64 bits comes back as an error.
    return error == std::errc() && end == last && first != last && updating::remote::isLowerSha1Text(sha1);
}

}  // namespace

Sha1Cacher::Sha1Cacher() : Sha1Cacher(std::nullopt, nullptr) {}

Sha1Cacher::Sha1Cacher(path file) : Sha1Cacher(std::optional<path>(std::move(file)), nullptr) {}

// Both other constructors end here. An empty fileHasher, such as the nullptr they pass, selects
// sha1OfRegularFile.
Sha1Cacher::Sha1Cacher(std::optional<path> file, FileHasher fileHasher)
    : persistent(file.has_value()), cacheFile(file ? std::move(*file) : path()),
      hasher(fileHasher ? std::move(fileHasher) : FileHasher(updating::sha1OfRegularFile)) {
    if (!persistent) return;
    std::error_code ec;
    Entries loaded;
    // ec is not looked at afterwards: a load that fails leaves loaded empty, and the cacher starts
    // with no entries.
    load(cacheFile, loaded, ec);
    util::MutexLock lock(mutex);
    entries = std::move(loaded);
}

Sha1Cacher::~Sha1Cacher() {
    save();
}

std::optional<std::string> Sha1Cacher::get(const path& file, const path& internal) {
    LOGGING_LOG(Info) << "SHA1 cacher get " << file << ", internal: " << internal;
    std::error_code ec;
    // Read before hashing, so if a write changes the file and its time meanwhile, the old time is
    // stored and the next get hashes again.
    const std::int64_t mtime = get_filesystem().last_write_time(file, ec);
    if (ec) {
        LOGGING_LOG(Error) << "Error while caching hash for " << file << ", error: " << codeText(ec);
        return std::nullopt;
    }
    {
        util::MutexLock lock(mutex);
        const auto found = entries.find(internal);
        // Any difference counts as a change, an older time as well.
        if (found != entries.end() && found->second.mtime == mtime) return found->second.sha1;
    }
    // Runs without the lock, so two threads may hash the same file at once; the later one to
    // finish replaces the entry.
    std::optional<std::string> hash = hasher(file, ec);
    if (!hash) return std::nullopt;
    util::MutexLock lock(mutex);
    entries.insert_or_assign(internal, Entry{*hash, mtime});
    return hash;
}

// sha1 is stored as given. It must be in the form parseValues accepts, since one entry that fails
// there makes the whole saved file load as empty.
bool Sha1Cacher::put(const path& file, const path& internal, const std::string& sha1) {
    LOGGING_LOG(Info) << "SHA1 cacher put " << file << ", internal: " << internal << ", hash: " << sha1;
    std::error_code ec;
    const std::int64_t mtime = get_filesystem().last_write_time(file, ec);
    if (ec) {
        LOGGING_LOG(Error) << "Error while caching hash for " << file << ", error: " << codeText(ec);
        return false;
    }
    util::MutexLock lock(mutex);
    entries.insert_or_assign(internal, Entry{sha1, mtime});
    return true;
}

void Sha1Cacher::save() {
    if (!persistent) return;
    // Held through the write, so the map cannot change under format and two saves of this object
    // cannot overlap; get and put wait meanwhile.
    util::MutexLock lock(mutex);
    std::error_code ec;
    if (!serialize(cacheFile, entries, ec))
        LOGGING_LOG(Error) << "Could not write cache file: " << cacheFile << ", error: " << codeText(ec);
}

Sha1Cacher::Entries Sha1Cacher::entriesForTesting() const {
    util::MutexLock lock(mutex);
    return entries;
}

std::string Sha1Cacher::format(const Entries& entries) {
    std::string text;
    for (const auto& [internal, entry] : entries) {
        text += internal.portable_string();
        text += kSeparator;
        text += entry.sha1;
        text += ' ';
        text += std::to_string(entry.mtime);
        text += '\n';
    }
    return text;
}

bool Sha1Cacher::serialize(const path& file, const Entries& entries, std::error_code& ec) {
    const std::string text = format(entries);
    orvane::filesystem::atomic_save_file out(file, false);
    // A failed write skips the commit; success is judged by the final status alone.
    if (out.write(text.data(), text.size())) (void)out.commit();
    ec = out.error;
    return out.status == orvane::filesystem::atomic_save_file::committed;
}

// Leaves ec set only for a failed read or a malformed line; a missing, irregular, unopenable or
// oversized file returns with ec clear and entries untouched.
void Sha1Cacher::load(const path& file, Entries& entries, std::error_code& ec) {
    auto& fs = get_filesystem();
    // Only a regular file is opened: a fifo would block the reader.
    const orvane::filesystem::file_status status = fs.symlink_status(file, ec);
    if (ec || status.type != orvane::filesystem::file_type::regular) {
        ec.clear();
        return;
    }
    const std::uint64_t size = fs.file_size(file, ec);
    if (ec || size == orvane::filesystem::all_ones) {
        ec.clear();
        return;
    }
    // Checked before the read to bound the memory used; exactly 67108864 bytes still passes.
    if (size > kMaxCacheFileSize) {
        SENTRY_LOG(Error, File) << "Ignoring SHA-1 cache file " << file << ": " << std::to_string(size) << " bytes";
        return;
    }
    orvane::filesystem::file_handle handle = fs.open_file(file, "r", ec);
    if (!handle) {
        ec.clear();
        return;
    }
    std::string text;
    std::error_code readError;
    // readError is kept apart from closeError, so that closing the file cannot overwrite the
    // reason a read failed.
    const bool read = fs.read(handle, text, static_cast<std::size_t>(size), readError);
    std::error_code closeError;
    if (!fs.close_file(handle, closeError))
        SENTRY_LOG(Error, File) << "Error while closing file " << file << ": " << closeError.message();
    if (!read) {
        SENTRY_LOG(Error, File) << "Error while reading file " << file << ": " << readError.message();
        SENTRY_REPORT(Error) << "Failed to read sha1 cache file";
        ec = readError;
        return;
    }
    parseText(text, entries, ec);
}

void Sha1Cacher::parseText(std::string_view text, Entries& entries, std::error_code& ec) {
    ec.clear();
    // A final line feed empties the text and ends the loop, but a blank line reaches parseLine and
    // is malformed.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        parseLine(text.substr(0, end), entries, ec);
        if (ec) {
            entries.clear();
            return;
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

void Sha1Cacher::parseLine(std::string_view line, Entries& entries, std::error_code& ec) {
    const std::size_t separator = line.find(kSeparator);
    std::string sha1;
    std::int64_t mtime = 0;
    if (separator == std::string_view::npos || !parseValues(line.substr(separator + kSeparator.size()), sha1, mtime)) {
        // A cache file is one line when it has no line feed: the record keeps its start only.
        constexpr std::size_t kLoggedBytes = 256;
        SENTRY_LOG(Error, File) << "Error reading cached SHA-1: " << line.substr(0, kLoggedBytes)
                                << (line.size() > kLoggedBytes ? "..." : "");
        ec = std::make_error_code(std::io_errc::stream);
        return;
    }
    // A path that occurs twice keeps the values of its last line.
    entries.insert_or_assign(path::from_portable_string(std::string(line.substr(0, separator))),
                             Entry{std::move(sha1), mtime});
}
