/*
 * Turns version text into numbers and identifier lists with a small state machine, prints them
 * back, and ranks two versions. Scanner hands each character to the rule of its present state: a
 * trigger changes the state and may close an identifier, while another character must pass the
 * state's validator and is added to that state's text. Numbers are converted only after the last
 * character. Comparison needs no text parsing, since each pre-release identifier carries its kind.
 */
#include "utils/semver/SemVersion.h"

#include <array>
#include <charconv>

namespace SemVersion {
namespace {

// An unscoped enum because its values index both the rule table and the collected texts;
// StateCount has to stay last to size them.
enum State { Major, Minor, Patch, Prerelease, Build, StateCount };
enum class Hook { None, Prerelease, Build };
enum class Validator { Number, Identifier };

struct Transition {
    char trigger;
    State next;
    Hook hook;
};

struct StateRule {
    std::vector<Transition> transitions;
    Validator validator;
};

// The rows must stand in the order of State, which is used as the index. A '-' after the patch
// number opens the pre-release part, but there it is no longer a trigger, so "1.0.0-a-b" has the
// single identifier "a-b".
const std::array<StateRule, StateCount>& stateRules() {
    static const std::array<StateRule, StateCount> rules = {{
        {{{'.', Minor, Hook::None}}, Validator::Number},
        {{{'.', Patch, Hook::None}}, Validator::Number},
        {{{'-', Prerelease, Hook::None}, {'.', Prerelease, Hook::None}, {'+', Build, Hook::None}}, Validator::Number},
        {{{'.', Prerelease, Hook::Prerelease}, {'+', Build, Hook::None}}, Validator::Identifier},
        {{{'.', Build, Hook::Build}}, Validator::Identifier},
    }};
    return rules;
}

// [0-9A-Za-z-]; bytes of 0x80 and above never match.
bool isIdentifierChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// True for empty text as well, so callers rule that out first.
bool isDigits(const std::string& text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

[[noreturn]] void invalidCharacter(char c) {
    throw Parse_error(std::string("invalid character encountered: ") + c);
}

// Here collected is the text before c is added. A lone "0" therefore passes and "01" fails at the
// 1. The digit check comes first, so "0x" is reported as an invalid character.
void validate(Validator validator, const std::string& collected, char c) {
    if (validator == Validator::Identifier) {
        if (!isIdentifierChar(c)) invalidCharacter(c);
        return;
    }
    if (c < '0' || c > '9') invalidCharacter(c);
    if (!collected.empty() && collected[0] == '0') throw Parse_error("leading 0 not allowed");
}

// An empty number or one outside the int range is a malformed version too.
int toNumber(const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) throw Parse_error("stoi");
    return value;
}

// Good for one run: the state and texts are not reset, and the result is moved out at the end.
class Scanner {
public:
    Parsed_version run(const std::string& text) {
        for (char c : text)
            step(c);
        // The end of the text closes the last identifier, as no trigger follows it. This happens
        // before the numbers are converted, so "1..2-" fails for its empty identifier and not for
        // its empty minor number.
        if (state_ == Prerelease) completePrerelease();
        if (state_ == Build) {
            // Still Prerelease when the build part had no '.', as in "1.2.3-a+b"; after a '.',
            // previous_ is Build and the identifier has already been stored.
            if (previous_ == Prerelease) completePrerelease();
            appendBuild();
        }
        result_.major = toNumber(texts_[Major]);
        // A number is converted only if its state was reached: "7" leaves minor and patch at 0,
        // while "7." reaches Minor with no digits and throws.
        if (state_ != Major) {
            result_.minor = toNumber(texts_[Minor]);
            if (state_ != Minor) result_.patch = toNumber(texts_[Patch]);
        }
        return std::move(result_);
    }

private:
    void step(char c) {
        const StateRule& rule = stateRules()[state_];
        for (const Transition& t : rule.transitions) {
            if (t.trigger != c) continue;
            // The hook must run before the state changes, because completeBuild looks at the old
            // previous_.
            if (t.hook == Hook::Prerelease)
                completePrerelease();
            else if (t.hook == Hook::Build)
                completeBuild();
            previous_ = state_;
            state_ = t.next;
            return;
        }
        validate(rule.validator, texts_[state_], c);
        texts_[state_].push_back(c);
    }

    void completePrerelease() {
        std::string& id = texts_[Prerelease];
        if (id.empty()) throw Parse_error("version identifier cannot be empty");
        const Id_type kind = isDigits(id) ? num : alnum;
        // "0" is allowed and "01" is not, while "0a" is alphanumeric and passes. Build identifiers
        // have no such rule, so "001" is kept there.
        if (kind == num && id.size() > 1 && id[0] == '0')
            throw Parse_error("numeric identifiers cannot have leading 0");
        result_.prerelease.emplace_back(std::move(id), kind);
        // A moved-from string has unspecified contents, so it is cleared before collecting the
        // next identifier.
        id.clear();
    }

    // The '+' that opened the build part left the last pre-release identifier pending.
    void completeBuild() {
        if (previous_ == Prerelease) completePrerelease();
        appendBuild();
    }

    void appendBuild() {
        std::string& id = texts_[Build];
        if (id.empty()) throw Parse_error("version identifier cannot be empty");
        result_.build.push_back(std::move(id));
        id.clear();
    }

    State state_ = Major;
    State previous_ = Major;
    std::array<std::string, StateCount> texts_;
    Parsed_version result_;
};

int sign(int value) {
    return (value > 0) - (value < 0);
}

// Digits only: compares by value without converting, so any length works.
int compareNumeric(const std::string& left, const std::string& right) {
    const auto l = left.find_first_not_of('0'), r = right.find_first_not_of('0');
    const std::string_view a = l == std::string::npos ? "" : std::string_view(left).substr(l);
    const std::string_view b = r == std::string::npos ? "" : std::string_view(right).substr(r);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return sign(a.compare(b));
}

// A numeric identifier ranks below an alphanumeric one, so 1.0.0-1 comes before 1.0.0-a.
int compareIdentifiers(const std::pair<std::string, Id_type>& left, const std::pair<std::string, Id_type>& right) {
    if (left.second == alnum && right.second == alnum) return sign(left.first.compare(right.first));
    if (left.second == alnum) return 1;
    if (right.second == alnum) return -1;
    return compareNumeric(left.first, right.first);
}

int compareNumbers(int left, int right) {
    // Subtracting instead could overflow for ints far apart.
    return (left > right) - (left < right);
}

}  // namespace

Parsed_version Semver200_parser::parse(const std::string& text) const {
    return Scanner().run(text);
}

std::string toString(const Parsed_version& version) {
    std::string text =
        std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
    for (size_t i = 0; i < version.prerelease.size(); ++i)
        text += (i == 0 ? "-" : ".") + version.prerelease[i].first;
    for (size_t i = 0; i < version.build.size(); ++i)
        text += (i == 0 ? "+" : ".") + version.build[i];
    return text;
}

int Semver200_comparator::compare(const Parsed_version& left, const Parsed_version& right) {
    if (int c = compareNumbers(left.major, right.major)) return c;
    if (int c = compareNumbers(left.minor, right.minor)) return c;
    if (int c = compareNumbers(left.patch, right.patch)) return c;
    // With equal numbers a pre-release ranks below the release: 1.0.0-a is lower than 1.0.0.
    if (left.prerelease.empty() != right.prerelease.empty()) return left.prerelease.empty() ? 1 : -1;
    const size_t shared = std::min(left.prerelease.size(), right.prerelease.size());
    for (size_t i = 0; i < shared; ++i)
        if (int c = compareIdentifiers(left.prerelease[i], right.prerelease[i])) return c;
    // All shared identifiers are equal here, so the longer list wins: a.1 against a has shared 1
    // and gives 1. Equal lengths give 0.
    return compareNumbers(int(left.prerelease.size() > shared), int(right.prerelease.size() > shared));
}

}  // namespace SemVersion
