#pragma once
// Shared set-up of the loader tests: a record file for the test core components, the components'
// environment variables unset (and put back afterwards), and a capture of the log lines.
#include "core_record.h"
#include "log_capture.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("TUNDREL_CORE_RECORD", recordFile.c_str(), 1); }

    std::vector<coretest::Event> events() const { return coretest::readRecord(recordFile); }
    std::vector<std::string> names() const { return coretest::eventNames(events()); }

    // The whole log lines written since the last call that contain `text`.
    std::vector<std::string> newLinesWith(const std::string& text) {
        std::vector<std::string> found;
        for (const std::string& line : log.take()) {
            if (line.find(text) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    testsupport::ScopedEnv env{"TUNDREL_CORE_RECORD", "TUNDREL_CORE_MODE", "TUNDREL_CORE_EXIT_CODE",
                               "TUNDREL_CORE_WAIT_SECONDS"};
    testsupport::TempDir dir;
    const std::string recordFile = dir / "record.txt";
    testsupport::LogCapture log;
};
