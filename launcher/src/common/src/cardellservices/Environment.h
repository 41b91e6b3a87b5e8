#pragma once
// io::cardellservices::Environment: where the services are addressed. Its name is also the key of
// the environment inside the discovery answer.
#include "utils/reflection/Reflection.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace io::cardellservices {

REFLECTED_ENUM_AS(Environment, std::uint32_t, Invalid = 0, Prod = 1, Stage = 2);

// "prod" for Prod, "stage" for Stage, "invalid" for every other value.
[[nodiscard]] std::string environmentName(Environment environment);
// Stage for "STAGE" or "STAGING" in any letter case; Prod for exactly "prod" (case-sensitive);
// Invalid otherwise.
[[nodiscard]] Environment environmentFromString(std::string_view text);
// "STAGE" or "STAGING", ignoring case.
[[nodiscard]] bool isStageEnvironmentName(std::string_view text);
// Prod and Stage only.
[[nodiscard]] bool isValidEnvironment(Environment environment);

}  // namespace io::cardellservices
