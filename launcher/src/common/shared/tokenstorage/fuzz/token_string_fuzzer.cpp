// Any stored string: parsing never fails hard, and a token it yields, written again, reads back
// as the same token.
#include "TokenString.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view stored(reinterpret_cast<const char*>(data), size);
    const io::STSToken token = io::parseStoredToken(stored);
    if (!token) return 0;
    const io::STSToken again = io::parseStoredToken(io::serializeToken(*token));
    if (!again || again->value != token->value || again->expiry != token->expiry) std::abort();
    return 0;
}
