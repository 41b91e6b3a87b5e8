#pragma once
// Collects the request queue's log records (through netlog's observer) while it lives.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/NetLog.h"

namespace nettest {

class NetLogCapture {
public:
    struct Record {
        orvane::net::netlog::Kind kind;
        orvane::net::netlog::Level level;
        std::string text;
    };

    NetLogCapture()
    {
        orvane::net::netlog::setObserver(
            [this](orvane::net::netlog::Kind kind, orvane::net::netlog::Level level, const std::string& text) {
                std::lock_guard lock(mutex_);
                records_.push_back({kind, level, text});
            });
    }
    ~NetLogCapture() { orvane::net::netlog::setObserver({}); }
    NetLogCapture(const NetLogCapture&) = delete;
    NetLogCapture& operator=(const NetLogCapture&) = delete;

    // The texts so far, in order.
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        for (const auto& record : records_)
            texts.push_back(record.text);
        return texts;
    }
    // The first record with exactly this text; false when there is none.
    bool find(const std::string& text, Record& found)
    {
        std::lock_guard lock(mutex_);
        for (const auto& record : records_) {
            if (record.text == text) {
                found = record;
                return true;
            }
        }
        return false;
    }
    size_t count(const std::string& text)
    {
        const auto all = lines();
        return static_cast<size_t>(std::count(all.begin(), all.end(), text));
    }
    bool contains(const std::string& part)
    {
        for (const auto& line : lines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Waits up to five seconds for a record with exactly this text.
    bool waitFor(const std::string& text)
    {
        for (int i = 0; i < 500; ++i) {
            if (count(text) > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<Record> records_;
};

} // namespace nettest
