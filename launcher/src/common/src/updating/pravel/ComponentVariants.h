#pragma once
// The variants under which a component is published, and whether this system can run them.
//
//   BootstrapComponentVersion 0   "bootstrap"
//   CoreComponentVersion      0   "core"
//   CoreComponentVersion      1   "core6533", only with a C library of version 2.29 or later
//   any other value               "" (the system cannot run it)
//
// Names are views of static text. Asking the name of core variant 1 runs the C-library check,
// with its log record, every time.
#include <cstdint>
#include <string>
#include <string_view>

namespace UpdateTools {

enum class BootstrapComponentVersion : std::uint32_t { Bootstrap = 0 };
enum class CoreComponentVersion : std::uint32_t { Core = 0, Core6533 = 1 };

[[nodiscard]] std::string_view getComponentName(BootstrapComponentVersion version);
[[nodiscard]] std::string_view getComponentName(CoreComponentVersion version);

// True when the running C library (gnu_get_libc_version) is 2.29 or later.
[[nodiscard]] bool isCore6533Supported();

// The source of the C library's version text; gnu_get_libc_version unless replaced.
using LibcVersionQuery = std::string (*)();
// Test seam: replaces the query (nullptr restores the real one) and returns the previous one.
LibcVersionQuery setLibcVersionQueryForTesting(LibcVersionQuery query);

}  // namespace UpdateTools
