#include "net/NetLog.h"

#include <mutex>

#include "utils/logging/LogMessage.h"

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
    // Crash-report breadcrumbs and events go through the crash reporter once it is linked in;
    // until then every record that carries a log line writes it here.
    if (kind == Kind::Report)
        return;
    logging::LogMessage(logLevel(level), file, static_cast<unsigned>(line)).self() << text;
}

} // namespace orvane::net::netlog
