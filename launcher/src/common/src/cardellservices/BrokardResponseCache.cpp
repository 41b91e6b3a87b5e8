/*
 * Serves and saves update answers through one JSON file, which is read afresh for each operation.
 * The static calls forward to the single instance, whose lookup and store both start from
 * readFullCache. A store changes one entry of what was read and writes the whole file back, under
 * one lock for the full sequence and a second one for each file access. A failed read and unusable
 * contents are kept apart: the first stops a store, the second lets it replace the file.
 */
#include "cardellservices/BrokardResponseCache.h"

#include "cardellservices/ResponseDocument.h"

#include "filesystem/file_utils.h"
#include "utils/logging/LogMessage.h"
#include "utils/reflection/Json.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/support/Timestamp.h"

#include <json/value.h>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "BrokardResponseCache"

namespace io::cardellservices::impl {

namespace {

const char* const kLogName = "CardellBrokardResponseCache";
// Files with a lower or a higher number are both refused, so raising this makes existing files
// count as empty until the next store.
constexpr std::int32_t kVersion = 1;

// Cuts the clock to the precision that the file's three decimals can hold, so that written and
// compared times use the same steps.
util::MillisecondTimePoint toMilliseconds(std::chrono::system_clock::time_point t) {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(t);
}

// Past when the text is no timestamp or lies strictly before `now` (whole milliseconds).
bool isPast(const std::string& text, std::chrono::system_clock::time_point now) {
    // With an end of 22:13:20.123, a clock at 20.1239 is cut to 20.123 and the entry still holds;
    // at 20.124 it is past.
    const auto parsed = util::parseTimestamp(text);
    return !parsed || toMilliseconds(now) > *parsed;
}

}  // namespace

std::unique_ptr<BrokardResponseCache> BrokardResponseCache::instance;

void BrokardResponseCache::initialize(const orvane::filesystem::path& directory, const Environment& environment,
                                      const std::chrono::milliseconds& ttl) {
    LOGGING_LOG(Info) << "Initializing Brokard response cache for " << environmentName(environment) << "...";
    if (instance) {
        LOGGING_LOG(Info) << "Brokard response cache already initialized.";
        return;
    }
    orvane::filesystem::path file = directory;
    // Stage has a file of its own; every other environment uses the plain name.
    file /= orvane::filesystem::path(environment == Environment::Stage ? "updateSourceCache_stage.json"
                                                                       : "updateSourceCache.json");
    instance = std::make_unique<BrokardResponseCache>(std::move(file), ttl);
    LOGGING_LOG(Info) << "Brokard response cache initialized.";
}

void BrokardResponseCache::reset() {
    instance.reset();
}

bool BrokardResponseCache::isInitialized() {
    return instance != nullptr;
}

std::optional<BrokardResponse> BrokardResponseCache::getCachedResponse(const std::string& channel) {
    if (!instance) return std::nullopt;
    return instance->lookup(channel);
}

bool BrokardResponseCache::shouldCache(const BrokardResponse& response) {
    // The comparison is exact and uses the build name in the answer, not the channel that was
    // asked for.
    return instance && response.error == ServiceError::None &&
           (response.buildName == "release" || response.buildName == "beta");
}

void BrokardResponseCache::cacheResponse(const BrokardResponse& response) {
    if (shouldCache(response)) instance->store(response);
}

void BrokardResponseCache::setClockForTesting(Clock clock) {
    if (instance) instance->now = std::move(clock);
}

BrokardResponseCache::BrokardResponseCache(orvane::filesystem::path cacheFilePath, std::chrono::milliseconds ttl)
    : ttl(ttl), cacheFilePath(std::move(cacheFilePath)), now([] { return std::chrono::system_clock::now(); }) {}

// Callers must look at `error` to tell a failed read from an empty cache, since both return a
// record without entries. Missing or damaged contents leave it clear.
BrokardResponseCacheFile BrokardResponseCache::readFullCache(std::error_code& error) {
    error.clear();
    std::string contents;
    {
        // Held for the file access alone; parsing works on the local copy, so a slow parse blocks
        // no other reader or writer.
        util::MutexLock lock(fileMutex);
        // A false result without an error code is no failure: the contents are then judged by
        // themselves, and an empty text ends in the branch below.
        if (!orvane::filesystem::read_file(cacheFilePath, contents, error) && error) {
            SENTRY_LOG(Warning, CardellServices) << kLogName << ": Unable to read full cache. Error: " << error;
            return {};
        }
    }
    if (contents.empty()) {
        LOGGING_LOG(Debug) << "Brokard response cache file empty.";
        return {};
    }
    reflection::json::ErrorContext context(
        [] { return std::string("cardellservices::read_full_brokard_response_cache"); });
    const std::optional<Json::Value> document = readDocument(contents, context, kLogName);
    if (!document) {
        SENTRY_LOG(Warning, CardellServices) << kLogName << ": Unable to parse full cache file to json.";
        return {};
    }
    const Json::Value* version = member(*document, "version");
    if (!version) {
        SENTRY_LOG(Warning, CardellServices) << kLogName << ": Unable to determine version for full cache file.";
        return {};
    }
    // jsoncpp's asInt throws for anything it cannot represent; only numbers and booleans of the
    // 32-bit range are versions.
    const bool convertible =
        (version->isNumeric() || version->isBool() || version->isNull()) && version->isConvertibleTo(Json::intValue);
    if (!convertible) {
        SENTRY_LOG(Warning, CardellServices) << kLogName << ": Unable to determine version for full cache file.";
        return {};
    }
    // Conversion is lenient: true and 1.5 both give 1 and pass as the current version, while false
    // gives 0 and is refused as too low.
    const int number = version->asInt();
    if (number < kVersion) {
        SENTRY_LOG(Warning, CardellServices)
            << kLogName << ": cache version needs an upgrade, but we don't support that yet";
        return {};
    }
    if (number > kVersion) {
        SENTRY_LOG(Warning, CardellServices)
            << kLogName << ": cache version needs a downgrade, but we don't support that yet";
        return {};
    }
    // The entries are read only after the version matched, so another layout is never pressed into
    // these records. One error in any entry discards the whole file, the good entries included.
    BrokardResponseCacheFile file;
    reflection::json::fromJson(reflection::typeOf<BrokardResponseCacheFile>(), &file, *document, context);
    if (!sentry::reportJsonErrors(context, kLogName, kMaxReportedJsonErrors)) {
        SENTRY_LOG(Warning, CardellServices) << kLogName << ": Unable to parse full cache json to internal model.";
        return {};
    }
    return file;
}

std::optional<BrokardResponse> BrokardResponseCache::lookup(const std::string& channel) {
    std::error_code error;
    // No store lock is taken, so a lookup during a store may still see the entries from before it.
    const BrokardResponseCacheFile file = readFullCache(error);
    if (error) {
        SENTRY_LOG(Warning, CardellServices) << "Unable to get cached brokard response. Unable to read cache.";
        return std::nullopt;
    }
    const auto entry = file.cacheMap.find(channel);
    if (entry == file.cacheMap.end()) {
        LOGGING_LOG(Debug) << "Unable to find cache entry for channel: " << channel;
        return std::nullopt;
    }
    // An end time that cannot be parsed counts as expired too, which leads to a new request.
    if (isPast(entry->second.validUntil, now())) {
        LOGGING_LOG(Debug) << "Found expired cache entry for channel: " << channel;
        return std::nullopt;
    }
    BrokardResponse response = BrokardResponse::fromRawResponse(entry->second.rawResponse);
    // A damaged entry is a miss: served, it would stand in for the real answer until it expires.
    if (response.error != ServiceError::None) {
        SENTRY_LOG(Warning, CardellServices) << "Ignoring unreadable cache entry for channel: " << channel;
        return std::nullopt;
    }
    return response;
}

void BrokardResponseCache::store(BrokardResponse response) {
    // The access query is a secret and stays out of the file; an entry without it would send the
    // next start to the container unauthorised, so such an answer is asked for again instead.
    if (response.sas && !response.sas->empty()) {
        LOGGING_LOG(Info) << "Build information carrying an access query is not cached.";
        return;
    }
    // Only an absent or an empty query gets this far; the reset makes both look the same in the
    // file.
    response.sas.reset();
    // The file lock is free between the read and the write. Without this one, a store of "release"
    // and a store of "beta" could start from the same contents, and the later write would drop the
    // other's entry.
    util::MutexLock storing(storeMutex);
    std::error_code error;
    // The file lock must not be held here, because readFullCache takes it itself.
    BrokardResponseCacheFile file = readFullCache(error);
    // Writing after a failed read would replace a file whose other entries are merely unknown at
    // this moment.
    if (error) {
        SENTRY_LOG(Warning, CardellServices) << "Brokard response not cached. Error while reading cache: " << error;
        return;
    }
    BrokardResponseCacheEntry entry;
    entry.rawResponse = response.toRawResponse();
    // With the clock at 22:13:20.123 and a lifetime of one hour, the entry holds through
    // 23:13:20.123.
    entry.validUntil = util::formatTimestamp(toMilliseconds(now()) + ttl);
    // Replaces an older entry of the same name. A lookup finds it only if the service answered
    // with the name of the channel that was asked for.
    file.cacheMap[response.buildName] = std::move(entry);
    file.version = kVersion;
    const std::string text = reflection::json::writeText(file);
    bool written = false;
    {
        util::MutexLock lock(fileMutex);
        written = orvane::filesystem::write_file(text, cacheFilePath, error);
    }
    if (!written) {
        SENTRY_LOG(Warning, CardellServices)
            << "Brokard response maybe not cached. Error while writing cache: " << error;
    }
}

}  // namespace io::cardellservices::impl
