#pragma once
// io::cardellservices::Service: the maker's web services, each with the discovery name under which
// the discovery answer lists it.
#include "utils/reflection/Reflection.h"

#include <cstdint>
#include <string_view>

namespace io::cardellservices {

REFLECTED_ENUM_AS(Service, std::int32_t, Voting = 0, Auth = 1, DorrimThessen = 2, DorrimKesh = 3, DorrimPayments = 4,
                  Entitlements = 5);

// "voting", "auth", "dorrim_thessen", "dorrim_kesh", "dorrimpayments", "entitlements"; empty for
// any other value.
[[nodiscard]] std::string_view serviceName(Service service);

}  // namespace io::cardellservices
