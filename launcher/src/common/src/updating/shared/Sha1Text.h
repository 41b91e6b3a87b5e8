#pragma once
// SHA-1 texts of the update service. A text is read in either case and kept in lower case, the
// case of every digest this program computes, so that each later comparison is a plain one.
#include "utils/reflection/json/ErrorContext.h"

#include <string>
#include <string_view>

namespace updating::remote {

// Exactly 40 hexadecimal digits, either case.
[[nodiscard]] bool isSha1Text(std::string_view text);
// Exactly 40 hexadecimal digits, none an upper-case letter: the form that is compared.
[[nodiscard]] bool isLowerSha1Text(std::string_view text);
// Records "Expected 40 hexadecimal digits" at `at` unless the text is a SHA-1 text.
void checkSha1Text(std::string_view text, reflection::json::ErrorContext& at);
// Lowers the ASCII letters of a text read from outside.
void lowerSha1Text(std::string& text);

}  // namespace updating::remote
