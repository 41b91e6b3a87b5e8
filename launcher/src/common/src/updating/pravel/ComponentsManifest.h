#pragma once
// The components releases manifest of an update channel: component name -> Release.
#include "updating/shared/ReleaseModel.h"

#include <optional>
#include <string>

namespace updating::pravel {

// The releases of the manifest text (possibly none), or nothing when the text is not JSON or any
// value does not fit the model: a single problem rejects the whole manifest. Each problem is
// reported as an Error with a crash-report event: "Error parsing pravel manifest: " + location +
// ": " + message.
[[nodiscard]] std::optional<remote::Releases> parseComponentsFromRawManifest(const std::string& text);

}  // namespace updating::pravel
