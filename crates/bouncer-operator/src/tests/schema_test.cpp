/*
 * Tests the CustomResourceDefinition generated for SojuBouncer by looking at its JSON. One test
 * walks the whole schema tree for rules that hold at every node; the others pin required keys,
 * defaults and the names under which the resource is registered. A further test compares the
 * schema's defaults with what reading and writing an empty record gives, so that the schema and
 * the mapping code cannot drift apart.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kube/schema.h"
#include "kube/writer.h"
#include "types/soju_bouncer.h"

namespace bouncer_operator::types {
namespace {

using J = nlohmann::ordered_json;

// Returned by value, so the tests may keep references into their own copy. Index 0 is enough
// because the definition has just one version, which the Definition test checks.
J schema() {
    return custom_resource_definition()["spec"]["versions"][0]["schema"]["openAPIV3Schema"];
}

// Walks every schema node below `node`, with its place.
void walk(const J& node, const std::string& at, const std::function<void(const J&, const std::string&)>& visit) {
    // The node comes before its children. Places grow on the way down: the address of a listener
    // is visited as ".spec.listeners[].address", and the root as an empty place.
    visit(node, at);
    if (node.contains("properties"))
        for (const auto& [key, child] : node["properties"].items())
            walk(child, at + "." + key, visit);
    if (node.contains("items")) walk(node["items"], at + "[]", visit);
    if (node.contains("additionalProperties")) walk(node["additionalProperties"], at + "{}", visit);
}

// Checks the form Kubernetes asks of a structural schema, along with stricter house rules such as
// the ban on "anyOf", at every node that walk reaches.
TEST(SojuBouncerSchema, IsStructural) {
    walk(schema(), "", [](const J& node, const std::string& at) {
        // In a lambda this ASSERT leaves only the current visit, so the walk goes on to the other
        // nodes. It has to come first, because reading a missing key of a const J is undefined.
        ASSERT_TRUE(node.contains("type")) << at;
        EXPECT_TRUE(node["type"].is_string()) << at << ": null goes through nullable, not type unions";
        for (const char* banned : {"$ref", "definitions", "$defs", "$schema", "anyOf", "oneOf", "additionalProperties"})
            EXPECT_FALSE(node.contains(banned)) << at << " has " << banned;
        if (node["type"] == "array") {
            EXPECT_TRUE(node.contains("items")) << at;
        }
        if (node.contains("default") && node["default"].is_null()) {
            // An absent "nullable" is read as false, so a null default without it fails here.
            EXPECT_EQ(node.value("nullable", false), true) << at << ": a null default must be admitted";
        }
    });
}

// A field is either required or may be left out; these checks pin which, and the default that an
// absent field takes.
TEST(SojuBouncerSchema, RequiredAndDefaults) {
    const J top = schema();
    EXPECT_EQ(top["required"], J({"metadata", "spec"}));
    EXPECT_EQ(top["properties"]["status"]["nullable"], true);
    // status may be null or absent but announces no default, unlike the optional fields of the
    // spec below.
    EXPECT_FALSE(top["properties"]["status"].contains("default"));

    const J spec = top["properties"]["spec"];
    EXPECT_EQ(spec["required"], J({"hostname"}));
    const J& p = spec["properties"];
    EXPECT_EQ(p["listeners"]["default"], J::array());
    // For these fields absent and null mean the same, so the null default needs "nullable" beside
    // it.
    for (const char* optional : {"hostname_cloak", "title", "tls", "route", "resources", "auth"}) {
        EXPECT_TRUE(p[optional]["default"].is_null()) << optional;
        EXPECT_EQ(p[optional]["nullable"], true) << optional;
    }
    const J listener = p["listeners"]["items"];
    EXPECT_EQ(listener["required"], J({"address"}));
    EXPECT_EQ(listener["properties"]["tls"]["default"], false);
    EXPECT_EQ(listener["properties"]["websocket"]["default"], false);

    EXPECT_EQ(p["tls"]["required"], J({"issuer_ref", "dns_names"}));
    EXPECT_EQ(p["tls"]["properties"]["issuer_ref"]["required"], J({"name", "kind"}));
    EXPECT_EQ(p["route"]["required"], J({"host"}));
    EXPECT_EQ(p["auth"]["required"], J({"oauth2_url"}));
    EXPECT_TRUE(p["auth"]["properties"]["secret_ref"]["default"].is_null());
    // Both values of a resource list may be left out, so the key itself is missing rather than an
    // empty array.
    EXPECT_FALSE(p["resources"].contains("required"));
    EXPECT_FALSE(p["resources"]["properties"]["requests"].contains("required"));

    const J status = top["properties"]["status"];
    EXPECT_FALSE(status.contains("required"));
    EXPECT_EQ(status["properties"]["conditions"]["default"], J::array());
    EXPECT_EQ(status["properties"]["conditions"]["items"]["required"],
              J({"type", "status", "reason", "message", "last_transition_time"}));
    const J generation = status["properties"]["observed_generation"];
    EXPECT_EQ(generation["type"], "integer");
    EXPECT_EQ(generation["format"], "int64");
    EXPECT_EQ(generation["nullable"], true);
    // The bounds are those of a signed 64-bit integer, the same range that the reader accepts for
    // this field.
    EXPECT_EQ(generation["minimum"], INT64_MIN);
    EXPECT_EQ(generation["maximum"], INT64_MAX);
}

// Status suits this comparison because {} is a valid document for it: none of its fields is
// required.
TEST(SojuBouncerSchema, DefaultsAreWhatTheWriterWrites) {
    // The announced defaults of a record read from {} equal what the writer writes for that record.
    const J status = schema()["properties"]["status"]["properties"];
    // Starts as an object, since a default J is null and would not equal an empty object. Keys are
    // added in schema order, which must also be the writer's order, as J compares order too.
    J from_schema = J::object();
    for (const auto& [key, property] : status.items())
        from_schema[key] = property["default"];
    EXPECT_EQ(from_schema, kube::mapping::to_value(kube::mapping::from_json<SojuBouncerStatus>("{}").value()));
}

// Pins the identity under which the API server registers the resource. A change here would leave
// stored objects and clients pointing at another type.
TEST(SojuBouncerSchema, Definition) {
    const J crd = custom_resource_definition();
    EXPECT_EQ(crd["apiVersion"], "apiextensions.k8s.io/v1");
    EXPECT_EQ(crd["kind"], "CustomResourceDefinition");
    // Kubernetes requires this name to be the plural, a dot and the group.
    EXPECT_EQ(crd["metadata"]["name"], "sojubouncers.irc.tundrel.example");
    EXPECT_EQ(crd["spec"]["group"], "irc.tundrel.example");
    EXPECT_EQ(crd["spec"]["names"]["kind"], "SojuBouncer");
    EXPECT_EQ(crd["spec"]["scope"], "Namespaced");
    ASSERT_EQ(crd["spec"]["versions"].size(), 1u);
    EXPECT_EQ(crd["spec"]["versions"][0]["name"], "v1alpha1");
    // With the status subresource on, the API server takes status changes through a separate
    // endpoint and ignores them in ordinary updates of the object.
    EXPECT_EQ(crd["spec"]["versions"][0]["subresources"], J({{"status", J::object()}}));
    // Objects are written with the mapping's apiVersion, which must equal the group and version
    // registered here, or the API server would not recognise them.
    EXPECT_EQ(crd["spec"]["group"].get<std::string>() + "/" + crd["spec"]["versions"][0]["name"].get<std::string>(),
              kube::mapping::api_version<SojuBouncer>());
}

}  // namespace
}  // namespace bouncer_operator::types
