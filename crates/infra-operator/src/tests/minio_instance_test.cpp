/*
 * Checks how MinioInstance JSON is read, written and described by schema. The reading tests cover
 * both the object form and the positional array form, with the error kind, key and message of
 * refused input. The writing tests compare exact text and read samples back, and the schema test
 * checks that required keys, defaults and nullability in the generated CRD match what the reader
 * accepts. A small local record with a counting default shows when the reader asks for a default
 * value.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "kube/reader.h"
#include "kube/writer.h"
#include "types/minio_instance.h"

namespace infra_operator::types::minioinstance {
namespace {

using J = nlohmann::ordered_json;
using kube::ErrorKind;
using kube::mapping::from_json;
using kube::mapping::to_json_text;
using kube::mapping::to_json_value;

// The apiVersion a/b and kind K are accepted, since reading does not compare them with the type's
// own. The missing size becomes 10Gi and the other missing parts stay absent.
TEST(MinioInstanceRead, SpecWithOnlyCredentialsSecret) {
    auto r = from_json<MinioInstance>(R"({"apiVersion":"a/b","kind":"K","metadata":{"name":"m"},
                                        "spec":{"credentials_secret":"creds"}})");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r.value().spec, (MinioInstanceSpec{default_storage_size(), std::nullopt, "creds", std::nullopt}));
    EXPECT_EQ(r.value().spec.storage_size, "10Gi");
    EXPECT_FALSE(r.value().status);
}

// The default replaces a missing key, not an empty value.
TEST(MinioInstanceRead, GivenStorageSizeIsKeptEvenWhenEmpty) {
    auto r = from_json<MinioInstanceSpec>(R"({"storage_size":"","credentials_secret":"c"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value().storage_size, "");
}

// A record shaped like MinioInstanceSpec whose size default counts its calls.
int default_calls = 0;
// Counts before it builds the text, so the first call after a reset gives "d1" and the second
// "d2".
std::string counted_default() {
    return "d" + std::to_string(++default_calls);
}
struct CountedSpec {
    std::string storage_size;
    std::string credentials_secret;
};
// Has to stand in the namespace of CountedSpec, because the mapping finds it by argument-dependent
// lookup.
constexpr auto describe(const CountedSpec*) {
    using namespace kube::mapping;
    // The third argument is the function itself, not its result, so the reader can call it once
    // per missing value.
    return record<CountedSpec>("CountedSpec", defaulted("storage_size", &CountedSpec::storage_size, &counted_default),
                               required("credentials_secret", &CountedSpec::credentials_secret));
}

TEST(MinioInstanceRead, DefaultSizeIsAskedForAfreshOnlyWhenMissing) {
    // Ties the counting record to the real one: MinioInstanceSpec holds the function pointer too.
    // get<0> relies on storage_size being its first described field.
    EXPECT_EQ(std::get<0>(kube::mapping::description<MinioInstanceSpec>().fields).make_default, &default_storage_size);

    // The counter is a global, so it is reset for runs that repeat the test in one process.
    default_calls = 0;
    EXPECT_EQ(from_json<CountedSpec>(R"({"storage_size":"","credentials_secret":"c"})").value().storage_size, "");
    EXPECT_EQ(from_json<CountedSpec>(R"(["1Gi","c"])").value().storage_size, "1Gi");
    EXPECT_EQ(default_calls, 0);
    EXPECT_EQ(from_json<CountedSpec>(R"({"credentials_secret":"c"})").value().storage_size, "d1");
    EXPECT_EQ(from_json<CountedSpec>(R"({"credentials_secret":"c"})").value().storage_size, "d2");
    EXPECT_EQ(default_calls, 2);
    EXPECT_EQ(from_json<CountedSpec>("[]").error().kind, ErrorKind::Length);
    // The failed read of [] made a call too: position 0 was filled with the default before
    // position 1, credentials_secret, was found missing. That takes the count from 2 to 3.
    EXPECT_EQ(default_calls, 3);
}

TEST(MinioInstanceRead, Full) {
    auto r = from_json<MinioInstance>(R"({"metadata":{},
    "spec":{"storage_size":"1Ti","storage_class_name":"fast","credentials_secret":"c",
            "resources":{"requests":{"cpu":"1"},"limits":null}},
    "status":{"conditions":[{"type":"Ready","status":"False","reason":"r","message":"m","last_transition_time":"t"}],
              "observed_generation":2}})");
    ASSERT_TRUE(r) << r.error().message;
    const MinioInstance& m = r.value();
    EXPECT_EQ(m.spec.storage_class_name, "fast");
    // The null given for limits reads as absent, the same as the missing memory.
    EXPECT_EQ(m.spec.resources, (webservice::ResourceRequirements{webservice::ResourceList{std::nullopt, "1"}, {}}));
    ASSERT_TRUE(m.status);
    EXPECT_EQ(m.status->conditions, (std::vector<webservice::Condition>{{"Ready", "False", "r", "m", "t"}}));
    EXPECT_EQ(m.status->observed_generation, 2);
}

TEST(MinioInstanceRead, Failures) {
    struct Case {
        const char* text;
        ErrorKind kind;
        // Filled for missing and duplicate fields; type and length errors leave it empty and give
        // the place in the message alone.
        const char* key;
        const char* message;
    };
    // A missing or duplicate field is reported at the record around it (at spec), a wrong type at
    // the value itself (at spec.storage_size), and an error in the top record has no path. In the
    // conditions[0] case the missing `status` is the condition's own key, not the resource's.
    const Case cases[] = {
        {R"({"metadata":{},"spec":{"storage_size":"1Gi","storage_class_name":"s","resources":{}}})", ErrorKind::Missing,
         "credentials_secret", "missing field `credentials_secret` at spec"},
        {R"({"spec":{"credentials_secret":"c"}})", ErrorKind::Missing, "metadata", "missing field `metadata`"},
        {R"({"metadata":{}})", ErrorKind::Missing, "spec", "missing field `spec`"},
        {R"({"metadata":{},"spec":{"storage_size":"1Gi","storage_size":"2Gi","credentials_secret":"c"}})",
         ErrorKind::Duplicate, "storage_size", "duplicate field `storage_size` at spec"},
        {R"({"metadata":{},"spec":{"credentials_secret":"c"},"status":{"conditions":[{"type":"t"}]}})",
         ErrorKind::Missing, "status", "missing field `status` at status.conditions[0]"},
        {R"({"metadata":{},"spec":{"credentials_secret":"c","storage_size":null}})", ErrorKind::Type, "",
         "invalid type: null, expected a string at spec.storage_size"},
        {R"({"metadata":{},"spec":{"credentials_secret":"c","resources":{"limits":{"cpu":1}}}})", ErrorKind::Type, "",
         "invalid type: integer `1`, expected a string at spec.resources.limits.cpu"},
        {R"([{}, ["1Gi", null]])", ErrorKind::Length, "",
         "invalid length 2, expected struct MinioInstanceSpec with 4 elements at spec"},
        {R"([{}, ["1Gi", null, "c"]])", ErrorKind::Length, "",
         "invalid length 2, expected struct MinioInstance with 3 elements"},
    };
    for (const Case& c : cases) {
        auto r = from_json<MinioInstance>(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().kind, c.kind) << c.text;
        EXPECT_EQ(r.error().key, c.key) << c.text;
        EXPECT_EQ(r.error().message, c.message) << c.text;
    }
}

// In array form the elements fill the fields in the order of describe(), and missing elements at
// the end are allowed where the field may be defaulted.
TEST(MinioInstanceRead, ArrayForm) {
    for (const char* text : {"[]", R"(["1Gi", null])"}) {
        auto r = from_json<MinioInstanceSpec>(text);
        ASSERT_FALSE(r) << text;
        // The length named is the position of the first element that has no default, not the size
        // of the input: [] also gives 2, as positions 0 and 1 are defaulted and credentials_secret
        // is at position 2.
        EXPECT_EQ(r.error().message, "invalid length 2, expected struct MinioInstanceSpec with 4 elements");
    }
    auto three = from_json<MinioInstanceSpec>(R"(["1Gi", null, "sec"])");
    ASSERT_TRUE(three);
    EXPECT_EQ(three.value(), (MinioInstanceSpec{"1Gi", std::nullopt, "sec", std::nullopt}));
    // The null at position 0 fails as a string before the reader gets to the missing elements.
    EXPECT_EQ(from_json<MinioInstanceSpec>(R"([null])").error().kind, ErrorKind::Type);
    // Arrays and objects may be mixed at each level: here [null, {}] gives absent requests and
    // limits that are present but empty.
    auto resource = from_json<MinioInstance>(R"([{"name":"m"}, ["5Gi", "slow", "sec", [null, {}]], null])");
    ASSERT_TRUE(resource) << resource.error().message;
    EXPECT_EQ(resource.value().spec.resources,
              (webservice::ResourceRequirements{std::nullopt, webservice::ResourceList{}}));
    EXPECT_FALSE(resource.value().status);
    // Both status fields have defaults, so even an empty array is complete.
    EXPECT_TRUE(from_json<MinioInstanceStatus>("[]"));
}

TEST(MinioInstanceWrite, StatusValueTree) {
    auto tree = to_json_value(MinioInstanceStatus{});
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree.value().dump(), R"({"conditions":[],"observed_generation":null})");
    auto with = to_json_value(MinioInstanceStatus{{{"a", "b", "c", "d", "e"}}, 9}).value();
    EXPECT_EQ(with.dump(),
              R"({"conditions":[{"type":"a","status":"b","reason":"c","message":"d","last_transition_time":"e"}],)"
              R"("observed_generation":9})");
}

TEST(MinioInstanceWrite, ResourceAndRoundTrip) {
    MinioInstance m;
    m.metadata.name = "m";
    m.spec = {"2Gi", std::nullopt, "c", std::nullopt};
    // The status key is left out when absent, while absent spec values are written as null.
    EXPECT_EQ(to_json_text(m).value(),
              R"({"apiVersion":"infra.tundrel.example/v1alpha1","kind":"MinioInstance","metadata":{"name":"m"},)"
              R"("spec":{"storage_size":"2Gi","storage_class_name":null,"credentials_secret":"c","resources":null}})");

    std::vector<MinioInstance> samples = {m};
    // An empty class name must come back as empty text, not as absent.
    m.spec.storage_class_name = "";
    m.spec.resources =
        webservice::ResourceRequirements{webservice::ResourceList{"1Gi", "2"}, webservice::ResourceList{}};
    m.status = MinioInstanceStatus{{{"a", "b", "c", "d", "e"}}, std::nullopt};
    samples.push_back(m);
    // A status with nothing in it has to survive as present; it is written as an object, not
    // dropped like an absent one.
    m.status = MinioInstanceStatus{};
    samples.push_back(m);
    for (const MinioInstance& sample : samples) {
        auto text = to_json_text(sample).value();
        auto back = from_json<MinioInstance>(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back.value(), sample) << text;
    }
}

TEST(MinioInstanceSchema, RequiredAndDefaults) {
    // The const matters: on a mutable tree operator[] would insert null for a missing key, and the
    // is_null() checks on `default` below would then pass without the key.
    const J crd = custom_resource_definition();
    // The name is the plural and the group joined by a dot.
    EXPECT_EQ(crd["metadata"]["name"], "minioinstances.infra.tundrel.example");
    const J top = crd["spec"]["versions"][0]["schema"]["openAPIV3Schema"];
    EXPECT_EQ(top["required"], J({"metadata", "spec"}));
    const J spec = top["properties"]["spec"];
    EXPECT_EQ(spec["required"], J({"credentials_secret"}));
    EXPECT_EQ(spec["properties"]["storage_size"]["default"], default_storage_size());
    // Matches the reader, which refuses null for storage_size; its default applies when the key is
    // missing.
    EXPECT_FALSE(spec["properties"]["storage_size"].contains("nullable"));
    EXPECT_TRUE(spec["properties"]["storage_class_name"]["default"].is_null());
    EXPECT_TRUE(spec["properties"]["resources"]["default"].is_null());
    const J requests = spec["properties"]["resources"]["properties"]["requests"];
    EXPECT_EQ(requests["nullable"], true);
    EXPECT_TRUE(requests["properties"]["cpu"]["default"].is_null());
    const J status = top["properties"]["status"]["properties"];
    EXPECT_EQ(status["conditions"]["default"], J::array());
    // Each of the five condition keys is required, so a partial condition is refused by the schema
    // as it is by the reader.
    EXPECT_EQ(status["conditions"]["items"]["required"].size(), 5u);
    EXPECT_TRUE(status["observed_generation"]["default"].is_null());
}

}  // namespace
}  // namespace infra_operator::types::minioinstance
