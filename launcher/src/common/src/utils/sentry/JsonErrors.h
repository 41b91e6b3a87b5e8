#pragma once
// sentry::reportJsonErrors: judges and reports the errors of one JSON mapping.
//
// "Unknown key" errors are logged as Warning lines with a "parsing" breadcrumb and do not count.
// Every other error counts: the first maxReported of them are logged as Error lines with a
// breadcrumb, the rest as Error lines only. When any error counted, one event "Failed json
// parsing" is sent and the result is false; otherwise true. The context is left unchanged.
// Each line reads: typeName ": " path ": " message.

#include "utils/reflection/json/ErrorContext.h"

#include <string>

namespace sentry {

bool reportJsonErrors(reflection::json::ErrorContext& context, const std::string& typeName, int maxReported);

}  // namespace sentry
