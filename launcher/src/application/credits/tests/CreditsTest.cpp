/*
 * Checks how credits are merged from JSON text, written back as JSON and registered as reflected
 * types. The merge and golden-text tests work on local lists, built by one helper and flattened by
 * another, so a whole list is compared in one step. The test of the embedded text also uses the
 * process-wide list: it merges the same text into a fresh list as the expected value, then into
 * the shared list again to show that nothing is added.
 */
#include "application/credits/Credits.h"
#include "application/credits/EmbeddedCredits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Entry = std::tuple<std::string, std::string, std::string, std::string>;  // name, version, url, license

// Tuples compare member by member, so one equality check on the result covers the number of
// entries, their order and all four texts.
std::vector<Entry> entries(const Credits& credits) {
    std::vector<Entry> out;
    for (const LicenseInfo& e : credits.libraries)
        out.emplace_back(e.name, e.version, e.url, e.license);
    return out;
}

// Fills the list directly, not through mergeCreditsInto, so a case can start with duplicates that
// a merge would have dropped.
Credits listOf(const std::vector<Entry>& items) {
    Credits credits;
    for (const auto& [name, version, url, license] : items)
        credits.libraries.emplace_back(name, version, url, license);
    return credits;
}

// One merge: the list before, the JSON text, and the whole list expected after it; the description
// is printed when the lists differ.
struct MergeCase {
    const char* what;
    std::vector<Entry> before;
    const char* text;
    std::vector<Entry> after;
};

const Entry a1{"a", "1", "ua", "la"};
const Entry b1{"b", "1", "ub", "lb"};

}  // namespace

// An entry is dropped only when its exact name and version are already listed, and the first one
// keeps its url and licence. With a/1 listed, another a/1 changes nothing, while a/2 is appended.
// Unusable text leaves the list alone, but an entry with missing or non-text members still counts,
// with empty strings in their place: {"name":7} gives four empty texts.
TEST(CreditsMerge, Table) {
    const std::vector<MergeCase> cases = {
        {"new entry appended",
         {a1},
         R"({"libraries":[{"name":"b","version":"1","url":"ub","license":"lb"}]})",
         {a1, b1}},
        {"same name and version, other url and licence: dropped",
         {a1},
         R"({"libraries":[{"name":"a","version":"1","url":"other","license":"other"}]})",
         {a1}},
        {"same name, other version: kept in order",
         {a1},
         R"({"libraries":[{"name":"a","version":"2","url":"u2","license":"l2"}]})",
         {a1, {"a", "2", "u2", "l2"}}},
        {"repeated pair inside one text: first only",
         {},
         R"({"libraries":[{"name":"c","version":"1","url":"x","license":"x"},{"name":"c","version":"1","url":"y","license":"y"}]})",
         {{"c", "1", "x", "x"}}},
        {"case and surrounding blanks make other entries",
         {a1},
         R"({"libraries":[{"name":"A","version":"1"},{"name":" a","version":"1"},{"name":"a","version":"1 "}]})",
         {a1, {"A", "1", "", ""}, {" a", "1", "", ""}, {"a", "1 ", "", ""}}},
        {"no version: keyed with an empty one, a second is dropped",
         {},
         R"({"libraries":[{"name":"d","url":"first"},{"name":"d","url":"second"}]})",
         {{"d", "", "first", ""}}},
        {"duplicates already listed stay as they are", {a1, a1}, R"({"libraries":[]})", {a1, a1}},
        {"top level an array", {a1}, R"([{"name":"b","version":"1"}])", {a1}},
        {"top level a number", {a1}, "42", {a1}},
        {"top level a string", {a1}, R"("libraries")", {a1}},
        {"empty text", {a1}, "", {a1}},
        {"not JSON", {a1}, "libraries: none", {a1}},
        {"cut short: the entry begun is read as far as it goes",
         {a1},
         "{\"libraries\":[{\"name\":",
         {a1, {"", "", "", ""}}},
        {"what can be read is merged",
         {},
         R"({"libraries":[{"name":"e","version":"1"},{"name":7},{"name":"f","version":"2","extra":1}]})",
         {{"e", "1", "", ""}, {"", "", "", ""}, {"f", "2", "", ""}}},
    };
    // A new target for each case keeps one merge from affecting the next.
    for (const MergeCase& c : cases) {
        Credits target = listOf(c.before);
        mergeCreditsInto(target, c.text);
        EXPECT_EQ(entries(target), c.after) << c.what;
    }
    Credits target = listOf({a1});
    mergeCreditsInto(target, nullptr);
    EXPECT_EQ(entries(target), std::vector<Entry>{a1}) << "null text";
}

// Byte for byte what jsoncpp's default stream writer makes of a fixed list.
TEST(CreditsJson, GoldenText) {
    // The first licence holds a line break, quotes, a tab and a backslash, to cover their escapes.
    // The second entry shows that empty texts are written as "" and not left out. jsoncpp keeps
    // object members sorted by key, so license comes first in the output although the list is
    // filled from the name on.
    const Credits credits = listOf(
        {{"jsoncpp", "1.9.5-4", "https://example.invalid/j", "Line one\nSay \"hi\"\t\\"}, {"empty", "", "", ""}});
    EXPECT_EQ(writeCreditsJson(credits), "{\n"
                                         "\t\"libraries\" : \n"
                                         "\t[\n"
                                         "\t\t{\n"
                                         "\t\t\t\"license\" : \"Line one\\nSay \\\"hi\\\"\\t\\\\\",\n"
                                         "\t\t\t\"name\" : \"jsoncpp\",\n"
                                         "\t\t\t\"url\" : \"https://example.invalid/j\",\n"
                                         "\t\t\t\"version\" : \"1.9.5-4\"\n"
                                         "\t\t},\n"
                                         "\t\t{\n"
                                         "\t\t\t\"license\" : \"\",\n"
                                         "\t\t\t\"name\" : \"empty\",\n"
                                         "\t\t\t\"url\" : \"\",\n"
                                         "\t\t\t\"version\" : \"\"\n"
                                         "\t\t}\n"
                                         "\t]\n"
                                         "}");
    // An empty list must still give an array, neither null nor a missing member.
    EXPECT_EQ(writeCreditsJson(Credits()), "{\n\t\"libraries\" : []\n}");
}

TEST(CreditsJson, GlobalListIsTheEmbeddedText) {
    const std::string text = embeddedCreditsText;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // the comparison.
    for (const char c : text)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "the embedded text is ASCII";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("{\"libraries\":[{\"name\":", 0), 0u) << "members in the order name, version, url, license";

    Credits fromText;
    mergeCreditsInto(fromText, embeddedCreditsText);
    ASSERT_FALSE(fromText.libraries.empty());
    EXPECT_EQ(entries(globalCredits()), entries(fromText));

    // Taken before the second merge, so that the comparison after it can show a change in the
    // shared list.
    const std::string written = buildCreditsJson();
    mergeCredits(embeddedCreditsText);
    EXPECT_EQ(entries(globalCredits()), entries(fromText)) << "a second merge of the embedded text adds nothing";
    EXPECT_EQ(buildCreditsJson(), written);
    EXPECT_EQ(written, writeCreditsJson(fromText));
    // Looks for a backslash followed by n; the real line breaks of the indented output do not
    // match.
    EXPECT_NE(written.find("\\n"), std::string::npos) << "licence line breaks are escaped";
}

// Registration comes before the lookups. The casts are unchecked, so both types have to be
// registered as structs. The field order expected here is that of the list, not the sorted order
// of the written JSON.
TEST(CreditsTypes, RegisteredWithTheirNamesAndFieldOrder) {
    registerCreditsTypes();
    const auto* credits = static_cast<const reflection::StructTypeInfo*>(reflection::typeOf<Credits>()->details);
    const auto* license = static_cast<const reflection::StructTypeInfo*>(reflection::typeOf<LicenseInfo>()->details);
    EXPECT_EQ(credits->name(), "Credits");
    EXPECT_EQ(license->name(), "LicenseInfo");
    std::vector<std::string> names;
    for (const auto& field : license->fields->fields)
        names.push_back(field.name);
    EXPECT_EQ(names, (std::vector<std::string>{"name", "version", "url", "license"}));
    // Stops the test here if the count is wrong, before the first field is indexed.
    ASSERT_EQ(credits->fields->fields.size(), 1u);
    EXPECT_EQ(credits->fields->fields[0].name, "libraries");
}
