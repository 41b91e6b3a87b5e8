#pragma once
// LauncherPlugin: the loaded core component "liblauncher.so" with its bound C entry points
// (CoreEntryPoints.h) and its load state.
//
// The constructor opens the library, asks GetABIVersion (must answer exactly 1) and binds
// RunLauncher and SetBootstrapVersionInfo (required) and SetBootstrapLicenseInfo, SetLogger and
// SetUpdateManifestURL (optional); for LauncherType::Tundrel it calls SetLauncherType("tundrel")
// once. The state is set once, in the constructor, and never changes:
//   open failed                                   -> LoadErrorNotPresent (one Error record)
//   ABI version not 1, required entry point gone  -> LoadErrorABIMismatch (library closed again)
//   everything bound                              -> Loaded (library open until destruction)
// Every call always has a target: outside Loaded (and for a missing optional entry point) it runs
// its default: runLauncher returns 1, getABIVersion returns -1, the others do nothing.
// Never throws for a missing or unusable library. Built and used on one thread; holds no lock.
#include "filesystem/path.h"
#include "utils/plugin/CoreEntryPoints.h"
#include "utils/plugin/SharedLibrary.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class LauncherPlugin {
public:
    enum class LauncherType : int {
        Tundrel = 0,
    };

    enum class Status : std::int32_t {
        NotLoaded = 0,
        LoadErrorNotPresent = 1,
        LoadErrorABIMismatch = 2,
        LoadErrorBadType = 3,  // never entered by the loader
        Loaded = 4,
    };

    // "NotLoaded", "LoadErrorNotPresent", "LoadErrorABIMismatch", "LoadErrorBadType", "Loaded";
    // "INVALID" for any other value.
    [[nodiscard]] static std::string_view statusName(Status status);

    LauncherPlugin(const orvane::filesystem::path& library, LauncherType type);
    // Closes the library, then drops the callables.
    ~LauncherPlugin();
    LauncherPlugin(const LauncherPlugin&) = delete;
    LauncherPlugin& operator=(const LauncherPlugin&) = delete;

    [[nodiscard]] Status getStatus() const { return status_; }

    // RunLauncher with the texts' C strings and argc/argv unchanged; returns its result.
    [[nodiscard]] int runLauncher(const std::string& workDir, const std::string& unused, const std::string& lockDir,
                                  int argc, char** argv);
    void setBootstrapVersionInfo(const std::string& version, const std::string& commit, const std::string& buildTime);
    void setBootstrapLicenseInfo(const std::string& json);
    void setUpdateManifestURL(const std::string& url);
    void setLogger(logging::LogHandle* handle);
    [[nodiscard]] int getABIVersion();

private:
    // Binds in the required order; false at the first required entry point missing or a version not 1.
    [[nodiscard]] bool bindEntryPoints(LauncherType type);
    void resetCallables();

    std::function<int(const char*, const char*, const char*, int, char**)> runLauncher_;
    std::function<void(const char*, const char*, const char*)> setBootstrapVersionInfo_;
    std::function<void(const char*)> setBootstrapLicenseInfo_;
    std::function<void(const char*)> setUpdateManifestURL_;
    std::function<int()> getABIVersion_;
    std::function<void(logging::LogHandle*)> setLogger_;
    Status status_ = Status::NotLoaded;
    std::optional<SharedLibrary> library_;
};

// Calls a RunLauncher-shaped entry point with the five arguments and returns its result.
[[nodiscard]] int callRunLauncher(RunLauncherFn entry, const char* workDir, const char* unused, const char* lockDir,
                                  int argc, char** argv);
