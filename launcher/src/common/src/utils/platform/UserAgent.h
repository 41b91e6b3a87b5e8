#pragma once
// The HTTP user agent of the program's request queues.
#include <string>

namespace util {

// name + "/" + version + "(" + OS name + "; " + OS release + "; " + architecture + ")", e.g.
// "TundrelLauncherBootstrap/2.1.3(Linux; 6.1.0-18-amd64; x86_64)". No blank before "(".
std::string buildUserAgent(const std::string& name, const std::string& version);

}  // namespace util
