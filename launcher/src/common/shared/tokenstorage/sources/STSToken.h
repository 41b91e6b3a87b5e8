#pragma once
// io::STSToken: an owning handle to one token, a secret text with an optional expiry.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace io {

struct STSTokenData {
    std::optional<std::chrono::system_clock::time_point> expiry;
    std::string value;
};

// Null means no token. Made by stsTokenCreate and a successful stsGet, freed by stsTokenFree.
using STSToken = std::unique_ptr<STSTokenData>;

}  // namespace io
