#pragma once
// The log records of the request queue and the transfers (internal).
//
// line: a log line only (logging::LogMessage). breadcrumb: a log line plus a crash-report
// breadcrumb of category "network", type "default" (sentry::BreadcrumbLog). reportLog: a log line
// plus a crash-report event (sentry::ReportLog with a log message). report: a crash-report event
// only (sentry::ReportLog alone). Without a crash-report client, breadcrumbs and events are not
// kept; the log lines are written all the same. Every text passes through the string sanitizer.
#include <functional>
#include <string>

namespace orvane::net::netlog {

enum class Level { Debug, Info, Warning, Error };
enum class Kind { Line, Breadcrumb, ReportLog, Report };

void write(Kind kind, Level level, const std::string& text, const char* file, int line);
// A breadcrumb of one level whose attached log line has another.
void writeBreadcrumb(Level crumbLevel, Level lineLevel, const std::string& text, const char* file, int line);

inline void line(Level level, const std::string& text, const char* file, int lineNo)
{
    write(Kind::Line, level, text, file, lineNo);
}
inline void breadcrumb(Level level, const std::string& text, const char* file, int lineNo)
{
    write(Kind::Breadcrumb, level, text, file, lineNo);
}
inline void breadcrumb(Level crumbLevel, Level lineLevel, const std::string& text, const char* file, int lineNo)
{
    writeBreadcrumb(crumbLevel, lineLevel, text, file, lineNo);
}
inline void reportLog(Level level, const std::string& text, const char* file, int lineNo)
{
    write(Kind::ReportLog, level, text, file, lineNo);
}
inline void report(Level level, const std::string& text, const char* file, int lineNo)
{
    write(Kind::Report, level, text, file, lineNo);
}

// Tests observe every record (before sanitizing, with its log line's level) through this;
// empty by default.
using Observer = std::function<void(Kind, Level, const std::string&)>;
void setObserver(Observer observer);

} // namespace orvane::net::netlog
