#pragma once
// AbsoluteProgressInfo: maps the progress of one stage onto the whole run's percent scale.
//
//     percent = offset                                  when total is 0, or current/total is
//                                                       not above 0 (or NaN)
//     percent = offset + scale * current / total        otherwise
//
// The stages of a run weigh 5 (release packages), 80 (downloads) and 15 (file operations).
#include <cstdint>
#include <functional>

struct AbsoluteProgressInfo {
    std::int64_t current = 0;            // units done in this stage (bytes or operations)
    std::int64_t total = 0;              // units expected in this stage
    double offset = 0.0;                 // percent reached when the stage begins
    double scale = 0.0;                  // percent the whole stage is worth
    std::function<void(double)> report;  // copy of UpdateCallbacks::progress

    double percent() const;
    // Hands percent() to report when it is set.
    void publish() const;
};
