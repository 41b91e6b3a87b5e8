#pragma once
// Shared between the log system and the records; not for other users.
#include <memory>

#include "utils/logging/LogSystem.h"

namespace logging {

// The process-wide handle's log system.
std::shared_ptr<LogSystem> currentLogSystem();

}  // namespace logging
