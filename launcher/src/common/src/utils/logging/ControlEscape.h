#pragma once
// logging::escapeControls: control bytes of outside text written as visible escapes, so that the
// text cannot split or forge a line. Every other byte, UTF-8 included, stays as it is.
#include <string>
#include <string_view>

namespace logging {

enum class ControlEscaping {
    // A log record's body: every C0 control but tab; LF and CR as "\n" and "\r", the others "\xNN".
    Record,
    // Every C0 control and DEL as "\xNN".
    AllAsHex,
};

// True when `text` holds a byte that `how` escapes.
[[nodiscard]] bool hasControlToEscape(std::string_view text, ControlEscaping how);

// `text` with every byte that `how` escapes written as its escape (hex in lower case).
[[nodiscard]] std::string escapeControls(std::string_view text, ControlEscaping how);

}  // namespace logging
