#pragma once
// The crash-report events and Error lines a manifest reader leaves, for the reader tests.
#include "log_capture.h"

#include <string>
#include <vector>

namespace updatingtest {

// The texts of the crash-report events, in order; each must also have been logged as an Error line.
inline std::vector<std::string> reportedEvents(const testsupport::LogCapture& log) {
    std::vector<std::string> events;
    for (const auto& record : log.records()) {
        if (record.kind != testsupport::LogCapture::Kind::Event) continue;
        events.push_back(record.text);
    }
    for (const std::string& text : events)
        if (log.count(text, testsupport::LogCapture::Kind::Line) == 0) events.push_back("<no Error line for: " + text + ">");
    return events;
}

}  // namespace updatingtest
