// The settings file reader over arbitrary file contents: it never throws, agrees with a strict
// parse of the same bytes, and accepts only an object or an array at the top level.
#include "application/utils/settings/LauncherSettingsFile.h"

#include "fuzz_run_folder.h"
#include "utils/support/TempDirectory.h"

#include <json/reader.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

const std::string& folder() {
    return fuzzsupport::runFolder(util::tempDirectoryFromEnvironment(), "settings-fuzz");
}

bool strictParse(const std::string& text) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::istringstream stream(text);
    Json::Value root;
    std::string errors;
    try {
        return Json::parseFromStream(builder, stream, &root, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string file = folder() + "/launcher_settings.json";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) std::abort();

    Json::Value root;
    const bool read = readLauncherSettingsFile(folder(), root);
    if (read != strictParse(text)) std::abort();
    if (read && !root.isObject() && !root.isArray()) std::abort();
    return 0;
}
