/*
 * Fills in the breadcrumb's level, time, category and type up front, lets the record gather the
 * text, and joins the two in the destructor, at the end of the statement.
 */
#include "utils/sentry/BreadcrumbLog.h"

#include "utils/sentry/Client.h"

#include <chrono>

namespace sentry {

BreadcrumbLog::BreadcrumbLog(Level level, std::string_view file, int line, Category category, std::string type)
    : record(level, file, line) {
    // Leaves the crumb's fields at their defaults. The destructor checks the text and not the
    // level, so a Debug record with an attached message still delivers its crumb.
    if (level == Level::Debug) return;
    using namespace std::chrono;
    crumb.level = levelJsonName(level);
    crumb.timestamp = static_cast<long>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
    crumb.message.clear();
    crumb.category = categoryName(category);
    crumb.type = std::move(type);
}

BreadcrumbLog::~BreadcrumbLog() {
    try {
        Client* client = currentClient();
        if (client == nullptr) return;  // the log message is flushed all the same
        if (std::optional<std::string> text = record.finalText()) {
            crumb.message = std::move(*text);
            client->addBreadcrumb(std::move(crumb));
        }
    } catch (...) {
        // A log statement never ends the program.
    }
}

BreadcrumbLog& BreadcrumbLog::attach(logging::LogMessage&& message) {
    record.attachMessage(std::move(message));
    return *this;
}

}  // namespace sentry
