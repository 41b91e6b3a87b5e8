/*
 * Each override formats its call and appends it under a mutex, so the code under test may call
 * from another thread while the test reads; calls() hands out a copy.
 */
#pragma once
// A Window that records every call as one line of text ("setProgress 40", "showWindow", ...),
// for tests of the code that drives the progress window.
#include "application/utils/window/Window.h"

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

class RecordingWindow : public Window {
public:
    void setProgress(double percent) override { add("setProgress", percent); }
    void setProgressText(const std::string& text) override { add("setProgressText", text); }
    void setStatusText(const std::string& text) override { add("setStatusText", text); }
    void showWindow() override { add("showWindow"); }
    void setIndeterminate(bool on) override { add("setIndeterminate", on); }
    void closeWindow() override { add("closeWindow"); }
    bool cancel() override {
        // Recorded first, so whatever the callback calls comes after "cancel"; the lock is free
        // again by then, and the callback may use the window.
        add("cancel");
        if (cancelCallback) cancelCallback();
        return true;
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    template <typename... Value>
    void add(const char* name, const Value&... value) {
        // Default stream formatting applies: 40.0 becomes "40", and true becomes "1".
        std::ostringstream line;
        line << name;
        ((line << ' ' << value), ...);
        std::lock_guard lock(mutex_);
        calls_.push_back(line.str());
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};
