/*
 * Maps a service to its discovery name by using the enum value as the position in a table, so the
 * table must keep the enum's order.
 */
#include "cardellservices/Service.h"

#include <array>

namespace io::cardellservices {

std::string_view serviceName(Service service) {
    static constexpr std::array<std::string_view, 6> kNames{"voting",      "auth",           "dorrim_thessen",
                                                            "dorrim_kesh", "dorrimpayments", "entitlements"};
    const auto index = static_cast<std::int32_t>(service);
    // Rejects values cast from outside the enum: 5 gives "entitlements", while -1 and 6 give an
    // empty view.
    if (index < 0 || index >= static_cast<std::int32_t>(kNames.size())) return {};
    return kNames[static_cast<std::size_t>(index)];
}

}  // namespace io::cardellservices
