/*
 * Runs one update check from start to finish on the calling thread. checkForUpdates collects what
 * the request needs (component directory, services environment, account id, stored token) and
 * passes it to fetchUpdateEntries, which goes from container key to manifest to the two entries.
 * The environment has to be known first, because the response cache and the service are both set
 * up with it, and the account id is the key for the token lookup. A missing token does not end the
 * check, since the fallback key takes over; a failed manifest does.
 */
#include "updating/checking/UpdateCheck.h"

#include "SecureTokenStorage.h"
#include "cardellservices/BrokardResponseCache.h"
#include "filesystem/base_filesystem.h"
#include "updating/checking/ComponentVersionFile.h"
#include "updating/checking/ManifestDownload.h"
#include "updating/checking/UpdatePreferences.h"
#include "updating/checking/UpdateSource.h"
#include "updating/pravel/UpdateDecision.h"
#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"

#include <chrono>
#include <sstream>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "UpdateCheck"

namespace fs = orvane::filesystem;

namespace {

constexpr const char* kTokenStoreName = "com.orvane.tokenstore";
// 172800000 ms / 3600000 ms per hour = 48 hours.
constexpr std::chrono::milliseconds kBrokardCacheLifetime{172800000};
constexpr const char* kProduct = "launcher";

void makeBootstrapUpdateEntry(const std::optional<std::string>& accessQuery, const updating::remote::Releases& releases,
                              const fs::path& componentDirectory, UpdateEntry& bootstrapEntry) {
    // The bootstrap has a version file of its own beside the core's. Its path goes into the
    // decision, but no installed version is reported back as it is for the core.
    const fs::path versionFile = componentDirectory / "bootstrap.version";
    bootstrapEntry = UpdateTools::determineBootstrapUpdate(accessQuery, releases, versionFile);
}

void makeCoreUpdateEntry(const std::optional<std::string>& accessQuery, const updating::remote::Releases& releases,
                         const fs::path& componentDirectory, std::string& coreVersion, UpdateEntry& coreEntry) {
    fs::path versionFile;
    // Has to come first: it fills both `coreVersion` and `versionFile`, and the latter is an empty
    // path until then. An unreadable file still leaves "unknown" and a usable path, so the entry
    // is determined either way.
    updating::readCoreVersion(componentDirectory, coreVersion, versionFile);
    coreEntry = UpdateTools::determineCoreUpdate(accessQuery, releases, versionFile);
}

}  // namespace

void fetchUpdateEntries(const std::optional<io::cardellservices::TDToken>& token, const std::string& channel,
                        const std::shared_ptr<orvane::net::NetQueue>& queue, const fs::path& componentDirectory,
                        io::cardellservices::CardellServiceCore& service, UpdateEntry& bootstrapEntry,
                        std::string& coreVersion, UpdateEntry& coreEntry) {
    // The key's task contains every failure of the service; get() raises nothing of its own.
    const UpdateTools::ContainerKey key = UpdateTools::getContainerKeyForChannel_async(channel, token, service).get();
    // The manifest address is built from the key, so the two requests run one after the other, not
    // side by side.
    auto pending = UpdateTools::downloadManifest_async(kProduct, channel, key, queue);
    const UpdateTools::ManifestResult result = UpdateTools::waitForManifest(pending);
    // Returning here leaves both entries and `coreVersion` exactly as the caller passed them in.
    if (!result.error.empty()) {
        LOGGING_LOG(Error) << "Unable to download the manifest. Assuming no updates.";
        return;
    }
    // An empty error should already mean that releases are present; this test guards the
    // dereference below should that rule ever be broken.
    if (!result.releases) {
        LOGGING_LOG(Warning) << "No updates available. Either this is a new component (unlikely), "
                             << "or there's been a problem. Assuming no updates.";
        return;
    }
    const updating::remote::Releases releases = *result.releases;
    makeBootstrapUpdateEntry(key.accessQuery, releases, componentDirectory, bootstrapEntry);
    makeCoreUpdateEntry(key.accessQuery, releases, componentDirectory, coreVersion, coreEntry);
}

void checkForUpdates(const std::shared_ptr<orvane::net::NetQueue>& queue,
                     const updating::PreferenceFileReaders& readers, const std::string& channel,
                     const fs::path& workDirectory, const fs::path& launcherComponentDirectory,
                     std::optional<UpdateEntry>& bootstrapUpdate, std::string& coreVersion,
                     std::optional<UpdateEntry>& coreUpdate) {
    std::error_code ec;
    // The failure comes back in `ec` and is only logged; the check goes on with the path that
    // canonical returned.
    const fs::path componentDirectory = fs::get_filesystem().canonical(launcherComponentDirectory, ec);
    if (ec) {
        std::ostringstream code;
        code << ec;
        SENTRY_LOG(Warning, Update) << "Unable to determine version file path. Error: " << code.str();
    }

    const io::cardellservices::Environment environment = updating::readServicesEnvironment(readers, workDirectory);
    // Set up before the service below exists and can be asked for a build.
    io::cardellservices::impl::BrokardResponseCache::initialize(workDirectory, environment, kBrokardCacheLifetime);
    const std::string accountId = updating::readActiveAccountLocalId(readers, workDirectory);

    auto storage = std::make_shared<io::SecureTokenStorage>();
    io::STSHandle handle;
    // The value-initialised error stands for success in the comparison below. A failure is logged
    // and the check continues; if no token can be read, the fallback key is used.
    io::STSError error{};
    io::stsCreate(handle, kTokenStoreName, error);
    storage->setHandle(std::move(handle));
    if (error != io::STSError{})
        LOGGING_LOG(Warning) << "Failed to initialize secure token storage with error: " << io::toNumber(error);

    // fetchUpdateEntries waits for the service's answer before it returns, so this local outlives
    // the request made through it.
    io::cardellservices::CardellServiceCore service(queue, storage, environment);
    const std::optional<io::cardellservices::TDToken> token = service.readStoredToken(accountId);

    UpdateEntry bootstrapEntry;
    UpdateEntry coreEntry;
    fetchUpdateEntries(token, channel, queue, componentDirectory, service, bootstrapEntry, coreVersion, coreEntry);
    // The slots are written only for a valid entry and are not cleared otherwise, so a caller that
    // reuses a filled slot would still find the old entry in it.
    if (bootstrapEntry.valid) bootstrapUpdate = bootstrapEntry;
    if (coreEntry.valid) coreUpdate = coreEntry;
}
