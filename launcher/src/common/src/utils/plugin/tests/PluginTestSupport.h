#pragma once
// Shared set-up of the loader tests: a record file for the test core components and a capture of
// the log lines written meanwhile.
#include "core_record.h"
#include "temp_dir.h"
#include "utils/logging/LogMessage.h"
#include "utils/logging/LogSystem.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        recordFile = dir / "record.txt";
        ::setenv("TUNDREL_CORE_RECORD", recordFile.c_str(), 1);
        ::unsetenv("TUNDREL_CORE_MODE");
        ::unsetenv("TUNDREL_CORE_EXIT_CODE");
        auto lines = logLines;
        logging::setSink([lines](std::string_view line) { lines->emplace_back(line); });
        lines->clear();
    }
    void TearDown() override {
        logging::setSink([](std::string_view) {});
        ::unsetenv("TUNDREL_CORE_RECORD");
    }

    std::vector<coretest::Event> events() const { return coretest::readRecord(recordFile); }
    std::vector<std::string> names() const { return coretest::eventNames(events()); }

    // The captured log lines that contain `text`.
    std::vector<std::string> linesWith(const std::string& text) const {
        std::vector<std::string> found;
        for (const std::string& line : *logLines) {
            if (line.find(text) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    testsupport::TempDir dir;
    std::string recordFile;
    std::shared_ptr<std::vector<std::string>> logLines = std::make_shared<std::vector<std::string>>();
};
