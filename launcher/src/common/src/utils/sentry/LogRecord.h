#pragma once
// The part that sentry::BreadcrumbLog and sentry::ReportLog share: a record's own header and text,
// and the log message attached to the same statement.
//
// A Debug record is silent: no header, its text stream failed. Any other level writes
// "[" level ": " file-name "(" line ")] " into the text. attach() takes over a log message:
// the text is emptied and made good again, and from then on streamed values go into the log
// message (through its sanitizing operators) instead of the text. A path adds nothing when empty;
// otherwise its shortened, scrubbed text is streamed like a string.

#include "filesystem/path.h"
#include "utils/logging/LogMessage.h"
#include "utils/sentry/Level.h"

#include <concepts>
#include <optional>
#include <type_traits>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace sentry::detail {

class LogRecord {
public:
    LogRecord(Level level, std::string_view file, int line);
    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;

    void attachMessage(logging::LogMessage&& message);

    template <class T>
    void put(const T& value) {
        if (hasLog)
            *log << value;
        else
            text << value;
    }
    void putPath(const orvane::filesystem::path& p);
    void putManipulator(std::ostream& (*manipulator)(std::ostream&));

    // At the end of the statement: the text to hand to the client (the record's text followed by
    // the attached log message's whole line, as written), or nothing when the stream failed or the text is empty.
    std::optional<std::string> finalText();

    bool hasLog = false;
    std::optional<logging::LogMessage> log;  // silent until a message is attached
    std::ostringstream text;
};

}  // namespace sentry::detail

namespace sentry {

// Stream insertion shared by the statement records (BreadcrumbLog, ReportLog): each returns the record.
template <class R>
concept StatementRecord = requires(R& r) {
    { r.record } -> std::same_as<detail::LogRecord&>;
};

template <StatementRecord R>
R& operator<<(R& r, const orvane::filesystem::path& p) {
    r.record.putPath(p);
    return r;
}

template <StatementRecord R>
R& operator<<(R& r, std::ostream& (*manipulator)(std::ostream&)) {
    r.record.putManipulator(manipulator);
    return r;
}

template <StatementRecord R, class T>
requires(!std::is_same_v<T, orvane::filesystem::path>) R& operator<<(R& r, const T& value) {
    r.record.put(value);
    return r;
}

}  // namespace sentry
