/*
 * Reads the steady clock at construction and again at destruction, so wall-clock changes do not
 * distort the logged time; milliseconds are truncated, 1.9 ms printing as 1.
 */
#include "utils/logging/ScopeTimer.h"

#include "utils/logging/LogMessage.h"

namespace logging {

ScopeTimer::ScopeTimer(std::string_view name, std::string_view file, unsigned line)
    : start(std::chrono::steady_clock::now()), name(name), file(file), line(line) {}

ScopeTimer::~ScopeTimer() {
    // Measured before the record exists, so building it is not counted.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    LogMessage record(LogLevel::Perf, file, line);
    record << "Scope ";
    record.appendUnsanitized(name);
    record << " - " << static_cast<long long>(elapsed.count());
}

}  // namespace logging
