// Control bytes of outside text as escapes: a log record's body keeps tab and names the line
// ends; the strict form writes every C0 control and DEL in hex.
#include <gtest/gtest.h>

#include <string>

#include "utils/logging/ControlEscape.h"

namespace {

using logging::ControlEscaping;

struct Case {
    std::string text;
    ControlEscaping how;
    const char* escaped;
};

const Case kCases[] = {
    {"", ControlEscaping::Record, ""},
    {"plain \xc3\xa9 back\\slash", ControlEscaping::Record, "plain \xc3\xa9 back\\slash"},
    {"a\r\nb", ControlEscaping::Record, "a\\r\\nb"},
    {std::string("nul\0bell\a esc\x1b", 14), ControlEscaping::Record, "nul\\x00bell\\x07 esc\\x1b"},
    {"tab\tkept \x7f", ControlEscaping::Record, "tab\tkept \x7f"},
    {"", ControlEscaping::AllAsHex, ""},
    {"plain \xc3\xa9 back\\slash", ControlEscaping::AllAsHex, "plain \xc3\xa9 back\\slash"},
    {"a\r\nb", ControlEscaping::AllAsHex, "a\\x0d\\x0ab"},
    {std::string("nul\0\x1f", 5), ControlEscaping::AllAsHex, "nul\\x00\\x1f"},
    {"tab\t del\x7f", ControlEscaping::AllAsHex, "tab\\x09 del\\x7f"},
};

TEST(ControlEscape, EachFormEscapesItsOwnBytes) {
    for (const Case& c : kCases) {
        EXPECT_EQ(logging::escapeControls(c.text, c.how), c.escaped) << c.escaped;
        EXPECT_EQ(logging::hasControlToEscape(c.text, c.how), c.text != c.escaped) << c.escaped;
    }
}

}  // namespace
