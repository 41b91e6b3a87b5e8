#pragma once
// The credential store of the platform the program is built for.
#include "SecureTokenStorageBackend.h"

#include <memory>
#include <string_view>

namespace io {

[[nodiscard]] std::unique_ptr<SecureTokenStorageBackend> makePlatformBackend(std::string_view name);

}  // namespace io
