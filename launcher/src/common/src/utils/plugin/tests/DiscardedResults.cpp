// Compiled by the plugin_discarded_results test, never linked: each marked line drops a result
// that reports failure, and the compiler must warn about every one of them.
#include "utils/plugin/LauncherPlugin.h"
#include "utils/plugin/SharedLibrary.h"

void dropsEveryResult(LauncherPlugin& plugin, SharedLibrary& library) {
    SharedLibrary::load(orvane::filesystem::path("liblauncher.so"));  // discarded
    library.getSymbol("RunLauncher");                                 // discarded
    library.isLoaded();                                               // discarded
    plugin.getStatus();                                               // discarded
    plugin.runLauncher("w", "", "", 0, nullptr);                      // discarded
    plugin.getABIVersion();                                           // discarded
    LauncherPlugin::statusName(LauncherPlugin::Status::Loaded);       // discarded
    callRunLauncher(nullptr, "w", "", "", 0, nullptr);                // discarded
}
