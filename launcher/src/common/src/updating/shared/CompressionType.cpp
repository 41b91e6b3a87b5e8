/*
 * Converts between compression types and their names through one table that serves both
 * directions, so a name given by toString reads back as the same type.
 */
#include "updating/shared/CompressionType.h"

#include "utils/support/StringUtils.h"

#include <utility>

namespace updating {
namespace {

// A new type needs a row here; without one its name is not recognised and toString gives
// "Unknown".
constexpr std::pair<const char*, CompressionType> kNames[] = {
    {"Raw", CompressionType::Raw},
    {"Lzma", CompressionType::Lzma},
    {"Unknown", CompressionType::Unknown},
};

}  // namespace

bool parseCompressionType(std::string_view name, CompressionType& out) {
    for (const auto& [text, type] : kNames) {
        if (util::iequals(name, text)) {
            out = type;
            return true;
        }
    }
    return false;
}

const char* toString(CompressionType type) {
    for (const auto& [text, named] : kNames) {
        if (named == type) return text;
    }
    return "Unknown";
}

}  // namespace updating
