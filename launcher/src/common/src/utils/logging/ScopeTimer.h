#pragma once
// logging::ScopeTimer: writes a Perf record "Scope <name> - <milliseconds>" when it goes out of
// scope (silent unless Perf logging is on). `name` and `file` must outlive the timer.
#include <chrono>
#include <cstdint>
#include <string_view>

namespace logging {

class ScopeTimer {
public:
    ScopeTimer(std::string_view name, std::string_view file, unsigned line);
    ~ScopeTimer();
    ScopeTimer(const ScopeTimer&) = delete;
    ScopeTimer& operator=(const ScopeTimer&) = delete;

    std::chrono::steady_clock::time_point start;
    std::string_view name;
    std::string_view file;
    std::uint32_t line;
};

}  // namespace logging
