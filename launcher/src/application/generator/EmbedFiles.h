#pragma once
// What the build-time embedders (credits/generator, localization/generator) share: reading their
// tab-separated input, writing the generated files, and bytes as a C array's elements. Failures
// come back as values; each embedder stops the build with its own message.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace embed {

// The fields of one line, split at every tab: "a\tb\t" gives "a", "b", "".
[[nodiscard]] std::vector<std::string> splitTabs(const std::string& line);

// Calls `each` with the number (from 1) and the text of every non-empty line of `file`, in
// order. False when the file cannot be opened.
[[nodiscard]] bool forEachLine(const std::string& file,
                               const std::function<void(int number, const std::string& line)>& each);

// The whole content of `file`; none when it cannot be read.
[[nodiscard]] std::optional<std::string> readWhole(const std::string& file);

// Makes `file` hold exactly `content`; false when it cannot be written.
[[nodiscard]] bool writeWhole(const std::string& file, const std::string& content);

// Every byte of `content` as a decimal element followed by ",", 24 to a line, each line begun
// with a line feed and four spaces.
[[nodiscard]] std::string byteElements(const std::string& content);

}  // namespace embed
