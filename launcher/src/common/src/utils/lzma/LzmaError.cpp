/*
 * Turns the integer results of LZMA decoding into readable messages behind a std::error_category,
 * which makeLzmaError pairs with a value to form a std::error_code.
 */
#include "utils/lzma/LzmaError.h"

#include <string>

namespace util {
namespace {

class LZMADecoderError final : public std::error_category {
public:
    ~LZMADecoderError() override = default;
    const char* name() const noexcept override { return "LZMAError"; }
    std::string message(int value) const override {
        switch (value) {
        case 1:
            return "Invalid Data";
        case 2:
            return "Memory allocation";
        case 3:
            return "Checksum invalid";
        case 4:
            return "Unsupported format";
        case 5:
            return "Invalid Parameter";
        case 7:
            return "Output buffer overflow";
        case 8:
            return "Read callback failure";
        case 9:
            return "Write callback failure";
        case 11:
            return "Internal Error";
        case 12:
            return "Data Error";
        case 19:
            return "Decompress stream was not finished";
        case 20:
            return "Decompress stream needs more input data";
        case 21:
            return "Decompress stream likely finished without an end marker";
        case 22:
            return "Dictionary larger than the decoder allows";
        case 23:
            return "Decompressed data longer than expected";
        // Also reached by 0 and by the negated decoder statuses from lzmaStatusError: status 7
        // arrives as -7 and reads "Unknown Error : -7".
        default:
            return "Unknown Error : " + std::to_string(value);
        }
    }
};

}  // namespace

const std::error_category& lzmaErrorCategory() {
    // Error codes compare their categories by address, so all callers must share this one object;
    // it is built on the first call, even when threads race for it.
    static const LZMADecoderError category;
    return category;
}

}  // namespace util
