/*
 * Makes relative folder values in an argument list absolute against a base folder and passes the
 * other arguments through unchanged. A value can stand after an equals sign or in the next
 * argument.
 */
#include "application/utils/settings/FolderArguments.h"

#include "application/utils/settings/Settings.h"

namespace fs = orvane::filesystem;

namespace {

bool isFolderOption(SettingsOption option) {
    switch (option) {
    case SettingsOption::WorkDir:
    case SettingsOption::TmpDir:
    case SettingsOption::StagingDir:
    case SettingsOption::LockDir:
    case SettingsOption::LauncherComponentDir:
        return true;
    case SettingsOption::None:
    case SettingsOption::SkipUpdate:
    case SettingsOption::Repair:
        break;
    }
    return false;
}

// An empty value stays empty: Settings then takes its default.
std::string absolute(const std::string& value, const fs::path& base) {
    const fs::path folder(value);
    // A path with a root is already absolute. Otherwise base /opt/app and value tmp give
    // /opt/app/tmp.
    if (value.empty() || !folder.root.empty()) return value;
    fs::path joined = base;
    joined /= folder;
    return joined.string();
}

}  // namespace

std::vector<std::string> absoluteFolderArguments(const std::vector<std::string>& args, const fs::path& base) {
    std::vector<std::string> result = args;
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (!isFolderOption(findSettingsOption(result[i]))) continue;
        const std::size_t equals = result[i].find('=');
        if (equals != std::string::npos) {
            // Only the first equals sign splits, so a value such as a=b stays whole.
            result[i] = result[i].substr(0, equals + 1) + absolute(result[i].substr(equals + 1), base);
        } else if (i + 1 < result.size() && findSettingsOption(result[i + 1]) == SettingsOption::None) {
            result[i + 1] = absolute(result[i + 1], base);
            ++i;
        }
    }
    return result;
}
