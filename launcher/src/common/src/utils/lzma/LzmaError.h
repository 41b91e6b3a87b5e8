#pragma once
// Error category of the LZMA decoder, named "LZMAError".
//
// Values below 19 are the LZMA SDK's result codes (1 "Invalid Data", 2 "Memory allocation",
// 4 "Unsupported format", ...); 19 to 21 are the decoder's end-of-stream verdicts; 22 refuses a
// header whose dictionary is beyond the decoder's bound; a negative
// value is a decoder status without a code of its own; 0 marks input after the end marker.
#include <system_error>

namespace util {

const std::error_category& lzmaErrorCategory();

namespace lzma_errc {
constexpr int invalid_data = 1;
constexpr int memory_allocation = 2;
constexpr int unsupported_format = 4;
constexpr int not_finished = 19;          // "Decompress stream was not finished"
constexpr int needs_more_input = 20;      // "Decompress stream needs more input data"
constexpr int maybe_no_end_mark = 21;     // "Decompress stream likely finished without an end marker"
constexpr int dictionary_too_large = 22;  // "Dictionary larger than the decoder allows"
constexpr int output_too_large = 23;      // "Decompressed data longer than expected"
}  // namespace lzma_errc

inline std::error_code makeLzmaError(int value) {
    return {value, lzmaErrorCategory()};
}

}  // namespace util
