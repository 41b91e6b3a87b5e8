#include "updating/shared/CompressionType.h"

#include "utils/support/StringUtils.h"

#include <utility>

namespace updating {

bool parseCompressionType(std::string_view name, CompressionType& out) {
    static constexpr std::pair<std::string_view, CompressionType> kNames[] = {
        {"Raw", CompressionType::Raw},
        {"Lzma", CompressionType::Lzma},
        {"Unknown", CompressionType::Unknown},
    };
    for (const auto& [text, type] : kNames) {
        if (util::iequals(name, text)) {
            out = type;
            return true;
        }
    }
    return false;
}

}  // namespace updating
