#pragma once
// sentry::BreadcrumbLog: one log statement that writes a log line and leaves a crash-report
// breadcrumb with the line's text. Used by most code for its logging:
//
//     SENTRY_LOG(Warning, Network) << "Retrying " << url;       // Level and LogLevel paired
//
// or spelled out:
//
//     sentry::BreadcrumbLog(sentry::Level::Error, __FILE__, __LINE__, sentry::Category::Update, "default")
//         .attach(logging::LogMessage(logging::LogLevel::Error, __FILE__, __LINE__))
//         << "Failed: " << path;
//
// At the end of the statement, with a client installed, the text (the attached log line, or the
// record's own header and raw text when nothing is attached) becomes a breadcrumb of the given
// level, category and type; then the log line is written. Without a client only the log line is
// written. A Debug record that is not attached does nothing. One thread per record.

#include "utils/sentry/LogRecord.h"
#include "utils/sentry/Records.h"

namespace sentry {

class BreadcrumbLog {
public:
    BreadcrumbLog(Level level, std::string_view file, int line, Category category, std::string type);
    ~BreadcrumbLog();

    // Takes over a log message made for the same statement.
    BreadcrumbLog& attach(logging::LogMessage&& message);
    BreadcrumbLog& self() { return *this; }

    detail::LogRecord record;
    details::SentryBreadCrumb crumb;
};

}  // namespace sentry

// A breadcrumb statement of sentry::Level::level with an attached log message of the same-named
// logging::LogLevel, category sentry::Category::category and type "default".
#define SENTRY_LOG(level, category) SENTRY_LOG_AT(level, level, category)

// The same with a breadcrumb of sentry::Level::crumbLevel beside a log line of
// logging::LogLevel::lineLevel, for records whose crash-report weight differs from their line's:
//
//     SENTRY_LOG_AT(Info, Warning, Network) << "Handler refused the data";
#define SENTRY_LOG_AT(crumbLevel, lineLevel, category)                                                                 \
    ::sentry::BreadcrumbLog(::sentry::Level::crumbLevel, TUNDREL_LOG_FILE, __LINE__, ::sentry::Category::category,     \
                            "default")                                                                                 \
        .attach(::logging::LogMessage(::logging::LogLevel::lineLevel, TUNDREL_LOG_FILE, __LINE__))
