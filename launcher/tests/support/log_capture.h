#pragma once
// LogCapture: collects the lines of the process-wide log system while it lives (it attaches a
// sink; the destructor attaches one that drops lines). Link the test with tundrel_logging.
#include "utils/logging/LogSystem.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

class LogCapture {
public:
    LogCapture() {
        auto state = state_;
        logging::setSink([state](std::string_view line) {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->lines.emplace_back(line);
        });
        take();  // lines kept from before are not this test's
    }
    ~LogCapture() { logging::setSink([](std::string_view) {}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines written since the last take().
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return std::exchange(state_->lines, {});
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
