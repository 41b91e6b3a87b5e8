#pragma once
// io::cardellservices::impl::BrokardResponseCache: the build-information answers of "release"
// and "beta" kept in one JSON file, "updateSourceCache.json" ("updateSourceCache_stage.json" for
// Stage), so that an update check within an entry's lifetime needs no request:
//
//     {
//     	"cacheMap" :
//     	{
//     		"release" :
//     		{
//     			"rawResponse" : "<the answer written back by toRawResponse, without \"sas\">",
//     			"validUntil" : "2023-11-16T22:13:20.123Z"
//     		}
//     	},
//     	"version" : 1
//     }
//
// The access query is never written: an answer carrying one is not stored. Every operation reads the whole file; a
// store writes it again through an atomic save file, so a reader sees the old or the new file, never a part. A file
// that cannot be used (not JSON, another version, entries of the wrong kind) counts as empty and is replaced by the
// next store; an entry that no longer reads, or whose time has passed, counts as absent. No failure here stops a
// request: the caller then asks the service.
//
// One process-wide instance, made by initialize before the first lookup and not reset while
// requests run. Lookups run on the caller's thread, stores on the request queue's worker.
#include "cardellservices/BrokardResponse.h"
#include "cardellservices/Environment.h"

#include "filesystem/path.h"
#include "utils/reflection/Reflection.h"
#include "utils/support/ThreadAnnotations.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace io::cardellservices::impl {

struct BrokardResponseCacheEntry {
    std::string rawResponse = REFLECT(rawResponse, "rawResponse");
    // UTC, "%FT%TZ" with three decimals.
    std::string validUntil = REFLECT(validUntil, "validUntil");
};

struct BrokardResponseCacheFile {
    std::int32_t version = REFLECT(version, "version", 1);
    std::map<std::string, BrokardResponseCacheEntry> cacheMap = REFLECT(cacheMap, "cacheMap");
};

class BrokardResponseCache {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Creates the instance once (later calls keep the first); reads nothing.
    static void initialize(const orvane::filesystem::path& directory, const Environment& environment,
                           const std::chrono::milliseconds& ttl);
    static void reset();
    [[nodiscard]] static bool isInitialized();
    // Nothing without an instance.
    [[nodiscard]] static std::optional<BrokardResponse> getCachedResponse(const std::string& channel);
    // An instance exists, the answer has no error and its build name is exactly "release" or "beta".
    [[nodiscard]] static bool shouldCache(const BrokardResponse& response);
    static void cacheResponse(const BrokardResponse& response);
    // Test seam: the instance's clock (the system clock by default); nothing without an instance.
    static void setClockForTesting(Clock clock);

    BrokardResponseCache(orvane::filesystem::path cacheFilePath, std::chrono::milliseconds ttl);

    // The answer stored under exactly `channel` while its time has not passed (equal counts as
    // valid, at millisecond resolution).
    [[nodiscard]] std::optional<BrokardResponse> lookup(const std::string& channel) EXCLUDES(fileMutex);
    // Stores the answer under its build name; other entries stay. An answer with an access query
    // is not stored.
    void store(BrokardResponse response) EXCLUDES(storeMutex, fileMutex);
    // The file's records; empty for a missing or unusable file. `error` is set only when the
    // file could not be read.
    [[nodiscard]] BrokardResponseCacheFile readFullCache(std::error_code& error) EXCLUDES(fileMutex);

    const std::chrono::milliseconds ttl;
    const orvane::filesystem::path cacheFilePath;
    // Held around each read and each write of the file (taken inside storeMutex, never around it).
    util::Mutex fileMutex;

    static std::unique_ptr<BrokardResponseCache> instance;

private:
    // Held across a whole store, so that two overlapping stores both keep their entry.
    util::Mutex storeMutex;
    Clock now;
};

}  // namespace io::cardellservices::impl
