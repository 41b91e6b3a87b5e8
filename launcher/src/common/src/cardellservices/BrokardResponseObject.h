#pragma once
// The reflected records of the build-information answer:
//
//     {"result": {"buildName": ..., "downloadUrl": ..., "sas": ...}, "continuationToken": ...}
//
// No key is required; an absent one leaves its field at the default (empty).
#include "utils/reflection/Reflection.h"

#include <optional>
#include <string>

namespace io::cardellservices {

struct BrokardResponseResult {
    std::string buildName = REFLECT(buildName, "buildName");
    std::optional<std::string> downloadUrl = REFLECT(downloadUrl, "downloadUrl");
    std::optional<std::string> sas = REFLECT(sas, "sas");
};

struct BrokardResponseObject {
    BrokardResponseResult result = REFLECT(result, "result");
    // Kept as read; nothing uses it.
    std::optional<std::string> continuationToken = REFLECT(continuationToken, "continuationToken");
};

}  // namespace io::cardellservices
