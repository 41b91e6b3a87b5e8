#include "net/NetLog.h"

#include <mutex>

#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

namespace orvane::net::netlog {

namespace {

std::mutex observerMutex;
Observer observer;

logging::LogLevel logLevel(Level level)
{
    switch (level) {
    case Level::Debug:
        return logging::LogLevel::Debug;
    case Level::Info:
        return logging::LogLevel::Info;
    case Level::Warning:
        return logging::LogLevel::Warning;
    case Level::Error:
        break;
    }
    return logging::LogLevel::Error;
}

sentry::Level reportLevel(Level level)
{
    switch (level) {
    case Level::Debug:
        return sentry::Level::Debug;
    case Level::Info:
        return sentry::Level::Info;
    case Level::Warning:
        return sentry::Level::Warning;
    case Level::Error:
        break;
    }
    return sentry::Level::Error;
}

} // namespace

void setObserver(Observer newObserver)
{
    std::lock_guard lock(observerMutex);
    observer = std::move(newObserver);
}

void write(Kind kind, Level level, const std::string& text, const char* file, int line)
{
    {
        std::lock_guard lock(observerMutex);
        if (observer)
            observer(kind, level, text);
    }
    const logging::LogLevel lineLevel = logLevel(level);
    const unsigned lineNo = static_cast<unsigned>(line);
    switch (kind) {
    case Kind::Line:
        logging::LogMessage(lineLevel, file, lineNo).self() << text;
        return;
    case Kind::Breadcrumb:
        sentry::BreadcrumbLog(reportLevel(level), file, line, sentry::Category::Network, "default")
                .attach(logging::LogMessage(lineLevel, file, lineNo))
            << text;
        return;
    case Kind::ReportLog:
        sentry::ReportLog(reportLevel(level), file, line).attach(logging::LogMessage(lineLevel, file, lineNo)) << text;
        return;
    case Kind::Report:
        // No log message takes the text, so it is sanitized here.
        sentry::ReportLog(reportLevel(level), file, line).self() << logging::sanitized(text);
        return;
    }
}

} // namespace orvane::net::netlog
