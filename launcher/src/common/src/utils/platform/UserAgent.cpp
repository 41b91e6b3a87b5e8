/*
 * Joins the caller's name and version with the platform answers; if uname fails, the separators
 * remain around empty fields, as in "name/1(Linux; ; )".
 */
#include "utils/platform/UserAgent.h"

#include "utils/platform/Platform.h"

namespace util {

std::string buildUserAgent(const std::string& name, const std::string& version) {
    const std::string osName = platform::getOSName();
    const std::string osVersion = platform::getOSVersion();
    const std::string architecture = platform::getArchitecture();
    return name + "/" + version + "(" + osName + "; " + osVersion + "; " + architecture + ")";
}

}  // namespace util
