/*
 * Turns one record into a log line, a crash-report breadcrumb or event, or a log line together
 * with one of these. A call first tells the observer, then builds the sink objects for its kind
 * and streams the text into them. Breadcrumbs take a path of their own because their two levels
 * may differ. The observer is shared by all threads and guarded by a mutex.
 */
#include "net/NetLog.h"

#include <mutex>

#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

namespace orvane::net::netlog {

namespace {

std::mutex observerMutex;
Observer observer;

// The same-named log and crash-report levels.
struct Levels {
    logging::LogLevel line;
    sentry::Level report;
};

Levels levelsOf(Level level)
{
    switch (level) {
    case Level::Debug:
        return {logging::LogLevel::Debug, sentry::Level::Debug};
    case Level::Info:
        return {logging::LogLevel::Info, sentry::Level::Info};
    case Level::Warning:
        return {logging::LogLevel::Warning, sentry::Level::Warning};
    case Level::Error:
        break;
    }
    // Error leaves the switch by break, so this return also gives a result for a value outside the
    // enumeration.
    return {logging::LogLevel::Error, sentry::Level::Error};
}

} // namespace

void setObserver(Observer newObserver)
{
    std::lock_guard lock(observerMutex);
    observer = std::move(newObserver);
}

namespace {

void notify(Kind kind, Level level, const std::string& text)
{
    // The observer runs with the mutex held, so it must not write a record or call setObserver:
    // std::mutex is not recursive.
    std::lock_guard lock(observerMutex);
    if (observer)
        observer(kind, level, text);
}

} // namespace

void writeBreadcrumb(Level crumbLevel, Level lineLevel, const std::string& text, const char* file, int line)
{
    notify(Kind::Breadcrumb, lineLevel, text);
    sentry::BreadcrumbLog(levelsOf(crumbLevel).report, file, line, sentry::Category::Network, "default")
            .attach(logging::LogMessage(levelsOf(lineLevel).line, file, static_cast<unsigned>(line)))
        << text;
}

void write(Kind kind, Level level, const std::string& text, const char* file, int line)
{
    // Breadcrumbs leave before the notify below, since writeBreadcrumb notifies by itself and the
    // observer would otherwise see the record twice.
    if (kind == Kind::Breadcrumb) {
        writeBreadcrumb(level, level, text, file, line);
        return;
    }
    notify(kind, level, text);
    const auto [lineLevel, recordLevel] = levelsOf(level);
    const unsigned lineNo = static_cast<unsigned>(line);
    switch (kind) {
    case Kind::Line:
        logging::LogMessage(lineLevel, file, lineNo).self() << text;
        return;
    case Kind::Breadcrumb:
        return; // writeBreadcrumb
    case Kind::ReportLog:
        sentry::ReportLog(recordLevel, file, line).attach(logging::LogMessage(lineLevel, file, lineNo)) << text;
        return;
    case Kind::Report:
        // No log message takes the text, so it is sanitized here.
        sentry::ReportLog(recordLevel, file, line).self() << logging::sanitized(text);
        return;
    }
}

} // namespace orvane::net::netlog
