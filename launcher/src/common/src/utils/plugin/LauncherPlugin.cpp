/*
 * Opens a library, binds its C entry points into std::function members and forwards the public
 * calls through them. The constructor first fills each member with a default, so the forwarding
 * methods need neither a null check nor a look at the status. Binding then replaces the defaults
 * one by one. When it stops early, the constructor puts the defaults back before it closes the
 * library, because a pointer into an unloaded library must not be called.
 */
#include "utils/plugin/LauncherPlugin.h"

namespace {

template <typename Fn>
Fn entryPoint(const SharedLibrary& library, const char* name) {
    // The cast is unchecked: Fn must match the signature that the library exports under this name.
    // A missing symbol gives null.
    return reinterpret_cast<Fn>(library.getSymbol(name));
}

}  // namespace

std::string_view LauncherPlugin::statusName(Status status) {
    switch (status) {
    case Status::NotLoaded:
        return "NotLoaded";
    case Status::LoadErrorNotPresent:
        return "LoadErrorNotPresent";
    case Status::LoadErrorABIMismatch:
        return "LoadErrorABIMismatch";
    case Status::LoadErrorBadType:
        return "LoadErrorBadType";
    case Status::Loaded:
        return "Loaded";
    }
    // Reached by integers cast to Status, such as 5. Without a default label the compiler can warn
    // when a new enumerator has no case.
    return "INVALID";
}

LauncherPlugin::LauncherPlugin(const orvane::filesystem::path& library, LauncherType type) {
    resetCallables();
    library_ = SharedLibrary::load(library);
    if (!library_->isLoaded()) {
        library_.reset();
        status_ = Status::LoadErrorNotPresent;
        return;
    }
    if (!bindEntryPoints(type)) {
        status_ = Status::LoadErrorABIMismatch;
        // getABIVersion_ may already point into the library here, for example after it answered 2,
        // so the defaults go back in before the unload.
        resetCallables();
        library_.reset();
        return;
    }
    status_ = Status::Loaded;
}

bool LauncherPlugin::bindEntryPoints(LauncherType type) {
    auto getABIVersion = entryPoint<GetABIVersionFn>(*library_, "GetABIVersion");
    if (getABIVersion == nullptr) {
        return false;
    }
    getABIVersion_ = getABIVersion;
    // Asked before the other lookups, so a library with another ABI version gets no further call.
    if (getABIVersion_() != 1) {
        return false;
    }

    auto runLauncher = entryPoint<RunLauncherFn>(*library_, "RunLauncher");
    if (runLauncher == nullptr) {
        return false;
    }
    runLauncher_ = runLauncher;

    auto setVersionInfo = entryPoint<SetBootstrapVersionInfoFn>(*library_, "SetBootstrapVersionInfo");
    if (setVersionInfo == nullptr) {
        return false;
    }
    setBootstrapVersionInfo_ = setVersionInfo;

    if (auto setLicenseInfo = entryPoint<SetBootstrapLicenseInfoFn>(*library_, "SetBootstrapLicenseInfo")) {
        setBootstrapLicenseInfo_ = setLicenseInfo;
    }
    if (auto setLogger = entryPoint<SetLoggerFn>(*library_, "SetLogger")) {
        setLogger_ = setLogger;
    }
    auto setLauncherType = entryPoint<SetLauncherTypeFn>(*library_, "SetLauncherType");
    // Another type value skips this call, but the plugin still loads.
    if (setLauncherType != nullptr && type == LauncherType::Tundrel) {
        static_cast<void>(setLauncherType("tundrel"));  // its answer means nothing
    }
    if (auto setManifestURL = entryPoint<SetUpdateManifestURLFn>(*library_, "SetUpdateManifestURL")) {
        setUpdateManifestURL_ = setManifestURL;
    }
    return true;
}

LauncherPlugin::~LauncherPlugin() {
    // The callables hold plain function pointers, so destroying them after the unload runs no
    // library code.
    library_.reset();
}

void LauncherPlugin::resetCallables() {
    runLauncher_ = [](const char*, const char*, const char*, int, char**) { return 1; };
    setBootstrapVersionInfo_ = [](const char*, const char*, const char*) {};
    setBootstrapLicenseInfo_ = [](const char*) {};
    setUpdateManifestURL_ = [](const char*) {};
    // -1 cannot be mistaken for the accepted version 1.
    getABIVersion_ = [] { return -1; };
    setLogger_ = [](logging::LogHandle*) {};
}

int LauncherPlugin::runLauncher(const std::string& workDir, const std::string& unused, const std::string& lockDir,
                                int argc, char** argv) {
    return runLauncher_(workDir.c_str(), unused.c_str(), lockDir.c_str(), argc, argv);
}

void LauncherPlugin::setBootstrapVersionInfo(const std::string& version, const std::string& commit,
                                             const std::string& buildTime) {
    setBootstrapVersionInfo_(version.c_str(), commit.c_str(), buildTime.c_str());
}

void LauncherPlugin::setBootstrapLicenseInfo(const std::string& json) {
    setBootstrapLicenseInfo_(json.c_str());
}

void LauncherPlugin::setUpdateManifestURL(const std::string& url) {
    setUpdateManifestURL_(url.c_str());
}

void LauncherPlugin::setLogger(logging::LogHandle* handle) {
    setLogger_(handle);
}

int LauncherPlugin::getABIVersion() {
    return getABIVersion_();
}

int callRunLauncher(RunLauncherFn entry, const char* workDir, const char* unused, const char* lockDir, int argc,
                    char** argv) {
    // entry must not be null: unlike the members above, it has no default to fall back on.
    return entry(workDir, unused, lockDir, argc, argv);
}
