#pragma once
// Routes a backend's log callbacks 1 to 4 to the program's log: 1 an Info line, 2 a Warning and
// 3 an Error line with a "cardellservices" breadcrumb, 4 an Error crash-report event.
#include "SecureTokenStorageBackend.h"

namespace io {

void logToFrontEnd(SecureTokenStorageBackend& backend);

}  // namespace io
