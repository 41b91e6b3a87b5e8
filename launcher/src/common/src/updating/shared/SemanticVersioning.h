#pragma once
// parseSemanticVersion: a version text read with SemVersion's parser, never raising.
//
//   "2.29"       2.29.0          "2"          2.0.0          "1.2.3.4"    1.2.3-4
//   ""           nothing: "Unable to parse empty version string"
//   "v1.2.3"     nothing: "Unable to parse version string (v1.2.3): invalid character encountered: v"
//   "4294967296" nothing: "Unable to parse version string (4294967296): stoi"
//
// Each refusal is one Error breadcrumb in category "parsing". The text is taken as it is: no
// prefix, no surrounding blanks.
#include "utils/semver/SemVersion.h"

#include <optional>
#include <string_view>

[[nodiscard]] std::optional<SemVersion::Version> parseSemanticVersion(std::string_view text);
