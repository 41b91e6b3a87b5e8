#pragma once
// JSON records of the crash-report protocol (store protocol, version 7), reflected for the JSON
// binding. jsoncpp writes members ordered by key; null members (an empty optional or map) are
// left out, so "extra" is never sent and "breadcrumbs" only once a breadcrumb exists.

#include "utils/reflection/Reflection.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sentry::details {

struct SentryBreadCrumb {
    std::string level = REFLECT(level, "level", "info");  // JSON level name
    long timestamp = REFLECT(timestamp, "timestamp");     // whole seconds since the epoch
    std::string message = REFLECT(message, "message");
    std::string category = REFLECT(category, "category", "default");
    std::string type = REFLECT(type, "type");
};

struct SentryMessage {
    std::string release = REFLECT(release, "release");
    std::string platform = REFLECT(platform, "platform");
    std::string event_id = REFLECT(event_id, "event_id");
    std::string culprit = REFLECT(culprit, "culprit");
    std::string level = REFLECT(level, "level");
    long timestamp = REFLECT(timestamp, "timestamp");
    std::optional<std::string> message = REFLECT(message, "message");
    std::vector<std::vector<std::string>> tags = REFLECT(tags, "tags");  // each tag: key, value
    std::map<std::string, std::vector<SentryBreadCrumb>> breadcrumbs = REFLECT(breadcrumbs, "breadcrumbs");
    std::map<std::string, std::string> extra = REFLECT(extra, "extra");
};

struct PostResponseBody {
    std::string id = REFLECT(id, "id");
};

}  // namespace sentry::details
