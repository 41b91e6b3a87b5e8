#pragma once
// Semantic versions: parsing and precedence after Semantic Versioning 2.0.0 (section 11).
//
// Accepted beyond the standard grammar: one or two numbers ("7" is 7.0.0, "2.29" is 2.29.0) when
// nothing follows them, and a '.' after the patch number opening the pre-release part
// ("1.2.3.4" is "1.2.3-4"). Every malformed text throws Parse_error, never another exception:
// "invalid character encountered: <c>", "leading 0 not allowed", "numeric identifiers cannot have
// leading 0", "version identifier cannot be empty", or "stoi" for an empty number or one outside
// the int range. Comparison never throws.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace SemVersion {

enum Id_type { alnum = 0, num = 1 };

struct Parsed_version {
    int major = 0;
    int minor = 0;
    int patch = 0;
    std::vector<std::pair<std::string, Id_type>> prerelease;
    std::vector<std::string> build;

    bool operator==(const Parsed_version&) const = default;
};
using Version = Parsed_version;

class Parse_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Semver200_parser {
public:
    Parsed_version parse(const std::string& text) const;
};

// The canonical text: "major.minor.patch", then "-" and the pre-release identifiers joined by
// ".", then "+" and the build identifiers joined by "."; parsing it gives the same version.
std::string toString(const Parsed_version& version);

class Semver200_comparator {
public:
    // 1 when left has higher precedence, -1 when lower, 0 when equal; build identifiers ignored.
    static int compare(const Parsed_version& left, const Parsed_version& right);
};

}  // namespace SemVersion
