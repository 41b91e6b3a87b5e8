#pragma once
// updating::CompressionType: the compression of one download, named by the keys of "downloads".
#include <cstdint>
#include <string_view>

namespace updating {

enum class CompressionType : std::int32_t {
    Raw = 0,      // the bytes are the file's content
    Lzma = 1,     // an LZMA-alone stream of the content
    Unknown = 2,  // anything else; fetching it fails
};

// Matches "Raw", "Lzma" and "Unknown" without regard to ASCII case (equal length), in that
// order; stores the first match in `out`. False, with `out` unchanged, for any other name.
[[nodiscard]] bool parseCompressionType(std::string_view name, CompressionType& out);

// The name `parseCompressionType` reads ("Raw", "Lzma"); "Unknown" for any other value.
[[nodiscard]] const char* toString(CompressionType type);

}  // namespace updating
