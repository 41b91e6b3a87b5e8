// Compiled by the logging_discarded_results test, never linked: each marked line drops a result
// that reports failure, and the compiler must warn about every one of them.
#include "utils/logging/LogSystem.h"

void dropsEveryResult() {
    logging::open(orvane::filesystem::path("launcher_log.txt"), false);  // discarded
}
