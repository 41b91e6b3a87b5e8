/*
 * Checks the JSON binding in both directions: text is parsed to a Json::Value, read into reflected
 * records, and records are written back to text. Problems in the input are gathered in an
 * ErrorContext as pairs of path and message, and tables of cases compare both these pairs and the
 * state the record is left in. Later tests feed in systematically damaged documents, exceptions
 * thrown by hooks and input with thousands of errors. The hook tests change the field table shared
 * by every object of a type, so they must restore it before they end.
 */
#include "TestTypes.h"
#include "utils/reflection/Json.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using reflection::json::ErrorCollection;
using reflection::json::ErrorContext;
using testrecords::Entry;
using testrecords::LaunchAttemptsFile;
using testrecords::Manifest;
using testrecords::Numbers;
using updating::remote::PackageEntryType;

// The lambda keeps its own copy of the name, because the path may be asked for long after the
// caller's temporary string is gone.
ErrorContext rootNamed(const std::string& name) {
    return ErrorContext([name] { return name; });
}

// Reads in two steps and skips the binding when parsing failed, so a parse error stands alone and
// the object is left as it was. The errors are returned by value since the context dies here. An
// object that already holds data is read over, which NestedPaths relies on.
template <class T>
ErrorCollection readInto(T& object, const std::string& text) {
    ErrorContext ctx([] { return std::string("R"); });
    const Json::Value value = reflection::json::parseJson(text, ctx);
    if (!ctx.hasErrors()) reflection::json::fromJson(reflection::typeOf<T>(), &object, value, ctx);
    return ctx.errors();
}

// One reading case: the text, a check of the record read from it, the expected errors.
template <class T>
struct ReadCase {
    const char* json;
    // Checked even when errors are expected, so a case also fixes what a failed read leaves
    // behind.
    std::function<bool(const T&)> holds;
    ErrorCollection errors;
};

// Each case gets a new record, so no value carries over from one case to the next. The index and
// the text are printed on failure because the cases have no names.
template <class T>
void runReadCases(const std::vector<ReadCase<T>>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        T record;
        EXPECT_EQ(readInto(record, cases[i].json), cases[i].errors) << i << ": " << cases[i].json;
        EXPECT_TRUE(cases[i].holds(record)) << i << ": " << cases[i].json;
    }
}

TEST(JsonBinding, LaunchAttemptsFileCases) {
    struct Case {
        const char* json;
        int version;
        std::vector<std::string> attempts;
        ErrorCollection errors;
    };
    // With both "version" and "VERSION" present, byte order puts "VERSION" first: 4 is stored,
    // then 3 replaces it, and the error names the registered spelling. A fraction is cut off (2.9
    // gives 2), while 3000000000 exceeds a 32-bit int and leaves 0. A wrong array element keeps
    // its slot as an empty string, so the positions of the others don't shift.
    const std::vector<Case> cases = {
        {R"({"version":3,"attempts":["a","b"]})", 3, {"a", "b"}, {}},
        {R"({"Version":3})", 3, {}, {}},
        {R"({"version":3,"VERSION":4})", 3, {}, {{"R.version", "Field has multiple values"}}},
        {R"({"version":"3"})", 0, {}, {{"R.version", "Expected integer"}}},
        {R"({"versions":1})", 0, {}, {{"R.versions", "Unknown key"}}},
        {R"({"":1})", 0, {}, {{"R.", "Invalid component entry key, expected string"}}},
        {R"({"attempts":3})", 0, {}, {{"R.attempts", "Expected array"}}},
        {R"({"attempts":["a",2]})", 0, {"a", ""}, {{"R.attempts[1]", "Expected string value"}}},
        {R"({"version":2.9})", 2, {}, {}},
        {R"({"version":3000000000})", 0, {}, {{"R.version", "Value out of range"}}},
        {R"([])", 0, {}, {{"R", "Expected object"}}},
        {R"({"attempts":[1,true,"c",null]})",
         0,
         {"", "", "c", ""},
         {{"R.attempts[0]", "Expected string value"},
          {"R.attempts[1]", "Expected string value"},
          {"R.attempts[3]", "Expected string value"}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        LaunchAttemptsFile file;
        const ErrorCollection errors = readInto(file, cases[i].json);
        EXPECT_EQ(errors, cases[i].errors) << i << ": " << cases[i].json;
        EXPECT_EQ(file.version, cases[i].version) << i << ": " << cases[i].json;
        EXPECT_EQ(file.attempts, cases[i].attempts) << i << ": " << cases[i].json;
    }
}

TEST(JsonBinding, ParseFailuresAreOneErrorUnderTheRoot) {
    // The inputs cover a repeated key, text that ends early, a missing colon and forms that are
    // not JSON, such as single quotes and a number as a key.
    for (const char* text : {R"({"a":1,"a":2})", "", "{", "[1,", "{\"a\" 1}", "'single'", "NaN", "{1:2}"}) {
        ErrorContext ctx([] { return std::string("R"); });
        const Json::Value value = reflection::json::parseJson(text, ctx);
        // ASSERT rather than EXPECT, because the next line dereferences begin(), which an empty
        // collection doesn't allow.
        ASSERT_EQ(ctx.errors().size(), 1u) << text;
        EXPECT_EQ(ctx.errors().begin()->first, "R") << text;
    }
    ErrorContext dup([] { return std::string("R"); });
    reflection::json::parseJson(R"({"a":1,"a":2})", dup);
    // The message has to name the repeated key; only a part is searched for, so the rest of the
    // wording may change.
    EXPECT_NE(dup.errors().begin()->second.find("Duplicate key: 'a'"), std::string::npos);

    // jsoncpp defaults stay: comments, trailing text after the root.
    ErrorContext ok([] { return std::string("R"); });
    const Json::Value value = reflection::json::parseJson("// note\n{\"a\": 1} trailing", ok);
    EXPECT_FALSE(ok.hasErrors());
    EXPECT_EQ(value["a"].asInt(), 1);
}

// Members come in byte order ("ID" before "id"); each finds the field the case-insensitive rule
// gives, the first registered of a name's spellings, whether it is spelled as registered or not.
TEST(JsonBinding, MembersFindTheFieldOfTheCaseInsensitiveRule) {
    using testrecords::CaseTwins;
    // For {"ID":1,"id":2} the lower field first takes 1 from "ID" and then 2 from "id". The second
    // hit is reported under the registered name, and upper stays 0 in each case, even when the
    // text spells "ID" exactly.
    runReadCases<CaseTwins>({
        {R"({"id":5})", [](const CaseTwins& t) { return t.lower == 5 && t.upper == 0; }, {}},
        {R"({"ID":5})", [](const CaseTwins& t) { return t.lower == 5 && t.upper == 0; }, {}},
        {R"({"Id":5})", [](const CaseTwins& t) { return t.lower == 5 && t.upper == 0; }, {}},
        {R"({"ID":1,"id":2})",
         [](const CaseTwins& t) { return t.lower == 2 && t.upper == 0; },
         {{"R.id", "Field has multiple values"}}},
        {R"({"ID":2,"iD":3,"z":4})",
         [](const CaseTwins& t) { return t.lower == 3 && t.upper == 0; },
         {{"R.id", "Field has multiple values"}, {"R.z", "Unknown key"}}},
    });
    // The second spelling replaces the array read from the first: the result is {"b"}, not
    // {"a","b"}. An unknown key afterwards is still reported, so a repeated field doesn't stop the
    // read.
    runReadCases<LaunchAttemptsFile>({
        {R"({"ATTEMPTS":["a"],"Version":2,"attempts":["b"],"zzz":0})",
         [](const LaunchAttemptsFile& f) { return f.version == 2 && f.attempts == std::vector<std::string>{"b"}; },
         {{"R.attempts", "Field has multiple values"}, {"R.zzz", "Unknown key"}}},
    });
}

// The limits used for ul and l are those of a 64-bit long, so the table holds on platforms where
// long has that width. Cases whose check returns true without looking at the record test the error
// alone and leave the field's value open.
TEST(JsonBinding, OtherTypesTable) {
    // An integer field is checked against its range before the fraction is dropped: -3.9 gives -3
    // for sc, and -0.0 is accepted for ul, but -0.5 is refused although cutting it would give 0.
    // The values next to a limit come in pairs, such as 127 and 128 for sc, or 2^64-1 and 2^64 for
    // ul. Floats differ: too large a number becomes infinity without an error. The tie between
    // FLT_MAX and the next step, 3.4028235677973366e38, already goes to infinity, while the value
    // just below it stays FLT_MAX.
    runReadCases<Numbers>({
        {R"({"ul":-1})", [](const Numbers& n) { return n.ul == 0; }, {{"R.ul", "Value out of range"}}},
        {R"({"ul":18446744073709551615})", [](const Numbers& n) { return n.ul == 18446744073709551615UL; }, {}},
        {R"({"ul":1e20})", [](const Numbers& n) { return n.ul == 0; }, {{"R.ul", "Value out of range"}}},
        {R"({"ul":18446744073709551616})",
         [](const Numbers& n) { return n.ul == 0; },
         {{"R.ul", "Value out of range"}}},
        {R"({"ul":"1"})", [](const Numbers& n) { return n.ul == 0; }, {{"R.ul", "Expected non-negative integer"}}},
        {R"({"ul":true})", [](const Numbers& n) { return n.ul == 0; }, {{"R.ul", "Expected non-negative integer"}}},
        {R"({"ul":-0.0})", [](const Numbers& n) { return n.ul == 0; }, {}},
        {R"({"ul":-0.5})", [](const Numbers&) { return true; }, {{"R.ul", "Value out of range"}}},
        {R"({"l":9223372036854775808})", [](const Numbers& n) { return n.l == 0; }, {{"R.l", "Value out of range"}}},
        {R"({"l":-9223372036854775808})", [](const Numbers& n) { return n.l == std::numeric_limits<long>::min(); }, {}},
        {R"({"l":9.3e18})", [](const Numbers& n) { return n.l == 0; }, {{"R.l", "Value out of range"}}},
        {R"({"l":1e300})", [](const Numbers& n) { return n.l == 0; }, {{"R.l", "Value out of range"}}},
        {R"({"l":-1e300})", [](const Numbers& n) { return n.l == 0; }, {{"R.l", "Value out of range"}}},
        {R"({"sc":127})", [](const Numbers& n) { return n.sc == 127; }, {}},
        {R"({"sc":128})", [](const Numbers& n) { return n.sc == 0; }, {{"R.sc", "Value out of range"}}},
        {R"({"sc":-3.9})", [](const Numbers& n) { return n.sc == -3; }, {}},
        {R"({"sc":"a"})", [](const Numbers&) { return true; }, {{"R.sc", "Expected integer"}}},
        {R"({"uc":255,"s":-32768})", [](const Numbers& n) { return n.uc == 255 && n.s == -32768; }, {}},
        {R"({"uc":256})", [](const Numbers& n) { return n.uc == 0; }, {{"R.uc", "Value out of range"}}},
        {R"({"ui":4294967295})", [](const Numbers& n) { return n.ui == 4294967295u; }, {}},
        {R"({"ui":4294967296})", [](const Numbers& n) { return n.ui == 0; }, {{"R.ui", "Value out of range"}}},
        {R"({"d":1.5,"f":2})", [](const Numbers& n) { return n.d == 1.5 && n.f == 2.0f; }, {}},
        {R"({"d":false})",
         [](const Numbers&) { return true; },
         {{"R.d", "Expected double-precision floating-point number"}}},
        {R"({"f":"x"})", [](const Numbers&) { return true; }, {{"R.f", "Expected floating-point number"}}},
        {R"({"f":1e300})", [](const Numbers& n) { return n.f == std::numeric_limits<float>::infinity(); }, {}},
        // Round to nearest: FLT_MAX as usually written, and what lies within half a step of it.
        {R"({"f":3.4028235e38})", [](const Numbers& n) { return n.f == std::numeric_limits<float>::max(); }, {}},
        {R"({"f":-3.4028235e38})", [](const Numbers& n) { return n.f == -std::numeric_limits<float>::max(); }, {}},
        {R"({"f":3.4028235677973362e38})",
         [](const Numbers& n) { return n.f == std::numeric_limits<float>::max(); },
         {}},
        {R"({"f":3.4028235677973366e38})",
         [](const Numbers& n) { return n.f == std::numeric_limits<float>::infinity(); },
         {}},
        {R"({"f":-3.5e38})", [](const Numbers& n) { return n.f == -std::numeric_limits<float>::infinity(); }, {}},
        {R"({"f":1.17549435e-38})", [](const Numbers& n) { return n.f == std::numeric_limits<float>::min(); }, {}},
    });
}

// An infinite float (what a number beyond float's range reads as) writes as a number that reads
// back as the same infinity.
TEST(JsonBinding, InfiniteFloatsReadBack) {
    for (const float f : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        Numbers written;
        written.f = f;
        const std::string text = reflection::json::writeText(written, "");
        // Jsoncpp by itself writes an infinite double as 1e+9999; this makes sure that form is not
        // what comes out.
        EXPECT_EQ(text.find("9999"), std::string::npos) << text;
        Numbers read;
        ErrorContext ctx = rootNamed("R");
        EXPECT_TRUE(reflection::json::readText(read, text, ctx)) << text;
        // Exact comparison is right here, since infinities of the same sign compare equal; it also
        // catches a lost sign.
        EXPECT_EQ(read.f, f) << text;
    }
}

TEST(JsonBinding, EnumOptionalVectorOfBoolMapAndSet) {
    // Enum names match without regard to case, and a refused name leaves the default File. For
    // hash, null gives an empty optional, whereas a value of the wrong kind leaves an optional
    // that holds an empty string; comparing with std::string() tells the two apart. The member
    // plain is not registered, so its key is unknown and it keeps 7.
    runReadCases<Entry>({
        {R"({"type":"link"})", [](const Entry& e) { return e.type == PackageEntryType::Link; }, {}},
        {R"({"type":"Symlink"})",
         [](const Entry& e) { return e.type == PackageEntryType::File; },
         {{"R.type", "Invalid enum value"}}},
        {R"({"type":2})",
         [](const Entry& e) { return e.type == PackageEntryType::File; },
         {{"R.type", "Expected enum name"}}},
        {R"({"hash":null})", [](const Entry& e) { return !e.hash; }, {}},
        {R"({"hash":5})",
         [](const Entry& e) { return e.hash == std::string(); },
         {{"R.hash", "Expected string value"}}},
        {R"({"hash":"ab"})", [](const Entry& e) { return e.hash == std::string("ab"); }, {}},
        {R"({"flags":[true,1]})",
         [](const Entry& e) {
             // The wrong second element still takes a slot, as false.
             return e.flags == std::vector<bool>{true, false};
         },
         {{"R.flags[1]", "Expected boolean value"}}},
        {R"({"flags":{}})", [](const Entry& e) { return e.flags.empty(); }, {{"R.flags", "Expected array"}}},
        {R"({"sizes":{"raw":1,"b":"x","a":2}})",
         [](const Entry& e) {
             // The key "b" stays in the map with a zero value although its number could not be
             // read.
             return e.sizes == std::map<std::string, int>{{"a", 2}, {"b", 0}, {"raw", 1}};
         },
         {{"R.sizes[b]", "Expected integer"}}},
        {R"({"sizes":[]})", [](const Entry& e) { return e.sizes.empty(); }, {{"R.sizes", "Expected object"}}},
        {R"({"tags":["b","a","b",3]})",
         [](const Entry& e) {
             // The two "b" merge, and the unreadable 3 adds an empty string. The error's index 3
             // counts positions in the JSON array, not in the set.
             return e.tags == std::set<std::string>{"", "a", "b"};
         },
         {{"R.tags[3]", "Expected string value"}}},
        {R"({"tags":"x"})", [](const Entry& e) { return e.tags.empty(); }, {{"R.tags", "Expected array"}}},
        {R"({"label":"x","plain":1})",
         [](const Entry& e) { return e.label == "x" && e.plain == 7; },
         {{"R.plain", "Unknown key"}}},
        {R"({})", [](const Entry& e) { return e.label == "none"; }, {}},
    });
}

TEST(JsonBinding, NestedPaths) {
    Manifest manifest;
    // Puts errors below a vector, a map and an optional in one document, so that one read has to
    // carry on after each of them.
    const ErrorCollection errors = readInto(manifest, R"({
        "entries": [{"path": "a"}, {"path": 1, "type": "dir"}],
        "byName": {"raw": {"sizes": {"k": "v"}}},
        "extra": {"flags": [false, "x"]},
        "name": 5
    })");
    // Members join the path with a dot, array positions and map keys with brackets. An optional
    // adds no step of its own, as "R.extra.flags[1]" shows.
    const ErrorCollection expected = {
        {"R.byName[raw].sizes[k]", "Expected integer"},
        {"R.entries[1].path", "Expected string value"},
        {"R.entries[1].type", "Invalid enum value"},
        {"R.extra.flags[1]", "Expected boolean value"},
        {"R.name", "Expected string value"},
    };
    EXPECT_EQ(errors, expected);
    ASSERT_EQ(manifest.entries.size(), 2u);
    EXPECT_EQ(manifest.entries[0].path, "a");
    EXPECT_EQ(manifest.entries[1].label, "none");  // failed elements stay value-initialised
    ASSERT_TRUE(manifest.extra.has_value());
    // The second false stands for the unreadable "x", not for a value from the text.
    EXPECT_EQ(manifest.extra->flags, (std::vector<bool>{false, false}));

    // A shorter array shrinks the vector, existing elements are read over.
    readInto(manifest, R"({"entries":[{"type":"Link"}]})");
    ASSERT_EQ(manifest.entries.size(), 1u);
    // The new text has no path for this element, so "a" is left from the first read: elements that
    // remain are updated in place, not reset.
    EXPECT_EQ(manifest.entries[0].path, "a");
    EXPECT_EQ(manifest.entries[0].type, PackageEntryType::Link);
}

TEST(JsonBinding, ErrorContextScopes) {
    ErrorContext root = rootNamed("cardellservices::get_brokard_response");
    // Counts how often the segment functions run, which is how the test sees when a path is built.
    int segmentCalls = 0;
    {
        ErrorContext result(root, [&] {
            ++segmentCalls;
            return std::string(".result");
        });
        ErrorContext build(result, [&] {
            ++segmentCalls;
            return std::string(".buildName");
        });
        EXPECT_EQ(segmentCalls, 0);  // paths are built only on need
        build.addError("Expected string value");
        build.addError("Expected string value");
        // Two errors but only two calls, one per segment: the second addError reuses the path
        // built for the first. Rebuilding it would make the count four.
        EXPECT_EQ(segmentCalls, 2);
        // A collecting scope holds its errors back from the parent until they are merged. With a
        // null segment function it adds nothing to the path, so "[2]" directly follows the root's
        // name.
        ErrorContext collecting(root, nullptr, ErrorContext::Scope::Collecting);
        ErrorContext element(collecting, [] { return std::string("[2]"); });
        element.addError("Expected array");
        // The two equal errors of build count as one, and the one under collecting has not arrived
        // yet.
        EXPECT_EQ(root.errors().size(), 1u);
        // Must run while the scope is alive; this call is what brings the held error into the
        // root.
        collecting.mergeIntoParent();
    }
    const ErrorCollection expected = {
        {"cardellservices::get_brokard_response.result.buildName", "Expected string value"},
        {"cardellservices::get_brokard_response[2]", "Expected array"}};
    EXPECT_EQ(root.errors(), expected);
    EXPECT_EQ(root.path(), "cardellservices::get_brokard_response");

    ErrorCollection given;
    // This context writes straight into the caller's collection, which must therefore outlive it.
    ErrorContext into([] { return std::string("G"); }, given);
    into.addError("m");
    EXPECT_EQ(given.size(), 1u);
}

TEST(JsonBinding, SegmentScopesBuildPathsOnlyOnNeed) {
    using reflection::json::Segment;
    ErrorContext root = rootNamed("R");
    {
        ErrorContext member(root, Segment::member("files"));
        ErrorContext element(member, Segment::element(12));
        ErrorContext key(element, Segment::key("raw"));
        // A member with an empty name still adds its dot, which is why the path below ends in
        // "[raw].".
        ErrorContext empty(key, Segment::member(""));
        EXPECT_FALSE(root.hasErrors());
        // Reported before the shorter path but listed after it below: the collection is ordered by
        // content, so the order of reporting plays no part in the comparison.
        empty.addError("Invalid component entry key, expected string");
        key.addError("Expected integer");
        EXPECT_EQ(key.path(), "R.files[12][raw]");
    }
    const ErrorCollection expected = {{"R.files[12][raw]", "Expected integer"},
                                      {"R.files[12][raw].", "Invalid component entry key, expected string"}};
    EXPECT_EQ(root.errors(), expected);
}

// Records all of whose members are set, for a golden comparison of written text.
Manifest sampleManifest() {
    Manifest m;
    m.name = "caf\xc3\xa9 \"q\"\n";
    Entry a;
    a.path = "bin/launcher";
    a.type = PackageEntryType::Directory;
    a.hash = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    a.flags = {true, false};
    // Given out of order on purpose of the comparison: the map writes "lzma" before "raw", as the
    // set below writes "a" before "z".
    a.sizes = {{"raw", 10}, {"lzma", -3}};
    a.tags = {"z", "a"};
    Entry b;
    // A value without a registered name, which is written as "INVALID". The reader would refuse
    // that text, so this record can't make a round trip as it is.
    b.type = static_cast<PackageEntryType>(9);
    m.entries = {a, b};
    m.byName["a"] = a;
    return m;
}

TEST(JsonBinding, WrittenTextIsJsoncppsDefaultWriterOutput) {
    const Manifest m = sampleManifest();
    const std::string written = reflection::json::writeText(m);
    // Members stand in byte order, not in order of declaration. The second entry shows what is
    // left out: its empty optional hash and empty map sizes are missing, while its empty vectors
    // appear as []. The optional extra is not set by the sample, so it is absent too.
    const std::string golden = "{\n"
                               "\t\"byName\" : \n\t{\n\t\t\"a\" : \n\t\t{\n"
                               "\t\t\t\"flags\" : \n\t\t\t[\n\t\t\t\ttrue,\n\t\t\t\tfalse\n\t\t\t],\n"
                               "\t\t\t\"hash\" : \"da39a3ee5e6b4b0d3255bfef95601890afd80709\",\n"
                               "\t\t\t\"label\" : \"none\",\n"
                               "\t\t\t\"path\" : \"bin/launcher\",\n"
                               "\t\t\t\"sizes\" : \n\t\t\t{\n\t\t\t\t\"lzma\" : -3,\n\t\t\t\t\"raw\" : 10\n\t\t\t},\n"
                               "\t\t\t\"tags\" : \n\t\t\t[\n\t\t\t\t\"a\",\n\t\t\t\t\"z\"\n\t\t\t],\n"
                               "\t\t\t\"type\" : \"Directory\"\n"
                               "\t\t}\n\t},\n"
                               "\t\"entries\" : \n\t[\n"
                               "\t\t{\n"
                               "\t\t\t\"flags\" : \n\t\t\t[\n\t\t\t\ttrue,\n\t\t\t\tfalse\n\t\t\t],\n"
                               "\t\t\t\"hash\" : \"da39a3ee5e6b4b0d3255bfef95601890afd80709\",\n"
                               "\t\t\t\"label\" : \"none\",\n"
                               "\t\t\t\"path\" : \"bin/launcher\",\n"
                               "\t\t\t\"sizes\" : \n\t\t\t{\n\t\t\t\t\"lzma\" : -3,\n\t\t\t\t\"raw\" : 10\n\t\t\t},\n"
                               "\t\t\t\"tags\" : \n\t\t\t[\n\t\t\t\t\"a\",\n\t\t\t\t\"z\"\n\t\t\t],\n"
                               "\t\t\t\"type\" : \"Directory\"\n"
                               "\t\t},\n"
                               "\t\t{\n"
                               "\t\t\t\"flags\" : [],\n"
                               "\t\t\t\"label\" : \"none\",\n"
                               "\t\t\t\"path\" : \"\",\n"
                               "\t\t\t\"tags\" : [],\n"
                               "\t\t\t\"type\" : \"INVALID\"\n"
                               "\t\t}\n"
                               "\t],\n"
                               "\t\"name\" : \"caf\\u00e9 \\\"q\\\"\\n\"\n"
                               "}";
    EXPECT_EQ(written, golden);

    // The same bytes as jsoncpp's own stream output of the written value.
    const Json::Value value = reflection::json::write(m);
    std::ostringstream stream;
    stream << value;
    EXPECT_EQ(written, stream.str());
    Json::StreamWriterBuilder oneLine;
    oneLine["indentation"] = "";
    // The second argument of writeText has to act like the builder's indentation setting, so both
    // must give the same bytes.
    EXPECT_EQ(reflection::json::writeText(m, ""), Json::writeString(oneLine, value));

    // Round trip of a record whose values all have names.
    Manifest named = m;
    // Replaces the nameless enum value, which would otherwise come back as an error and a default.
    named.entries[1].type = PackageEntryType::Link;
    const std::string namedText = reflection::json::writeText(named);
    Manifest back;
    EXPECT_TRUE(readInto(back, namedText).empty());
    // Comparing the text written again checks the nested records without going through them member
    // by member.
    EXPECT_EQ(reflection::json::writeText(back), namedText);
}

TEST(JsonBinding, WritingEmptyMembers) {
    Entry entry;
    const Json::Value value = reflection::json::write(entry);
    EXPECT_FALSE(value.isMember("hash"));   // empty optional: null, left out
    EXPECT_FALSE(value.isMember("sizes"));  // empty map: null, left out
    ASSERT_TRUE(value.isMember("flags"));   // empty vector: empty array
    EXPECT_TRUE(value["flags"].isArray());
    EXPECT_EQ(value["flags"].size(), 0u);
    EXPECT_EQ(value["type"].asString(), "File");
    // The keys are sorted, so "s" stands before "sc" and "uc" before "ui", whatever the order of
    // declaration.
    EXPECT_EQ(reflection::json::writeText(Numbers{}, ""),
              R"({"d":0.0,"f":0.0,"l":0,"s":0,"sc":0,"uc":0,"ui":0,"ul":0})");
    Numbers big;
    // The largest unsigned 64-bit value would change if it went through a signed integer or a
    // double on its way.
    big.ul = 18446744073709551615UL;
    // A signed char has to be written as a number and not as a character.
    big.sc = -5;
    EXPECT_EQ(reflection::json::write(big)["ul"].asUInt64(), 18446744073709551615UL);
    EXPECT_EQ(reflection::json::write(big)["sc"].asInt(), -5);
}

// Every JSON value of a valid document replaced by every kind of value, and every prefix of its
// text: the reader records errors and never crashes.
void mutations(const Json::Value& root, Json::Value& node, std::vector<Json::Value>& out) {
    // Built once and shared by the recursive calls: eight plain values and one nested object, so
    // every node visited adds nine variants.
    static const std::vector<Json::Value> kinds = [] {
        std::vector<Json::Value> v{Json::Value(),
                                   Json::Value(true),
                                   Json::Value(-1),
                                   Json::Value(1.5),
                                   Json::Value("s"),
                                   Json::Value(Json::arrayValue),
                                   Json::Value(Json::objectValue),
                                   Json::Value(Json::UInt64(18446744073709551615UL))};
        Json::Value nested(Json::objectValue);
        // Indexing a null value turns it into an object or array, so this line makes {"x":["y"]}.
        nested["x"][0] = Json::Value("y");
        v.push_back(nested);
        return v;
    }();
    // node refers to a place inside root, so assigning to it changes the whole document, and
    // push_back then stores a full copy of that. The saved value is needed to undo this.
    const Json::Value saved = node;
    for (const Json::Value& kind : kinds) {
        node = kind;
        out.push_back(root);
    }
    // Must come before the recursion: the children to visit were lost with the replacement, and
    // the later variants should differ from the valid document in one place only.
    node = saved;
    if (node.isObject() || node.isArray())
        for (auto it = node.begin(); it != node.end(); ++it)
            mutations(root, *it, out);
}

TEST(JsonBinding, MalformedInputAtEveryLevelYieldsErrors) {
    const std::string valid = reflection::json::writeText(sampleManifest());
    Json::Value root;
    {
        ErrorContext ctx = rootNamed("R");
        root = reflection::json::parseJson(valid, ctx);
        ASSERT_FALSE(ctx.hasErrors());
    }
    std::vector<Json::Value> variants;
    mutations(root, root, variants);
    // Guards the test itself: if the helper produced little or nothing, the loop below would prove
    // nothing.
    ASSERT_GT(variants.size(), 100u);
    std::size_t withErrors = 0;
    for (const Json::Value& variant : variants) {
        Manifest m;
        ErrorContext ctx = rootNamed("R");
        reflection::json::fromJson(reflection::typeOf<Manifest>(), &m, variant, ctx);
        // A bool adds 0 or 1. Not every variant is wrong, since a string replaced by "s" is still
        // a string, so the test asks only for more than half.
        withErrors += ctx.hasErrors();
        // The result is dropped; the call shows that a partly read record can still be written.
        reflection::json::write(m);
    }
    EXPECT_GT(withErrors, variants.size() / 2);

    // n stops one short of the full length. The text ends with its closing brace, so each prefix
    // is incomplete and must give an error.
    for (std::size_t n = 0; n < valid.size(); ++n) {
        Manifest m;
        ErrorContext ctx = rootNamed("R");
        reflection::json::parseJsonInto(&m, reflection::typeOf<Manifest>(), std::string_view(valid).substr(0, n), ctx);
        EXPECT_TRUE(ctx.hasErrors()) << n;
    }
    // Very deep nesting must end in a recorded error, without using up the stack or letting an
    // exception out. The third text nests below a member instead of at the root.
    for (const std::string& text :
         {std::string(100000, '['), std::string(100000, '{'), std::string("{\"a\":") + std::string(5000, '[')}) {
        Manifest m;
        ErrorContext ctx = rootNamed("R");
        reflection::json::parseJsonInto(&m, reflection::typeOf<Manifest>(), text, ctx);
        EXPECT_TRUE(ctx.hasErrors());
    }
}

// A read that owns its value releases each member and element once read; what it reads and
// reports must be what the read of a kept value gives, also past the bound on kept errors.
TEST(JsonBinding, AReadThatReleasesTheValueReadsTheSame) {
    const std::string valid = reflection::json::writeText(sampleManifest());
    Json::Value root;
    {
        ErrorContext ctx = rootNamed("R");
        root = reflection::json::parseJson(valid, ctx);
        ASSERT_FALSE(ctx.hasErrors());
    }
    // Starts with the undamaged document, so the two ways of reading are compared without errors
    // as well.
    std::vector<Json::Value> variants{root};
    mutations(root, root, variants);
    Json::Value crowded(Json::objectValue);  // more errors than are kept
    // Each path is a number where a string is expected, which gives 150 errors against the 100
    // that are kept.
    for (int i = 0; i < 150; ++i)
        crowded["entries"][i]["path"] = i;
    // Two spellings of one field add a repeated-field error. Byte order reads "NAME" first, so
    // "first" is the value that stays.
    crowded["Name"] = "first";
    crowded["NAME"] = "second";
    variants.push_back(crowded);
    for (std::size_t i = 0; i < variants.size(); ++i) {
        Manifest kept;
        ErrorContext keptCtx = rootNamed("R");
        reflection::json::fromJson(reflection::typeOf<Manifest>(), &kept, variants[i], keptCtx);
        Manifest released;
        ErrorContext releasedCtx = rootNamed("R");
        // The temporary copy picks the read that owns its value. Passing variants[i] itself would
        // pick the other one, and the copy also keeps the variant intact.
        reflection::json::fromJson(reflection::typeOf<Manifest>(), &released, Json::Value(variants[i]), releasedCtx);
        EXPECT_EQ(releasedCtx.errors(), keptCtx.errors()) << i;
        // Written values are compared because equal errors alone would not show that the records
        // match.
        EXPECT_EQ(reflection::json::write(released), reflection::json::write(kept)) << i;
    }
}

struct Hooked {
    int a = REFLECT(a, "a");
};

struct HookedInside {
    Hooked first = REFLECT(first, "first");
    std::vector<Hooked> list = REFLECT(list, "list");
    int after = REFLECT(after, "after");
};

TEST(JsonBinding, ExceptionsInsideTheBindingBecomeErrors) {
    Hooked hooked;
    // This table belongs to the type, not to the object: a hook added here acts on every later
    // read of a Hooked, also inside other records. Each hook is therefore removed before the next
    // step.
    reflection::StructFields* fields = reflection::detail::_getStructFields<Hooked>();
    // asInt throws for a string that is not a number. The hook sees the whole object, so the error
    // lands on "R"; that "R.a" is not reported as well shows the fields are not read once a hook
    // has thrown.
    fields->readHooks.push_back([](const Json::Value& v) { (void)v["a"].asInt(); });  // throws for a string
    ErrorContext ctx = rootNamed("R");
    reflection::json::readText(hooked, R"({"a":"text"})", ctx);
    ASSERT_EQ(ctx.errors().size(), 1u);
    EXPECT_EQ(ctx.errors().begin()->first, "R");
    fields->readHooks.clear();

    // Any standard exception of a hook becomes an error; an allocation failure goes on.
    fields->readHooks.push_back([](const Json::Value&) { throw std::runtime_error("hook refused"); });
    ErrorContext refused = rootNamed("R");
    EXPECT_FALSE(reflection::json::readText(hooked, R"({"a":1})", refused));
    EXPECT_EQ(refused.errors(), (ErrorCollection{{"R", "hook refused"}}));

    // Inside a record: reported at the value's own scope, and the read goes on with what follows.
    HookedInside inside;
    ErrorContext scoped = rootNamed("R");
    // Members are read in byte order, so "list" is what follows "first". Three separate errors
    // show that neither a failed member nor a failed element stops the read.
    EXPECT_FALSE(reflection::json::readText(inside, R"({"first":{"a":1},"list":[{"a":2},{"a":3}],"after":5})", scoped));
    EXPECT_EQ(
        scoped.errors(),
        (ErrorCollection{{"R.first", "hook refused"}, {"R.list[0]", "hook refused"}, {"R.list[1]", "hook refused"}}));
    EXPECT_EQ(inside.after, 5);
    // Both elements keep their slots although the hook refused them.
    EXPECT_EQ(inside.list.size(), 2u);
    fields->readHooks.clear();
    fields->readHooks.push_back([](const Json::Value&) { throw std::bad_alloc(); });
    ErrorContext exhausted = rootNamed("R");
    // Running out of memory says nothing about the input, so it is passed on to the caller and not
    // turned into an error.
    EXPECT_THROW(reflection::json::readText(hooked, R"({"a":1})", exhausted), std::bad_alloc);
    fields->readHooks.clear();

    // Lets a record be read from a JSON string instead of an object. The cast relies on this table
    // being Hooked's own, so the pointer refers to a Hooked.
    fields->fromString = [](void* object, const std::string& text) {
        static_cast<Hooked*>(object)->a = std::stoi(text);
    };
    ErrorContext good = rootNamed("R");
    EXPECT_TRUE(reflection::json::readText(hooked, R"("42")", good));
    EXPECT_EQ(hooked.a, 42);
    ErrorContext bad = rootNamed("R");
    EXPECT_FALSE(reflection::json::readText(hooked, R"("forty")", bad));
    EXPECT_EQ(bad.errors().size(), 1u);
    HookedInside inside2;
    ErrorContext badInside = rootNamed("R");
    EXPECT_FALSE(reflection::json::readText(inside2, R"({"list":["1","two","3"],"first":"x","after":6})", badInside));
    // The message is the exception's what(); "stoi" is the text libstdc++ gives, and another
    // standard library may word it differently.
    EXPECT_EQ(badInside.errors(), (ErrorCollection{{"R.first", "stoi"}, {"R.list[1]", "stoi"}}));
    ASSERT_EQ(inside2.list.size(), 3u);
    // The elements around the failed one are converted, so "1" and "3" arrive at positions 0 and
    // 2.
    EXPECT_EQ(inside2.list[0].a, 1);
    EXPECT_EQ(inside2.list[2].a, 3);
    EXPECT_EQ(inside2.after, 6);
    // The table outlives the test, so a converter left here would change how later reads treat
    // strings given for a Hooked.
    fields->fromString.reset();
}

struct Crumb {
    std::string message = REFLECT(message, "message");
    int level = REFLECT(level, "level");
};

// The map key becomes part of the path of each error below it, which lets one long key multiply
// the size of the error text.
struct Crumbs {
    std::map<std::string, std::vector<Crumb>> byCategory = REFLECT(byCategory, "byCategory");
};

// A small document with a long map key and arrays of wrong kinds: every error would repeat the key.
TEST(JsonBinding, ErrorsOfOneReadAreBoundedInCountAndText) {
    const std::string key(6000, 'k');
    std::string document = R"({"byCategory":{")" + key + R"(":[)";
    // Alternates two kinds of mistake: even positions hold an object with a bad level, odd ones a
    // number where an object belongs. The true added after the loop is the 20,001st element and
    // closes the list without a trailing comma.
    for (int i = 0; i < 20000; ++i)
        document += i % 2 ? "1," : R"({"level":"x"},)";
    document += R"(true],"short":[1,2,3]}})";
    // The document has about 166,000 bytes: 10,000 pairs of 16 bytes and the 6,000 of the key.
    // Unshortened, the paths alone would take some 120 million.
    ASSERT_LT(document.size(), 200'000u);

    Crumbs crumbs;
    ErrorContext ctx = rootNamed("R");
    EXPECT_FALSE(reflection::json::readText(crumbs, document, ctx));
    const ErrorCollection& errors = ctx.errors();
    // One more than the bound, because a last entry at the root states how many errors were not
    // kept.
    ASSERT_EQ(errors.size(), ErrorContext::kMaxErrors + 1);
    std::size_t text = 0;
    for (const auto& [path, message] : errors) {
        EXPECT_LE(path.size(), ErrorContext::kMaxText);
        EXPECT_LE(message.size(), ErrorContext::kMaxText);
        text += path.size() + message.size();
    }
    // The total follows from the two bounds, a path and a message for each entry, and so does not
    // grow with the input.
    EXPECT_LE(text, (ErrorContext::kMaxErrors + 1) * 2 * ErrorContext::kMaxText);
    // 20,001 elements of the long key and 3 of the short one are wrong; 100 are kept.
    EXPECT_EQ(errors.count({"R", "19904 more errors not kept"}), 1u);
    // A shortened path keeps its start and its end.
    const std::string head = "R.byCategory[" + std::string(241, 'k') + "...";
    EXPECT_EQ(errors.count({head + std::string(244, 'k') + "][0].level", "Expected integer"}), 1u);
    EXPECT_EQ(errors.count({head + std::string(250, 'k') + "][1]", "Expected object"}), 1u);
}

TEST(JsonBinding, ShortenedTextIsCutBetweenCharacters) {
    ErrorContext root = rootNamed("R");
    std::string accents;
    for (int i = 0; i < 400; ++i)
        accents += "\xc3\xa9";
    // The leading "x" shifts the two-byte characters to odd offsets, so a cut made at an even
    // offset would fall inside one.
    root.addError("x" + accents);  // 801 bytes; a cut inside a character would split a pair
    const std::string& message = root.errors().begin()->second;
    EXPECT_LE(message.size(), ErrorContext::kMaxText);
    const std::size_t gap = message.find("...");
    ASSERT_NE(gap, std::string::npos);
    EXPECT_EQ(gap % 2, 1u);  // "x" and whole two-byte characters before it
    // What follows the three dots must again be whole pairs, so its length is even; an odd one
    // would mean that the tail starts in the middle of a character.
    EXPECT_EQ((message.size() - gap - 3) % 2, 0u);
}

}  // namespace
