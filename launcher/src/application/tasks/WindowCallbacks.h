#pragma once
// The progress window as an update run's receiver: its preparation before a run and the
// callbacks that feed it. The callbacks capture the window by reference; it must outlive them.
#include "application/utils/window/Window.h"
#include "updating/shared/UpdateCallbacks.h"

#include <string>

// showWindow, progress 0, `progressText` inside the bar, an empty status line.
void prepareProgressWindow(Window& window, const std::string& progressText);

// progress: a negative value shows activity (setIndeterminate(true)), any other is
// setIndeterminate(false) then setProgress; status: setStatusText; shouldAbort: isCancelled.
// updateHook stays empty.
[[nodiscard]] updating::UpdateCallbacks makeWindowCallbacks(Window& window);
