#pragma once
// The start-up environment report: the bootstrapper version, the operating system, the data
// directory and the seven Settings directories, then which proxy settings are in use. Every line
// is an Info breadcrumb of category config with its log line.
#include "application/utils/settings/Settings.h"

#include <optional>
#include <string>
#include <vector>

// The proxy settings of the process. Nothing fills them on Linux; only whether each is set is
// ever logged, never its value.
struct ProxyConfiguration {
    std::string autoConfigUrl;
    std::string proxyServer;
    std::string bypassList;
};

extern ProxyConfiguration proxyConfiguration;

// Sets the process locale from the environment, builds Settings from args into `settings` (in
// place: Settings is not copied) and writes the report.
void makeSettings(std::optional<Settings>& settings, const std::vector<std::string>& args);
void logEnvironmentInfo(const Settings& settings);
void logProxyConfiguration();
