#pragma once
// Runs the bootstrap and core updates behind the progress window and tells the user about a
// failure; the caller acts on the result (re-execute, exit, or start the installed version).
#include "application/tasks/StagingFolder.h"  // getStagingDirectory
#include "application/utils/settings/Settings.h"
#include "application/utils/window/Window.h"
#include "filesystem/path.h"
#include "updating/shared/UpdateEntry.h"
#include "updating/shared/UpdateResult.h"

#include <functional>
#include <memory>
#include <optional>

namespace orvane::net {
class NetQueue;
}

// Opens a WindowGTK whose cancel shuts the queue down; after a success the queue is shut down.
[[nodiscard]] UpdateResult runUpdateInWindowWithUpdateEntry(const Settings& settings,
                                                            const std::shared_ptr<orvane::net::NetQueue>& queue,
                                                            const std::optional<UpdateEntry>& bootstrap,
                                                            const std::optional<UpdateEntry>& core);

// The window's cancel callback: the Info record "Window closing, exiting process", then the queue
// is shut down when it still exists (a weak reference only). Runs on the window's GUI thread.
[[nodiscard]] std::function<void()> makeWindowCancelCallback(std::weak_ptr<orvane::net::NetQueue> queue);

// After the run: Success and RestartRequired shut the queue down (a re-execution follows) and
// every success logs "Update complete."; NotNeeded keeps the queue for the installed version's
// start and its repair. A fatal result is reported.
void finishUpdateRun(UpdateResult result, const std::shared_ptr<orvane::net::NetQueue>& queue);

// The body on a given window: the valid entries, the callbacks, applyUpdate, the message boxes.
[[nodiscard]] UpdateResult performUpdates(const Settings& settings, const std::shared_ptr<orvane::net::NetQueue>& queue,
                                          Window& window, const std::optional<UpdateEntry>& bootstrap,
                                          const std::optional<UpdateEntry>& core);
