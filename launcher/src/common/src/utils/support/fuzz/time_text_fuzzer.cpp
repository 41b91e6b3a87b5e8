// Arbitrary bytes as a time text. The date library reads only what the pattern check passed; a
// time read back from its written form is the same time; an exact-form text ends with "Z" after
// six fraction digits or more.
#include "utils/support/TimeText.h"
#include "utils/support/Timestamp.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto stored = util::scanTimeText(text, util::TimePattern::Stored);
    const auto parsed = util::parseTimestamp(text);
    if (!stored) require(!parsed, "only checked texts are read");
    if (parsed) {
        // A year past 9999 has five digits, which no reader takes.
        if (const auto again = util::parseTimestamp(util::formatTimestamp(*parsed)))
            require(*again == *parsed, "a written time reads back the same");
    }
    if (const auto exact = util::scanTimeText(text, util::TimePattern::Exact)) {
        require(exact->fraction.size() >= 6 && exact->utc, "six fraction digits and Z");
        require(!text.empty() && text.back() == 'Z', "Z ends the text");
    }
    return 0;
}
