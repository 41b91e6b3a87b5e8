// Arbitrary bytes as an update journal: the reader never crashes, and what it accepts names a
// work folder of ours, an absolute target and steps inside it, and reads back unchanged from
// the text it writes.
#include "application/tasks/UpdateJournal.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto journal = parseJournal(text);
    if (!journal) return 0;
    check(isWorkFolderName(journal->work));
    check(!journal->target.root.empty());
    for (const UpdateJournal::Step& step : journal->steps) {
        check(step.to.root.empty());
        for (const std::string& component : step.to.components)
            check(component != "..");
    }
    check(journalText(*journal) == text);
    return 0;
}
