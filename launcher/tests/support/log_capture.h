#pragma once
// LogCapture: collects what the program logs while it lives: every line of the process-wide log
// system and, with crash reports on, every crash-report breadcrumb and event (through a
// recording client installed in place of the current one, put back at the end). Link the test
// with tundrel_test_logging.
//
//     testsupport::LogCapture log(testsupport::LogCapture::CrashReports::On);
//     ... code under test ...
//     ASSERT_TRUE(log.waitFor([](const auto& records) { return !records.empty(); }));
//     const auto* crumb = log.find("Retrying", testsupport::LogCapture::Kind::Breadcrumb);
//
// Records are kept in the order they arrive; waits use a condition variable, never a sleep.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sentry {
class Client;
}

namespace testsupport {

class LogCapture {
public:
    enum class Kind { Line, Breadcrumb, Event };
    enum class CrashReports { Off, On };

    struct Record {
        Kind kind = Kind::Line;
        // The level's header name ("Debug" .. "Fatal"): the line's own, or the crash-report level.
        std::string level;
        // The text after the "[...] " header of a line (or of the line a breadcrumb or event
        // carries); the whole text when it has no header.
        std::string text;
        // The whole line, breadcrumb message or event text.
        std::string whole;
        // A breadcrumb's category name ("network"); empty otherwise.
        std::string category;
    };

    explicit LogCapture(CrashReports reports = CrashReports::Off);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The whole lines written since the last take() (records of other kinds stay).
    std::vector<std::string> take();
    // Every record so far, in order.
    std::vector<Record> records() const;
    // The texts of the records of `kind`, in order.
    std::vector<std::string> texts(Kind kind = Kind::Line) const;
    // The first record of `kind` whose text contains `part`.
    std::optional<Record> find(std::string_view part, Kind kind = Kind::Line) const;
    // How many records of `kind` have exactly this text.
    std::size_t count(std::string_view text, Kind kind = Kind::Line) const;
    bool contains(std::string_view part, Kind kind = Kind::Line) const { return find(part, kind).has_value(); }

    // Waits until `ready` holds for the records (checked at once and after each new record);
    // false when `timeout` passed first.
    bool waitFor(const std::function<bool(const std::vector<Record>&)>& ready,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Waits for a record of `kind` whose text contains `part`.
    bool waitFor(std::string_view part, Kind kind = Kind::Line,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));

    struct State;

private:
    std::shared_ptr<State> state_;
    sentry::Client* previousClient_ = nullptr;
    std::unique_ptr<sentry::Client> client_;
};

}  // namespace testsupport
