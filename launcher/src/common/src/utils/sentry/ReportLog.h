#pragma once
// sentry::ReportLog: one log statement that also sends a crash-report event at once.
//
//     SENTRY_REPORT(Error) << "Download failed: " << url;
//
// Construction, attachment and streaming work as for sentry::BreadcrumbLog, without a breadcrumb;
// a Debug record keeps the level Error. At the end, with a client installed, the text (the
// attached log line, or the record's header and raw text) goes to Client::sendEvent; then the log
// line is written. Without a client only the log line is written.

#include "utils/sentry/LogRecord.h"

namespace sentry {

class ReportLog {
public:
    ReportLog(Level level, std::string_view file, int line);
    ~ReportLog();

    ReportLog& attach(logging::LogMessage&& message);
    ReportLog& self() { return *this; }

    detail::LogRecord record;
    Level level = Level::Error;
};

}  // namespace sentry

#define SENTRY_REPORT(level)                                                                                           \
    ::sentry::ReportLog(::sentry::Level::level, TUNDREL_LOG_FILE, __LINE__)                                            \
        .attach(::logging::LogMessage(::logging::LogLevel::level, TUNDREL_LOG_FILE, __LINE__))
