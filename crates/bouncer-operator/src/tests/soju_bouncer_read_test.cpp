/*
 * Tests how JSON text is read into the SojuBouncer types: defaults, skipped keys, the array form,
 * and the exact error for each kind of bad input. Most tests read a small document and compare
 * whole values, so a field that is filled by mistake shows up too. Error messages are compared in
 * full, including the path to the offending value, which makes their wording part of what is
 * tested. Failure tables pass through a shared helper or a loop, with a case name in the output.
 */
#include <gtest/gtest.h>

#include <string>

#include "kube/reader.h"
#include "types/soju_bouncer.h"

namespace bouncer_operator::types {
namespace {

using kube::ErrorKind;
using kube::mapping::from_json;

// apiVersion and kind are deliberately wrong for this type: the reader does not check them.
TEST(SojuBouncerRead, SpecWithOnlyHostnameTakesDefaults) {
    auto r = from_json<SojuBouncer>(
        R"({"apiVersion":"whatever/v9","kind":"Other","metadata":{"name":"b"},"spec":{"hostname":"irc.example"}})");
    ASSERT_TRUE(r) << r.error().message;
    const SojuBouncer& b = r.value();
    EXPECT_EQ(b.metadata.name, "b");
    EXPECT_EQ(b.spec.hostname, "irc.example");
    // Comparing the whole spec checks the other seven fields at once; each {} stands for that
    // field's empty value.
    EXPECT_EQ(b.spec, (SojuBouncerSpec{"irc.example", {}, {}, {}, {}, {}, {}, {}}));
    EXPECT_FALSE(b.status);
}

// Sets every field of the spec, and adds unknown keys in the metadata and the spec that must be
// skipped with everything nested in them.
TEST(SojuBouncerRead, FullDocument) {
    auto r = from_json<SojuBouncer>(R"({
    "metadata": {"name": "b", "namespace": "chat", "uid": "1234", "generation": 7,
                 "labels": {"team": "irc"}, "unknownMeta": [1, {"x": null}]},
    "spec": {
      "hostname": "irc.example", "hostname_cloak": "cloak.example", "title": "Bouncer",
      "listeners": [{"address": "ircs://:6697", "tls": true}, {"address": ":8080", "websocket": true}],
      "tls": {"issuer_ref": {"name": "le", "kind": "ClusterIssuer"}, "dns_names": ["irc.example"]},
      "route": {"host": "chat.example"},
      "resources": {"requests": {"memory": "64Mi"}, "limits": {"memory": "128Mi", "cpu": "500m"}},
      "auth": {"oauth2_url": "https://auth.example/x", "secret_ref": "auth-secret"},
      "extra": {"ignored": true}
    },
    "status": {"conditions": [{"type": "Ready", "status": "True", "reason": "Up", "message": "",
                               "last_transition_time": "2024-01-01T00:00:00Z"}],
               "observed_generation": 7}
  })");
    ASSERT_TRUE(r) << r.error().message;
    const SojuBouncer& b = r.value();
    EXPECT_EQ(b.metadata.namespace_, "chat");
    EXPECT_EQ(b.metadata.generation, 7);
    EXPECT_EQ(b.metadata.labels.at("team"), "irc");
    // The two listeners each set a different flag, so a mix-up of tls and websocket would show.
    EXPECT_EQ(b.spec.listeners, (std::vector<Listener>{{"ircs://:6697", true, false}, {":8080", false, true}}));
    ASSERT_TRUE(b.spec.tls);
    EXPECT_EQ(b.spec.tls->issuer_ref, (IssuerRef{"le", "ClusterIssuer"}));
    EXPECT_EQ(b.spec.route, RouteSpec{"chat.example"});
    ASSERT_TRUE(b.spec.resources);
    // The values stand in field order, memory before cpu, whichever order the JSON uses. Requests
    // leave cpu out, so it stays unset.
    EXPECT_EQ(b.spec.resources->requests, (ResourceList{"64Mi", std::nullopt}));
    EXPECT_EQ(b.spec.resources->limits, (ResourceList{"128Mi", "500m"}));
    EXPECT_EQ(b.spec.auth, (AuthSpec{"https://auth.example/x", "auth-secret"}));
    ASSERT_TRUE(b.status);
    EXPECT_EQ(b.status->observed_generation, 7);
    ASSERT_EQ(b.status->conditions.size(), 1u);
    EXPECT_EQ(b.status->conditions[0].type_, "Ready");
}

// A null for an optional record reads the same as leaving it out, not as a status with default
// fields.
TEST(SojuBouncerRead, NullStatusIsAbsent) {
    auto r = from_json<SojuBouncer>(R"({"metadata":{},"spec":{"hostname":"h"},"status":null})");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(r.value().status);
}

// Keys match by exact spelling. "hostnameCloak", "Title", "webSocket" and "observedGeneration" are
// therefore unknown keys: they are skipped without an error and their fields keep the defaults.
TEST(SojuBouncerRead, IdentityOfAnyValueAndCamelCaseKeysAreSkipped) {
    // apiVersion is a number and kind an object here, which shows that their values are skipped
    // whatever their type.
    auto r = from_json<SojuBouncer>(
        R"({"apiVersion":5,"kind":{"a":[1,null]},"metadata":{},)"
        R"("spec":{"hostname":"h","hostnameCloak":"c","Title":"t","listeners":[{"address":"a","webSocket":true}]},)"
        R"("status":{"observedGeneration":3}})");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(r.value().spec.hostname_cloak);
    EXPECT_FALSE(r.value().spec.title);
    // websocket stays false, because "webSocket" did not set it.
    EXPECT_EQ(r.value().spec.listeners, std::vector<Listener>{{"a"}});
    ASSERT_TRUE(r.value().status);
    EXPECT_FALSE(r.value().status->observed_generation);
}

// The colons and brackets of the address are plain text to the reader; listener_port interprets
// them later.
TEST(SojuBouncerRead, ListenerWithOnlyAddressHasFlagsOff) {
    auto r = from_json<Listener>(R"({"address":"[::]:6697"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value(), (Listener{"[::]:6697", false, false}));
}

TEST(SojuBouncerRead, TextsAreKeptAsRead) {
    auto r = from_json<SojuBouncerSpec>(R"({"hostname":"  H\u00e9 \n","title":""})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value().hostname, "  H\xc3\xa9 \n");
    // An empty text counts as a value, so title is set to "" and not left unset.
    EXPECT_EQ(r.value().title, "");
}

// One row of a failure table. For errors that are neither Duplicate nor Missing, key is "", and
// the helper checks that as well.
struct Failure {
    const char* name;
    const char* text;
    ErrorKind kind;
    const char* key;      // for Duplicate and Missing
    const char* message;  // the whole report
};

// Reads each text as a T and compares kind, key and message with the row. T is the type at the top
// level, so the paths in the messages start from it.
template <class T>
void expect_failures(const std::vector<Failure>& cases) {
    for (const Failure& c : cases) {
        auto r = from_json<T>(c.text);
        // Needed before error() can be read. It ends the helper at the first text that is
        // accepted, so later rows are then not tried.
        ASSERT_FALSE(r) << c.name << ": " << c.text;
        EXPECT_EQ(r.error().kind, c.kind) << c.name << ": " << r.error().message;
        EXPECT_EQ(r.error().key, c.key) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
    }
}

// The path in a message depends on the kind of error. A missing or duplicate field is reported at
// the record that holds it, as in "at spec.tls", and a wrong type at the value itself, as in "at
// spec.listeners[0].tls". At the top level there is no path. A repeated key is refused even if
// both values are equal or the first is null, and null is refused for fields that are not
// optional.
TEST(SojuBouncerRead, ResourceFailures) {
    expect_failures<SojuBouncer>({
        {"no spec", R"({"metadata":{}})", ErrorKind::Missing, "spec", "missing field `spec`"},
        {"no metadata", R"({"spec":{"hostname":"h"}})", ErrorKind::Missing, "metadata", "missing field `metadata`"},
        {"no hostname", R"({"metadata":{},"spec":{"title":"t"}})", ErrorKind::Missing, "hostname",
         "missing field `hostname` at spec"},
        {"camel case is another key", R"({"metadata":{},"spec":{"hostName":"h"}})", ErrorKind::Missing, "hostname",
         "missing field `hostname` at spec"},
        {"hostname twice, equal", R"({"metadata":{},"spec":{"hostname":"h","hostname":"h"}})", ErrorKind::Duplicate,
         "hostname", "duplicate field `hostname` at spec"},
        {"optional twice after null", R"({"metadata":{},"spec":{"hostname":"h","title":null,"title":"x"}})",
         ErrorKind::Duplicate, "title", "duplicate field `title` at spec"},
        {"status twice", R"({"metadata":{},"spec":{"hostname":"h"},"status":null,"status":{}})", ErrorKind::Duplicate,
         "status", "duplicate field `status`"},
        {"tls without dns_names",
         R"({"metadata":{},"spec":{"hostname":"h","tls":{"issuer_ref":{"name":"n","kind":"k"}}}})", ErrorKind::Missing,
         "dns_names", "missing field `dns_names` at spec.tls"},
        {"issuer without kind",
         R"({"metadata":{},"spec":{"hostname":"h","tls":{"issuer_ref":{"name":"n"},"dns_names":[]}}})",
         ErrorKind::Missing, "kind", "missing field `kind` at spec.tls.issuer_ref"},
        {"flag as text", R"({"metadata":{},"spec":{"hostname":"h","listeners":[{"address":"a","tls":"yes"}]}})",
         ErrorKind::Type, "", "invalid type: string \"yes\", expected a boolean at spec.listeners[0].tls"},
        {"null flag", R"({"metadata":{},"spec":{"hostname":"h","listeners":[{"address":"a","websocket":null}]}})",
         ErrorKind::Type, "", "invalid type: null, expected a boolean at spec.listeners[0].websocket"},
        {"null list", R"({"metadata":{},"spec":{"hostname":"h","listeners":null}})", ErrorKind::Type, "",
         "invalid type: null, expected a sequence at spec.listeners"},
        {"null required text", R"({"metadata":{},"spec":{"hostname":null}})", ErrorKind::Type, "",
         "invalid type: null, expected a string at spec.hostname"},
        {"null spec", R"({"metadata":{},"spec":null})", ErrorKind::Type, "",
         "invalid type: null, expected struct SojuBouncerSpec at spec"},
        {"number as text", R"({"metadata":{},"spec":{"hostname":5}})", ErrorKind::Type, "",
         "invalid type: integer `5`, expected a string at spec.hostname"},
        {"metadata as array", R"({"metadata":[],"spec":{"hostname":"h"}})", ErrorKind::Type, "",
         "invalid type: sequence, expected struct ObjectMeta at metadata"},
        {"label twice", R"({"metadata":{"labels":{"a":"1","a":"2"}},"spec":{"hostname":"h"}})", ErrorKind::Duplicate,
         "a", "duplicate key `a` at metadata.labels"},
        {"name twice in metadata", R"({"metadata":{"name":"a","name":"b"},"spec":{"hostname":"h"}})",
         ErrorKind::Duplicate, "name", "duplicate field `name` at metadata"},
        {"top level not an object", R"("text")", ErrorKind::Type, "",
         "invalid type: string \"text\", expected struct SojuBouncer"},
    });
}

// Covers both ends of the signed 64-bit range and the values just outside it, along with numbers
// that are whole but not written as integers.
TEST(SojuBouncerRead, ObservedGeneration) {
    // Takes the value as raw JSON text, so that its spelling reaches the parser: "1.0" must stay
    // distinct from 1.
    auto generation = [](const std::string& value) {
        return from_json<SojuBouncerStatus>(R"({"observed_generation":)" + value + "}");
    };
    EXPECT_EQ(generation("9223372036854775807").value().observed_generation, INT64_MAX);
    EXPECT_EQ(generation("-9223372036854775808").value().observed_generation, INT64_MIN);
    EXPECT_EQ(generation("0").value().observed_generation, 0);
    // Null leaves the field unset, which differs from the 0 on the line before.
    EXPECT_FALSE(generation("null").value().observed_generation);
    // "1.0" and "1e3" are whole numbers but count as floating point, so they are refused. The
    // first two values are integers too large for the field, and the last two are not numbers at
    // all.
    for (const char* bad : {"9223372036854775808", "18446744073709551615", "1.0", "1e3", "\"1\"", "true"}) {
        auto r = generation(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().kind, ErrorKind::Type) << bad;
    }
    EXPECT_EQ(generation("1.5").error().message,
              "invalid type: floating point `1.5`, expected i64 at observed_generation");
    // One above INT64_MAX is an integer of the wrong size, so the message says "invalid value"
    // where 1.5 gives "invalid type". The kind is Type in both cases.
    EXPECT_EQ(generation("9223372036854775808").error().message,
              "invalid value: integer `9223372036854775808`, expected i64 at observed_generation");
}

// Leaves out one key at a time. As the other four are present, the error must name exactly the one
// that is missing.
TEST(SojuBouncerRead, ConditionNamesEachMissingKey) {
    const std::vector<std::string> keys = {"type", "status", "reason", "message", "last_transition_time"};
    for (const std::string& missing : keys) {
        std::string text = "{";
        // A length above 1 means that an entry already follows the brace, so a comma is due. With
        // "type" missing, "status" is the first entry and gets none.
        for (const std::string& k : keys)
            if (k != missing) text += (text.size() > 1 ? "," : "") + ("\"" + k + "\":\"v\"");
        text += "}";
        auto r = from_json<Condition>(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().kind, ErrorKind::Missing);
        EXPECT_EQ(r.error().key, missing);
    }
}

// A record may also be written as an array that gives its fields by position. Fields at the end
// that have a default may be left off, and the result equals the one read from the object form.
TEST(SojuBouncerRead, ArrayForm) {
    auto spec = from_json<SojuBouncerSpec>(R"(["h"])");
    ASSERT_TRUE(spec) << spec.error().message;
    EXPECT_EQ(spec.value(), from_json<SojuBouncerSpec>(R"({"hostname":"h"})").value());

    // The second position is tls, so websocket is the one left at its default.
    auto listener = from_json<Listener>(R"(["a", true])");
    ASSERT_TRUE(listener);
    EXPECT_EQ(listener.value(), (Listener{"a", true, false}));

    // The forms mix freely: metadata is an object inside an array. In the spec, null holds the
    // place of hostname_cloak so that "t" lands in title, and [["x"]] is a list of one listener,
    // itself in array form.
    auto resource = from_json<SojuBouncer>(R"([{"name":"b"}, ["h", null, "t", [["x"]]], null])");
    ASSERT_TRUE(resource) << resource.error().message;
    EXPECT_EQ(resource.value().spec.title, "t");
    EXPECT_EQ(resource.value().spec.listeners, std::vector<Listener>{{"x"}});
    EXPECT_FALSE(resource.value().status);

    // The status array gives an empty list of conditions, then the generation 3.
    auto with_status = from_json<SojuBouncer>(R"([{}, ["h"], [[], 3]])");
    ASSERT_TRUE(with_status);
    EXPECT_EQ(with_status.value().status->observed_generation, 3);

    // Records whose every field has a default never fail for length.
    EXPECT_TRUE(from_json<ResourceRequirements>("[]"));
    EXPECT_TRUE(from_json<ResourceList>("[]"));
    EXPECT_TRUE(from_json<SojuBouncerStatus>("[]"));
}

// An array that stops before a field without a default fails, as does one with too many elements.
// The message gives the length found and the record's full number of fields, not the smallest
// number that would do.
TEST(SojuBouncerRead, ArrayFormLengthErrors) {
    struct Case {
        const char* name;
        // A plain function pointer, so that readers for different record types fit in one table.
        // The bool only says that reading worked; the value read is dropped.
        kube::Result<bool> (*read)(const char*);
        const char* text;
        const char* message;
    };
    // The pointer argument is there only to pass the type T, which is why the table hands in null
    // pointers. The lambda it returns captures nothing, so the unary plus can turn it into a
    // function pointer.
    auto as = []<class T>(T*) {
        return +[](const char* text) -> kube::Result<bool> {
            auto r = from_json<T>(text);
            if (r) return true;
            return r.error();
        };
    };
    // The first row differs from the object form: a status may be left out there, but in an array
    // its place must be filled, with null if need be. In the "nested" row the spec itself is long
    // enough, and the error comes from the empty listener inside it.
    const Case cases[] = {
        {"resource", as((SojuBouncer*)nullptr), R"([{}, ["h"]])",
         "invalid length 2, expected struct SojuBouncer with 3 elements"},
        {"resource empty", as((SojuBouncer*)nullptr), "[]",
         "invalid length 0, expected struct SojuBouncer with 3 elements"},
        {"spec", as((SojuBouncerSpec*)nullptr), "[]",
         "invalid length 0, expected struct SojuBouncerSpec with 8 elements"},
        {"listener", as((Listener*)nullptr), "[]", "invalid length 0, expected struct Listener with 3 elements"},
        {"tls", as((TlsSpec*)nullptr), R"([["n","k"]])", "invalid length 1, expected struct TlsSpec with 2 elements"},
        {"issuer", as((IssuerRef*)nullptr), R"(["n"])", "invalid length 1, expected struct IssuerRef with 2 elements"},
        {"route", as((RouteSpec*)nullptr), "[]", "invalid length 0, expected struct RouteSpec with 1 element"},
        {"auth", as((AuthSpec*)nullptr), "[]", "invalid length 0, expected struct AuthSpec with 2 elements"},
        {"condition", as((Condition*)nullptr), R"(["a","b","c","d"])",
         "invalid length 4, expected struct Condition with 5 elements"},
        {"too many", as((RouteSpec*)nullptr), R"(["a","b"])",
         "invalid length 2, expected struct RouteSpec with 1 element"},
        {"nested", as((SojuBouncerSpec*)nullptr), R"(["h", null, null, [[]]])",
         "invalid length 0, expected struct Listener with 3 elements at listeners[0]"},
    };
    for (const Case& c : cases) {
        auto r = c.read(c.text);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().kind, ErrorKind::Length) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
    }
}

// The texts are empty, unclosed, followed by stray text, not UTF-8, an unpaired surrogate escape,
// and an array with a trailing comma.
TEST(SojuBouncerRead, SyntaxErrors) {
    for (const char* text :
         {"", "{", R"({"metadata":{},"spec":{"hostname":"h"}} x)", "{\"a\":\"\xff\"}", R"({"a":"\ud800"})", "[1,]"}) {
        auto r = from_json<SojuBouncer>(text);
        ASSERT_FALSE(r) << text;
        // Several of these texts also lack required fields or are not an object, yet the kind is
        // Syntax: malformed JSON is reported ahead of any mismatch with the record.
        EXPECT_EQ(r.error().kind, ErrorKind::Syntax) << text;
        // Only checked for being present; the wording of syntax errors is left open here.
        EXPECT_FALSE(r.error().message.empty());
    }
}

// The brackets sit under the unknown key "x", so the document would be valid but for its depth. A
// parser that recursed once per level could run out of stack at 100000 levels.
TEST(SojuBouncerRead, DeepNestingIsRefusedNotFollowed) {
    // Skipped unknown values are parsed too: their depth is bounded before any reading.
    std::string deep =
        R"({"metadata":{},"spec":{"hostname":"h"},"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    auto r = from_json<SojuBouncer>(deep);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Syntax);
    // The counterpart: the same document with 100 levels must still be read. The two cases bracket
    // the limit without fixing its exact value.
    std::string fine =
        R"({"metadata":{},"spec":{"hostname":"h"},"x":)" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_TRUE(from_json<SojuBouncer>(fine));
}

}  // namespace
}  // namespace bouncer_operator::types
