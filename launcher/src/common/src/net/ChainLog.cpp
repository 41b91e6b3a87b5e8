/*
 * Forwards the messages of the chain stages to netlog with the caller's own file and line, so a
 * record points at the stage that wrote it and not at this helper.
 */
#include "net/ChainLog.h"

#include <sstream>

#include "filesystem/path.h"
#include "net/NetLog.h"
#include "utils/logging/PathSanitizer.h"

namespace orvane::net::chainlog {

void warning(const std::string& text, const char* file, int line)
{
    netlog::line(netlog::Level::Warning, text, file, line);
}

void error(const std::string& text, const char* file, int line)
{
    netlog::line(netlog::Level::Error, text, file, line);
}

void reportMissingState(const char* file, int line)
{
    netlog::breadcrumb(netlog::Level::Error, "Null or incorrect type of state passed into ChainLink step.", file,
                       line);
}

std::string codeText(const std::error_code& code)
{
    std::ostringstream out;
    // Prints the category name and the number: ENOENT in the generic category gives "generic:2".
    out << code;
    return out.str();
}

std::string pathText(const orvane::filesystem::path& path)
{
    return util::PathSanitizer::getInstance().sanitize(path);
}

} // namespace orvane::net::chainlog
