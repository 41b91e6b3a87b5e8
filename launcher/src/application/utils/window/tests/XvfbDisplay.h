#pragma once
// XvfbDisplay: a private X server (Xvfb) for GUI tests. It picks a free display itself
// (-displayfd), accepts only clients with its random cookie, and sets DISPLAY and XAUTHORITY
// for the process while it lives.
//
//     XvfbDisplay display;
//     if (!display.running()) GTEST_SKIP() << display.problem();
#include "temp_dir.h"

#include <string>

#include <sys/types.h>

class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool running() const { return pid_ > 0 && !name_.empty(); }
    // Why the server is not running.
    const std::string& problem() const { return problem_; }
    // ":N"
    const std::string& name() const { return name_; }
    // Only Xvfb's absence may skip a test; any other failure is a failure.
    bool missing() const { return missing_; }

private:
    testsupport::TempDir dir_;
    pid_t pid_ = -1;
    std::string name_;
    std::string problem_;
    bool missing_ = false;
};
