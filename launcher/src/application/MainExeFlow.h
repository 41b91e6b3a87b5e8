#pragma once
// The desktop update flow: on Windows the bootstrap and the core component are updated in place
// and the core component is started in this process; on macOS both are only brought up to date.
// A Linux build stops after the start-up checks with "Unrecognized OS!". The Linux process entry
// does not call it (see bootstrapMain).
//
// Every step returns its result; none ends the process. Message boxes carry Settings' title.
#include "application/utils/settings/Settings.h"
#include "application/utils/window/Window.h"
#include "filesystem/path.h"
#include "updating/shared/UpdateCallbacks.h"
#include "updating/shared/UpdateEntry.h"
#include "updating/shared/UpdateResult.h"

#include <memory>
#include <string>
#include <vector>

namespace orvane::net {
class NetQueue;
}

// Settings, the directory checks, the launch-attempt check for this version, then the flow of
// the platform. The result is the exit status.
[[nodiscard]] int mainExeFlow(const std::shared_ptr<orvane::net::NetQueue>& queue, Window& window,
                              std::vector<std::string>& args);

[[nodiscard]] int windowsMainExeFlow(const std::shared_ptr<orvane::net::NetQueue>& queue, Settings& settings,
                                     Window& window);

// 2 unless a step failed fatally (then that step's result).
[[nodiscard]] int macUpdateFlow(const std::shared_ptr<orvane::net::NetQueue>& queue, Settings& settings,
                                Window& window);

// PreparationFailed (6) for an entry that is not valid, NotNeeded (1) when it is not to be
// applied, else the bootstrap update's answer.
[[nodiscard]] UpdateResult
checkIfBootstrapNeedsUpdateAndUpdateIfNecessary(const std::shared_ptr<orvane::net::NetQueue>& queue,
                                                const Settings& settings, Window& window, const UpdateEntry& bootstrap,
                                                const std::string& bootstrapVersion, const UpdateEntry& core);

// updateCore when the entry is to be applied (or the mode forces it), else NotNeeded (1);
// PreparationFailed (6) with a message box for an entry that is not valid.
[[nodiscard]] UpdateResult updateCoreIfNeeded(const std::shared_ptr<orvane::net::NetQueue>& queue,
                                              const Settings& settings, Window& window, const UpdateEntry& core,
                                              const std::string& installedCoreVersion, const UpdateEntry& bootstrap);

// applyUpdate of the core entry alone into the launcher component directory.
[[nodiscard]] UpdateResult updateCore(const std::shared_ptr<orvane::net::NetQueue>& queue, const Settings& settings,
                                      Window& window, const UpdateEntry& core);

// The options of mainExeFlow, each only as a whole argument; Clean wins over Repair.
enum class MainExeOption { None, Clean, Repair };
[[nodiscard]] MainExeOption findMainExeOption(const std::vector<std::string>& args);

// The bootstrap's own replacement. On Linux it only reports the status "Downloading Tundrel.exe"
// and answers NotPerformed (0).
[[nodiscard]] UpdateResult
updateBootstrap(const std::shared_ptr<orvane::net::NetQueue>& queue, const UpdateEntry& bootstrap,
                const orvane::filesystem::path& updateDir, const orvane::filesystem::path& executablePath,
                const std::vector<std::string>& relaunchArguments, const std::string& simulationArgument,
                const orvane::filesystem::path& stagingDir, const updating::UpdateCallbacks& callbacks);

// The bootstrap step's update hook; on Linux it does nothing and answers false.
[[nodiscard]] bool bootstrapUpdateHook(const orvane::filesystem::path& path,
                                       const std::vector<orvane::filesystem::path>& paths);
