#pragma once
// UpdateResult: the outcome of an update run, and how the bootstrapper classifies it.
//
// Success: 1, 2, 3. Fatal: 0, 4, 9, 10. Every other value (5, 6, 7, 8, ...) is a recoverable
// failure: the caller may go on with the installed version.
#include <cstdint>

enum class UpdateResult : std::int32_t {
    NotPerformed = 0,
    NotNeeded = 1,
    Success = 2,
    RestartRequired = 3,
    Aborted = 4,
    ManifestFailed = 5,
    PreparationFailed = 6,
    DownloadFailed = 7,
    ApplyFailed = 9,
    VersionFileFailed = 10,
};

// The code written in log lines and returned as an exit status.
constexpr int toNumber(UpdateResult result) {
    return static_cast<int>(result);
}

[[nodiscard]] bool isUpdateSuccess(const UpdateResult& result);
[[nodiscard]] bool isFatalUpdateFailure(const UpdateResult& result);
