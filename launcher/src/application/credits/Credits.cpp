/*
 * Builds, extends and writes the list of credits. Every merge runs through internalMergeCredits:
 * globalCredits uses it once for the embedded text, and mergeCredits later adds to that same list.
 * Both output functions go through writeCreditsJson and so give the same form.
 */
#include "application/credits/Credits.h"

#include "application/credits/EmbeddedCredits.h"
#include "utils/reflection/Json.h"

#include <json/writer.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

LicenseInfo::LicenseInfo(const std::string& name, const std::string& version, const std::string& url,
                         const std::string& license) {
    // The parameters hide the fields of the same names, so this-> is needed to reach the fields.
    this->name = name;
    this->version = version;
    this->url = url;
    this->license = license;
}

namespace {

// The text is parsed into a list of its own, so the parse cannot touch what target already holds.
void internalMergeCredits(Credits& target, const char* json) {
    Credits incoming;
    reflection::json::ErrorContext context([] { return std::string("Ignored"); });
    // strlen must not get a null pointer; null becomes an empty view instead.
    const std::string_view text = json != nullptr ? std::string_view(json, std::strlen(json)) : std::string_view();
    // What cannot be read is dropped without a word.
    reflection::json::parseJsonInto(&incoming, reflection::typeOf<Credits>(), text, context);

    // Starts with the pairs of target and grows in the second loop, so a pair that occurs twice in
    // the incoming text is added once, with the fields of its first entry.
    std::set<std::pair<std::string, std::string>> seen;
    for (const LicenseInfo& entry : target.libraries) {
        seen.emplace(entry.name, entry.version);
    }
    for (const LicenseInfo& entry : incoming.libraries) {
        // second is true only when the pair was new; new entries keep the order of the incoming
        // text.
        if (seen.emplace(entry.name, entry.version).second) {
            target.libraries.push_back(entry);
        }
    }
}

}  // namespace

Credits& globalCredits() {
    // Built once (a racing caller waits), destroyed at process exit.
    static Credits credits = [] {
        Credits list;
        internalMergeCredits(list, embeddedCreditsText);
        return list;
    }();
    return credits;
}

// globalCredits builds the embedded list before the merge begins, so an embedded entry wins over a
// merged one with the same name and version.
void mergeCredits(const char* json) {
    internalMergeCredits(globalCredits(), json);
}

void mergeCreditsInto(Credits& target, const char* json) {
    internalMergeCredits(target, json);
}

std::string writeCreditsJson(const Credits& credits) {
    std::ostringstream out;
    out << reflection::json::write(credits);
    return out.str();
}

std::string buildCreditsJson() {
    return writeCreditsJson(globalCredits());
}

void registerCreditsTypes() {
    // A list registers its own field; an entry's four fields register at its first construction.
    [[maybe_unused]] const Credits list;
    [[maybe_unused]] const LicenseInfo entry;
}
