/*
 * Names each level with a string literal, valid for the whole program; having no default case lets
 * compilers warn about a missing enumerator.
 */
#include "utils/logging/LogLevel.h"

namespace logging {

std::string_view levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "Debug";
    case LogLevel::Perf:
        return "Perf";
    case LogLevel::Info:
        return "Info";
    case LogLevel::Warning:
        return "Warning";
    case LogLevel::Error:
        return "Error";
    case LogLevel::Fatal:
        return "Fatal";
    }
    return "INVALID";
}

}  // namespace logging
