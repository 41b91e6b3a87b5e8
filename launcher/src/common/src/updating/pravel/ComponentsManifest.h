#pragma once
// The components releases manifest of an update channel: component name -> Release.
#include "updating/shared/ReleaseModel.h"

#include <optional>
#include <string>

namespace updating::pravel {

// The releases of the manifest text (possibly none), or nothing when the text is not JSON, any
// value does not fit the model or a release's "manifest" "sha1" is not 40 hexadecimal digits: a
// single problem rejects the whole manifest. Each problem is reported as an Error with a
// crash-report event: "Error parsing pravel manifest: " + location + ": " + message. The SHA-1
// texts of the releases given are in lower case.
[[nodiscard]] std::optional<remote::Releases> parseComponentsFromRawManifest(const std::string& text);

}  // namespace updating::pravel
