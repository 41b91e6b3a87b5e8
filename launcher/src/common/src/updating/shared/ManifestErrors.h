#pragma once
// Reports the problems of one manifest read: one Error record per problem, each also sent at
// once as a crash-report event, in the context's order (location, then message):
//     prefix + location + ": " + message
#include "utils/reflection/json/ErrorContext.h"

#include <string_view>

namespace updating {

void reportManifestErrors(const reflection::json::ErrorContext& context, std::string_view prefix);

}  // namespace updating
