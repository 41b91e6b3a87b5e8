#pragma once
// readConfigurationFile: reads a JSON configuration file (jsoncpp's default reader settings)
// through the process-wide filesystem.
//
// Result: Read (root holds the document), Missing, Unreadable (the existence check, sizing, opening
// or reading failed, or the path is not a regular file) or NotJson (root as the parser left it).
// Failures are reported as breadcrumb log records of category "update": a file that
// cannot be sized or opened (or is not a regular file) only when `quiet` is false; read, close
// and parse failures always. A missing file, or a failure of the existence check itself, logs
// nothing. Never throws.

#include "filesystem/path.h"

#include <json/value.h>

enum class [[nodiscard]] ConfigurationFileRead {
    Read,
    Missing,
    Unreadable,
    NotJson,
};

[[nodiscard]] ConfigurationFileRead readConfigurationFile(const orvane::filesystem::path& file, bool quiet,
                                                          Json::Value& root);
