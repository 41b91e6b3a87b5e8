/*
 * Gathers one log statement in a record and, when the statement ends, hands its final text to the
 * installed client.
 */
#include "utils/sentry/ReportLog.h"

#include "utils/sentry/Client.h"

namespace sentry {

ReportLog::ReportLog(Level recordLevel, std::string_view file, int line) : record(recordLevel, file, line) {
    if (recordLevel != Level::Debug) level = recordLevel;
}

// This body runs before the record member is destroyed, which puts the event ahead of the record's
// own ending.
ReportLog::~ReportLog() {
    try {
        Client* client = currentClient();
        if (client == nullptr) return;
        if (std::optional<std::string> text = record.finalText()) client->sendEvent(level, *text);
    } catch (...) {
        // A log statement never ends the program.
    }
}

ReportLog& ReportLog::attach(logging::LogMessage&& message) {
    record.attachMessage(std::move(message));
    return *this;
}

}  // namespace sentry
