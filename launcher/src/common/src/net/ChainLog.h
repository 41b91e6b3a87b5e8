#pragma once
// The log records of the chain stages (internal). Every text passes through the string
// sanitizer, as all records of the request queue do.
#include <string>
#include <system_error>

namespace orvane::filesystem {
class path;
}

namespace orvane::net::chainlog {

void warning(const std::string& text, const char* file, int line);
void error(const std::string& text, const char* file, int line);
// Error with a crash-report breadcrumb: "Null or incorrect type of state passed into ChainLink step."
void reportMissingState(const char* file, int line);

// "<category name>:<value>", as a std::error_code prints.
std::string codeText(const std::error_code& code);
// The log form of a path ("/.../name").
std::string pathText(const orvane::filesystem::path& path);

} // namespace orvane::net::chainlog
