// Compiled by the platform_discarded_results test, never linked: each marked line drops an answer
// that can report failure, and the compiler must warn about every one of them.
#include "utils/platform/Platform.h"

void dropsEveryAnswer() {
    platform::getExecutableName();                   // discarded
    platform::getExecutableDirectory();              // discarded
    platform::getHomeDirectory();                    // discarded
    platform::getOSVersion();                        // discarded
    platform::getArchitecture();                     // discarded
    platform::is64BitOS();                           // discarded
    platform::getPreferredLanguages();               // discarded
    platform::isNetworkAvailable();                  // discarded
    platform::showYesNoMessageBox("text", "title");  // discarded
}
