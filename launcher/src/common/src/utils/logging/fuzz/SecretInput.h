#pragma once
// The input of the secret-replacement fuzz targets: parts separated by 0x01. Every part but the
// last is a secret (kept when 4 to 64 bytes, at most 8); the text is the last part, then every
// kept secret, then the last part again, so it always holds each of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzinput {

struct SecretInput {
    std::vector<std::string> secrets;
    std::string text;
};

inline SecretInput parseSecretInput(const std::uint8_t* data, std::size_t size) {
    SecretInput input;
    std::string_view rest(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 4096));
    std::vector<std::string_view> parts;
    for (std::size_t at; (at = rest.find('\x01')) != std::string_view::npos; rest.remove_prefix(at + 1))
        parts.push_back(rest.substr(0, at));
    for (std::string_view part : parts)
        if (part.size() >= 4 && part.size() <= 64 && input.secrets.size() < 8) input.secrets.emplace_back(part);
    input.text = std::string(rest);
    for (const std::string& secret : input.secrets)
        input.text += secret;
    input.text += rest;
    return input;
}

}  // namespace fuzzinput
