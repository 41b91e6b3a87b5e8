#pragma once
// Levels of a log record. Debug never prints; Perf prints only while Perf logging is on
// (logging::setPerfLogging); Info and above always print.
#include <string_view>

namespace logging {

enum class LogLevel : int {
    Debug = 0,
    Perf = 1,
    Info = 2,
    Warning = 3,
    Error = 4,
    Fatal = 5,
};

// The enumerator's name ("Debug" .. "Fatal"); "INVALID" for any value outside 0 to 5.
std::string_view levelName(LogLevel level);

}  // namespace logging
