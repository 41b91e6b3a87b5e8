#pragma once
// The record of an update run's apply stage, kept as "journal" in the staging folder, so that a
// run stopped at any moment (a kill, a power cut) is finished or undone at the next start.
//
//   Preparing  the work folder inside the target is being filled; the target is otherwise as it was
//   Applying   the steps are being made, in order; how far each got is read from the work folder
//   Committed  every step is in place, the version files too; only the clean-up is left
//
// The file is private to the update run (its format may change with the program); it is
// replaced whole and flushed to the disk (atomic_save_file) at each change of state.
#include "filesystem/path.h"
#include "updating/installation/UpdateOperation.h"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

struct UpdateJournal {
    enum class State : int { Preparing = 0, Applying = 1, Committed = 2 };

    struct Step {
        updating::OperationType type = updating::OperationType::CopyFile;
        orvane::filesystem::path to;  // relative to the target folder
        bool executable = false;
    };

    State state = State::Preparing;
    orvane::filesystem::path target;
    std::string work;  // the work folder's name inside the target
    std::vector<Step> steps;
};

// staging / "journal".
[[nodiscard]] orvane::filesystem::path journalFile(const orvane::filesystem::path& staging);

[[nodiscard]] std::string journalText(const UpdateJournal& journal);
// None for any text journalText did not write (a work name that is not one of ours included).
[[nodiscard]] std::optional<UpdateJournal> parseJournal(std::string_view text);

// Replaces the journal file and waits until it is on the disk.
[[nodiscard]] bool saveJournal(const orvane::filesystem::path& staging, const UpdateJournal& journal,
                               std::error_code& ec);

// "<prefix><n>": the names of work folders, which a journal may name and nothing else.
inline constexpr const char* kWorkFolderPrefix = ".tundrel-update-";
[[nodiscard]] bool isWorkFolderName(std::string_view name);
