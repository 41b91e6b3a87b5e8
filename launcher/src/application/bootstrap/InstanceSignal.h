#pragma once
// SIGUSR1 reaches the launcher-directory copy when a second instance starts: the top-level
// bootstrapper forwards it to its child. Its default action would end the copy, also in the
// middle of an update, leaving the component folder half written.
//
// keepRunningOnInstanceSignal gives SIGUSR1 a handler that does nothing (a handler, not
// SIG_IGN, so a new process image starts with the default again). The core component may
// install its own. False when the handler could not be installed.
[[nodiscard]] bool keepRunningOnInstanceSignal();
