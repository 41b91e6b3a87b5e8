#pragma once
// readConfigurationFile: reads a JSON configuration file (jsoncpp's default reader settings)
// through the process-wide filesystem.
//
// Result: 1 parsed (root holds the document), 2 the file is missing, 0 failed (root as the parser
// left it). Failures are reported as breadcrumb log records of category "update": a file that
// cannot be sized or opened (or is not a regular file) only when `quiet` is false; read, close
// and parse failures always. A missing file, or a failure of the existence check itself, logs
// nothing. Never throws.
// In the update layer (tundrel_app_utils) though it lies in application/: the update check reads with it.

#include "filesystem/path.h"

#include <json/value.h>

enum ConfigurationFileResult : int {
    ConfigurationFileFailed = 0,
    ConfigurationFileParsed = 1,
    ConfigurationFileMissing = 2,
};

int readConfigurationFile(const orvane::filesystem::path& file, bool quiet, Json::Value& root);
