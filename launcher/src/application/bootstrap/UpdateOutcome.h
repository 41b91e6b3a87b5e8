#pragma once
// What the launcher-directory copy does after an update run.
#include "updating/shared/UpdateResult.h"

enum class AfterUpdate {
    Exit,            // a fatal failure: the process ends with 1
    Relaunch,        // something was installed: the updated copy is started in this process's place
    StartInstalled,  // nothing needed installing: the installed version is started
    StartPrevious,   // a recoverable failure: the installed version is started after a Warning
};

// Success and RestartRequired relaunch. NotNeeded starts the installed version, since a relaunch
// could only repeat the same run.
[[nodiscard]] AfterUpdate afterUpdate(UpdateResult result);
