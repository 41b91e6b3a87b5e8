/*
 * Feeds JSON texts to the components manifest parser and checks either the records it returns or
 * the problems it reports. Accepted documents are parsed under a log capture that must hold no
 * reported events afterwards. Refused ones are listed with their expected reports and handed to
 * the updatingtest helpers together with the parser itself. The builders at the top put a valid
 * SHA-1 text into a release, because a release without one is refused whatever else it holds.
 */
#include "updating/pravel/ComponentsManifest.h"

#include "ReportCollector.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::LogCapture;
using updating::pravel::parseComponentsFromRawManifest;

const char* const kPrefix = "Error parsing pravel manifest: PravelComponentReleasesManifest";

// Exactly 40 digits, already in lower case. The rejection cases drop its first digit or append one
// to get 39 and 41.
const std::string kSha = "0123456789abcdef0123456789abcdef01234567";

// A release with only what it must have, and the given members.
std::string release(const std::string& members = "") {
    // The comma is written only when members follow, since a trailing one would not be JSON.
    // release() gives {"manifest": {"sha1": "..."}}, and a version member is placed after the
    // manifest. Passing a second "manifest" would repeat the key.
    return R"({"manifest": {"sha1": ")" + kSha + R"("})" + (members.empty() ? "" : ", " + members) + "}";
}

// Each value differs from its member's default, so a member that was not read shows up in the
// comparisons.
const std::string kCore = R"({"availability": {"group": 3, "progress": -4},
    "manifest": {"sha1": "0123456789abcdef0123456789abcdef01234567", "size": 1234, "url": "https://u.invalid/c.json"},
    "version": {"name": "3.1.0", "released": "2024-01-02"}})";

TEST(ComponentsManifest, ReadsEveryMember) {
    // The capture is built before the parse so that the last check can see what the parse
    // reported.
    LogCapture log(LogCapture::CrashReports::On);
    const auto releases = parseComponentsFromRawManifest(R"({"core": )" + kCore + R"(, "bootstrap": )" +
                                                         release(R"("version": {"name": "2.0.0"})") + "}");
    // ASSERT ends the test here, because the lines below dereference the optional.
    ASSERT_TRUE(releases.has_value());
    ASSERT_EQ(releases->size(), 2u);
    const auto& core = releases->at("core");
    EXPECT_EQ(core.availability.group, 3u);
    EXPECT_EQ(core.availability.progress, -4);
    EXPECT_EQ(core.manifest.sha1, "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(core.manifest.size, 1234u);
    EXPECT_EQ(core.manifest.url, "https://u.invalid/c.json");
    EXPECT_EQ(core.version.name, "3.1.0");
    EXPECT_EQ(core.version.released, "2024-01-02");
    // Missing members keep their defaults.
    const auto& bootstrap = releases->at("bootstrap");
    EXPECT_EQ(bootstrap.version.name, "2.0.0");
    EXPECT_EQ(bootstrap.availability.group, 0u);
    EXPECT_EQ(bootstrap.availability.progress, 0);
    EXPECT_TRUE(bootstrap.manifest.url.empty());
    EXPECT_TRUE(updatingtest::reportedEvents(log).empty());
}

TEST(ComponentsManifest, AcceptedDocuments) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    // The numbers are the limits of their fields: 4294967295 for 32 unsigned bits, -2147483648 for
    // 32 signed bits and 18446744073709551615 for 64 unsigned bits. Expected names stand in byte
    // order, "Core" before "core", because that is how a std::map of strings is walked.
    const Case cases[] = {
        {"{}", {}},
        {" {} ", {}},
        // Component names are kept exactly, case included; unknown components are read like others.
        {R"({"Core": )" + release() + R"(, "core": )" + release() + R"(, "other": )" + release() + "}",
         {"Core", "core", "other"}},
        // Structure keys match without regard to case.
        {R"({"core": {"VERSION": {"Name": "1.0"}, "Manifest": {"SHA1": ")" + kSha + R"("}}})", {"core"}},
        {R"({"core": )" + release(R"("availability": {"group": 4294967295, "progress": -2147483648})") + "}", {"core"}},
        {R"({"core": {"manifest": {"sha1": ")" + kSha + R"(", "size": 18446744073709551615}}})", {"core"}},
    };
    for (const Case& c : cases) {
        // A fresh capture for each document keeps the reports of one case from being counted
        // against the next.
        LogCapture log(LogCapture::CrashReports::On);
        const auto releases = parseComponentsFromRawManifest(c.text);
        ASSERT_TRUE(releases.has_value()) << c.text;
        std::vector<std::string> names;
        for (const auto& [name, release] : *releases)
            names.push_back(name);
        EXPECT_EQ(names, c.names) << c.text;
        EXPECT_TRUE(updatingtest::reportedEvents(log).empty()) << c.text;
    }
    // The table compares component names only. This reads a value back to show that "VERSION" and
    // "Name" really fill version.name.
    EXPECT_EQ(parseComponentsFromRawManifest(R"({"core": )" + release(R"("VERSION": {"Name": "1.0"})") + "}")
                  ->at("core")
                  .version.name,
              "1.0");
}

// A SHA-1 text is read in either case and given in lower case, the case every digest is compared in.
TEST(ComponentsManifest, Sha1TextsAreGivenInLowerCase) {
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF01234567";
    // The last character is an upper-case letter, so a conversion that stopped one short would be
    // noticed.
    const std::string mixed = "0123456789aBcDeF0123456789abcdef0123456F";
    const auto releases =
        parseComponentsFromRawManifest(R"({"core": {"manifest": {"sha1": ")" + upper +
                                       R"("}}, "bootstrap": {"manifest": {"sha1": ")" + mixed + R"("}}})");
    ASSERT_TRUE(releases.has_value());
    EXPECT_EQ(releases->at("core").manifest.sha1, "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(releases->at("bootstrap").manifest.sha1, "0123456789abcdef0123456789abcdef0123456f");
}

// Every problem is reported with its location and the whole document is rejected.
TEST(ComponentsManifest, RejectedDocuments) {
    // In a location, [core] is a map key and .version a field, spelled as declared even if the
    // text says "VERSION"; the document itself has an empty location, hence ": Expected object".
    // Several documents with a reading problem also lack a SHA-1 text but list only the first
    // problem, so the digest complaint is expected only where reading went well. 4294967296 and
    // 2147483648 are one above their fields' limits. The digests starting with "g" and a blank are
    // 40 characters long, so the digit check must refuse them, not the length check.
    const std::vector<updatingtest::Rejection> cases = {
        {R"({"core": )" + kCore + R"(, "bootstrap": {"extra": 1}})", {"[bootstrap].extra: Unknown key"}},
        {R"({"core": {"availability": {"group": 4294967296}}})", {"[core].availability.group: Value out of range"}},
        {R"({"core": {"availability": {"group": -1}}})", {"[core].availability.group: Value out of range"}},
        {R"({"core": {"availability": {"group": "1"}}})", {"[core].availability.group: Expected non-negative integer"}},
        {R"({"core": {"availability": {"progress": true}}})", {"[core].availability.progress: Expected integer"}},
        {R"({"core": {"availability": {"progress": 2147483648}}})",
         {"[core].availability.progress: Value out of range"}},
        {R"({"core": {"manifest": {"size": -1}}})", {"[core].manifest.size: Value out of range"}},
        {R"({"core": {"manifest": {"size": "12"}}})", {"[core].manifest.size: Expected non-negative integer"}},
        {R"({"core": {"manifest": {"url": 5}}})", {"[core].manifest.url: Expected string value"}},
        {R"({"core": {"version": {"name": "1.0"}, "VERSION": {"name": "2.0"}}})",
         {"[core].version: Field has multiple values"}},
        {R"({"core": {"": 1}})", {"[core].: Invalid component entry key, expected string"}},
        {R"({"core": null})", {"[core]: Expected object"}},
        {R"({"core": []})", {"[core]: Expected object"}},
        {R"([])", {": Expected object"}},
        {R"("core")", {": Expected object"}},
        // A release without a SHA-1 text for its package could never fetch it.
        {R"({"core": {}})", {"[core].manifest.sha1: Expected 40 hexadecimal digits"}},
        {R"({"core": {"version": {"name": "1.0"}, "manifest": {"url": "https://u.invalid/c.json"}}})",
         {"[core].manifest.sha1: Expected 40 hexadecimal digits"}},
        {R"({"core": {"manifest": {"sha1": ""}}})", {"[core].manifest.sha1: Expected 40 hexadecimal digits"}},
        {R"({"core": {"manifest": {"sha1": ")" + kSha.substr(1) + R"("}}})",
         {"[core].manifest.sha1: Expected 40 hexadecimal digits"}},
        {R"({"core": {"manifest": {"sha1": ")" + kSha + R"(0"}}})",
         {"[core].manifest.sha1: Expected 40 hexadecimal digits"}},
        {R"({"core": {"manifest": {"sha1": "g123456789abcdef0123456789abcdef01234567"}}})",
         {"[core].manifest.sha1: Expected 40 hexadecimal digits"}},
        {R"({"core": {"manifest": {"sha1": " 123456789abcdef0123456789abcdef01234567"}}})",
         {"[core].manifest.sha1: Expected 40 hexadecimal digits"}},
        // Any component's release, the ones this program never asks for too.
        {R"({"core": )" + kCore + R"(, "other": {"version": {"name": "1.0"}}})",
         {"[other].manifest.sha1: Expected 40 hexadecimal digits"}},
        // Three problems: three reports in location order, one rejected document.
        {R"({"b": {"x": 1}, "a": {"manifest": {"size": -1}, "y": 2}})",
         {"[a].manifest.size: Value out of range", "[a].y: Unknown key", "[b].x: Unknown key"}},
    };
    updatingtest::expectRejections(parseComponentsFromRawManifest, kPrefix, cases);
}

TEST(ComponentsManifest, TextThatIsNotJsonIsReportedOnce) {
    // An exactly repeated key counts as text that is not JSON, unlike "version" beside "VERSION"
    // above, which is reported at its field.
    updatingtest::expectNotJson(parseComponentsFromRawManifest, kPrefix,
                                {"", "{", "not json", R"({"core": {}, "core": {}})"});
}

}  // namespace
