/*
 * Gathers one statement's text either in its own stream or in an attached log message, with hasLog
 * choosing the target, and gives out the result once through finalText.
 */
#include "utils/sentry/LogRecord.h"

#include "utils/logging/PathSanitizer.h"
#include "utils/sentry/Client.h"

namespace sentry::detail {

LogRecord::LogRecord(Level level, std::string_view file, int line) {
    log.emplace(logging::LogLevel::Debug, std::string_view(), 0u);
    if (level == Level::Debug) {
        // A failed stream ignores insertions, so values streamed later cost no text and finalText
        // returns nothing.
        text.setstate(std::ios::failbit);
        return;
    }
    const orvane::filesystem::path source{std::string(file)};
    // A path without components, such as a bare root, has no last one to take.
    const std::string& name = source.components.empty() ? source.root : source.components.back();
    text << '[' << levelName(level) << ": " << name << '(' << line << ")] ";
}

void LogRecord::attachMessage(logging::LogMessage&& message) {
    log.emplace(std::move(message));  // the given-up message is left silent
    hasLog = true;
    text.str(std::string());
    // Emptying the text does not reset the fail state; without this, an attached Debug record
    // would still yield nothing.
    text.clear();
}

void LogRecord::putPath(const orvane::filesystem::path& p) {
    if (p.empty()) return;
    put(sentry::scrub(util::PathSanitizer::getInstance().sanitize(p)));
}

void LogRecord::putManipulator(std::ostream& (*manipulator)(std::ostream&)) {
    if (hasLog)
        *log << manipulator;
    else
        text << manipulator;
}

std::optional<std::string> LogRecord::finalText() {
    if (hasLog) {
        // A record marked as data keeps its body out of crash reports: only its header goes along.
        if (log->isData)
            text << log->header;
        else
            text << log->line();
    }
    if (text.fail()) return std::nullopt;
    std::string result = text.str();
    if (result.empty()) return std::nullopt;
    return result;
}

}  // namespace sentry::detail
