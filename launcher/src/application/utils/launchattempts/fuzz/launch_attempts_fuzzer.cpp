// Fuzzes the launch attempts file reader with arbitrary file contents on a real folder.
// Asserts: nothing throws; a file that reads with errors is refused and left byte for byte as it
// was; a granted check leaves a file that reads back cleanly with format version 1 and the
// version as its last entry.
#include "application/utils/launchattempts/LaunchAttemptChecker.h"

#include "filesystem/file_utils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// The folder's name lives in a plain array: the clean-up at exit runs after static strings are gone.
char folderName[] = "/tmp/launch_attempts_fuzzXXXXXX";

const std::string& folder() {
    static const std::string path = [] {
        if (::mkdtemp(folderName) == nullptr) std::abort();
        std::atexit([] {
            ::unlink((std::string(folderName) + "/launch_attempts.json").c_str());
            ::rmdir(folderName);
        });
        return std::string(folderName);
    }();
    return path;
}

std::string contents(const orvane::filesystem::path& file) {
    std::string text;
    std::error_code ec;
    if (!orvane::filesystem::read_file(file, text, ec)) std::abort();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orvane::filesystem::path dir(folder());
    const orvane::filesystem::path file = dir / "launch_attempts.json";
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::error_code ec;
    if (!orvane::filesystem::write_file(input, file, ec)) std::abort();

    try {
        LaunchAttemptsFile record;
        LaunchAttemptsErrors parseErrors, mappingErrors;
        const bool read = readLaunchAttemptsFile(dir, record, parseErrors, mappingErrors);
        const bool clean = read && parseErrors.empty() && mappingErrors.empty();

        bool mayLaunch = false;
        checkLaunchAttempts(dir, "2.1.3", mayLaunch);
        if (!clean && (mayLaunch || contents(file) != input)) std::abort();
        if (mayLaunch) {
            LaunchAttemptsFile after;
            LaunchAttemptsErrors again, againMapping;
            if (!readLaunchAttemptsFile(dir, after, again, againMapping) || !again.empty() || !againMapping.empty())
                std::abort();
            if (after.version != 1 || after.attempts.empty() || after.attempts.back() != "2.1.3") std::abort();
        }
    } catch (...) {
        std::abort();
    }
    return 0;
}
