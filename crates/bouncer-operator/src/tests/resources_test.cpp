/*
 * Tests the Service and Deployment builders and the port parsing beneath them, mostly by comparing
 * the JSON written for a built object with a literal. The fixtures start from one valid bouncer
 * and change only what a test is about, so a refusal can be traced to that change. Where both
 * objects are built from one bouncer, the tests also check that they agree on ports or on the
 * reason for refusal. J keeps keys in order and compares objects in that order, so the literals
 * pin the order of keys as well as their values.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kube/api/validation.h"
#include "kube/reader.h"
#include "kube/writer.h"
#include "resources/deployment.h"
#include "resources/listener_port.h"
#include "resources/service.h"

namespace bouncer_operator::resources {
namespace {

using J = nlohmann::ordered_json;
using types::SojuBouncer;

// A bouncer that passes the owner check: valid name and namespace, and a uid. Its two listeners
// give ports 6697 and 6667, in that order.
SojuBouncer test_bouncer() {
    auto r = kube::mapping::from_json<SojuBouncer>(R"({
    "metadata": {"name": "test-bouncer", "namespace": "chat", "uid": "5e1d"},
    "spec": {"hostname": "irc.example",
             "listeners": [{"address": "ircs://0.0.0.0:6697", "tls": true}, {"address": "irc+insecure://:6667"}]}
  })");
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so compiles
    // only in a void function.
    EXPECT_TRUE(r) << r.error().message;
    return r.value();
}

// Writes a built object as a JSON tree. A refused build is recorded as a test failure and gives a
// null tree, so value() is not called on an error.
template <class T>
J as_json(const kube::Result<T>& built) {
    EXPECT_TRUE(built) << built.error().message;
    if (!built) return J();
    auto tree = kube::mapping::to_json_value(built.value());
    EXPECT_TRUE(tree);
    return tree.value();
}

// The valid bouncer with its listeners replaced. Both flags are off for the new ones, so an
// address without a port counts as 6667 here even when its scheme is "wss".
SojuBouncer with_listeners(std::vector<std::string> addresses) {
    SojuBouncer bouncer = test_bouncer();
    bouncer.spec.listeners.clear();
    for (std::string& address : addresses)
        bouncer.spec.listeners.push_back({std::move(address), false, false});
    return bouncer;
}

// Follows one bouncer through the owner reference, the selector and the port list into the
// finished Service.
TEST(BouncerService, WorkedExample) {
    const J service = as_json(service::build_service(test_bouncer()));
    EXPECT_EQ(service["apiVersion"], "v1");
    EXPECT_EQ(service["kind"], "Service");
    EXPECT_EQ(service["metadata"]["name"], "test-bouncer");
    EXPECT_EQ(service["metadata"]["namespace"], "chat");
    ASSERT_EQ(service["metadata"]["ownerReferences"].size(), 1u);
    // apiVersion and kind belong to the bouncer, not to the Service. "controller" marks the
    // bouncer as the one managing owner, and the uid ties the reference to this very object rather
    // than to a later one of the same name.
    EXPECT_EQ(service["metadata"]["ownerReferences"][0], J({{"apiVersion", "irc.tundrel.example/v1alpha1"},
                                                            {"kind", "SojuBouncer"},
                                                            {"name", "test-bouncer"},
                                                            {"uid", "5e1d"},
                                                            {"controller", true},
                                                            {"blockOwnerDeletion", true}}));
    EXPECT_EQ(service["spec"]["selector"], J({{"app.kubernetes.io/name", "test-bouncer"}}));
    ASSERT_EQ(service["spec"]["ports"].size(), 2u);
    EXPECT_EQ(service["spec"]["ports"][0],
              J({{"name", "listener-0"}, {"protocol", "TCP"}, {"port", 6697}, {"targetPort", 6697}}));
    EXPECT_EQ(service["spec"]["ports"][1]["port"], 6667);
    EXPECT_EQ(service["spec"]["ports"][1]["name"], "listener-1");
}

// The bouncer's metadata is valid, so the owner check passes and the refusal can only come from
// the empty port list.
TEST(BouncerService, NoListenersNoService) {
    // A ClusterIP Service without ports is refused by the API server ("spec.ports: Required value").
    const auto built = service::build_service(with_listeners({}));
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().kind, kube::ErrorKind::Invalid);
    EXPECT_EQ(built.error().key, "spec.listeners");
    EXPECT_EQ(built.error().message, "the bouncer has no listeners: its Service would have no port");
}

// The names count distinct ports, not listeners: ":7000" is the fifth listener but the third new
// port, so it becomes "listener-2".
TEST(BouncerService, ListenersOnOnePortShareAServicePort) {
    // IPv4 and IPv6 addresses on 6697, two on 6667: one Service port each.
    const SojuBouncer bouncer = with_listeners({"ircs://0.0.0.0:6697", ":6667", "ircs://[::]:6697", "h:6667", ":7000"});
    const J service = as_json(service::build_service(bouncer));
    EXPECT_EQ(service["spec"]["ports"], J::parse(R"([
      {"name":"listener-0","protocol":"TCP","port":6697,"targetPort":6697},
      {"name":"listener-1","protocol":"TCP","port":6667,"targetPort":6667},
      {"name":"listener-2","protocol":"TCP","port":7000,"targetPort":7000}])"));
    // The container must list the same names and numbers as the Service, which holds because both
    // builders call exposed_ports.
    const J deployment = as_json(deployment::build_deployment(bouncer, {}));
    EXPECT_EQ(deployment["spec"]["template"]["spec"]["containers"][0]["ports"], J::parse(R"([
      {"name":"listener-0","containerPort":6697,"protocol":"TCP"},
      {"name":"listener-1","containerPort":6667,"protocol":"TCP"},
      {"name":"listener-2","containerPort":7000,"protocol":"TCP"}])"));
}

// Both builders start with owner_reference, so one bad metadata field must stop both with the same
// key. The spec is valid in these documents, which leaves the metadata as the only cause.
TEST(BouncerObjects, OwnerThatCannotOwnThemBuildsNeither) {
    struct Case {
        const char* metadata;
        const char* key;
    };
    // One character over the limit of 63 for a DNS label. It is built at run time, so it joins the
    // documents after the table instead of standing in it.
    const std::string long_name(64, 'a');
    const Case cases[] = {
        {R"({"namespace":"chat","uid":"5e1d"})", "metadata.name"},
        {R"({"name":"","uid":"5e1d"})", "metadata.name"},
        {R"({"name":"Test-Bouncer","uid":"5e1d"})", "metadata.name"},
        {R"({"name":"1bouncer","uid":"5e1d"})", "metadata.name"},  // a Service name starts with a letter
        {R"({"name":"irc.example","uid":"5e1d"})", "metadata.name"},
        {R"({"name":"bouncer-","uid":"5e1d"})", "metadata.name"},
        {R"({"name":"bouncer","namespace":"Chat","uid":"5e1d"})", "metadata.namespace"},
        {R"({"name":"bouncer","namespace":"","uid":"5e1d"})", "metadata.namespace"},
        {R"({"name":"bouncer","namespace":"chat"})", "metadata.uid"},
        {R"({"name":"bouncer","namespace":"chat","uid":""})", "metadata.uid"},
    };
    std::vector<std::string> documents;
    for (const Case& c : cases)
        documents.push_back(c.metadata);
    documents.push_back(R"({"name":")" + long_name + R"(","uid":"5e1d"})");
    for (std::size_t i = 0; i < documents.size(); ++i) {
        auto read = kube::mapping::from_json<SojuBouncer>(
            R"({"metadata":)" + documents[i] + R"(,"spec":{"hostname":"h","listeners":[{"address":":6667"}]}})");
        ASSERT_TRUE(read) << read.error().message;
        // Documents keep the table's order, so the index finds the expected key; the one index
        // past the table is the overlong name.
        const char* key = i < std::size(cases) ? cases[i].key : "metadata.name";
        const auto service = service::build_service(read.value());
        const auto deployment = deployment::build_deployment(read.value(), {});
        ASSERT_FALSE(service) << documents[i];
        ASSERT_FALSE(deployment) << documents[i];
        EXPECT_EQ(service.error().kind, kube::ErrorKind::Invalid);
        EXPECT_EQ(service.error().key, key) << documents[i];
        EXPECT_EQ(deployment.error().key, key) << documents[i];
    }
}

// Runs built objects through the validation checks at the edges of what the builders accept: the
// lowest and highest port, addresses without a port, the longest name, and no namespace.
TEST(BouncerObjects, BuiltObjectsPassTheApiServersChecks) {
    // The second bouncer's five listeners give three ports: 1, 65535, and 6667 shared by the three
    // addresses without a port.
    std::vector<SojuBouncer> bouncers = {test_bouncer(),
                                         with_listeners({":1", ":65535", "x", "wss://h/", "ws+insecure://"})};
    // The name also becomes a label value, which Kubernetes limits to 63 characters as well. With
    // a suffix it grows past that, to 70 for "-config", which is still a valid ConfigMap name.
    // Setting tls adds the third volume to the check.
    SojuBouncer longest = test_bouncer();
    longest.metadata.name = "b" + std::string(61, '0') + "z";  // 63 characters
    longest.metadata.namespace_.reset();
    longest.spec.tls = types::TlsSpec{{"le", "ClusterIssuer"}, {"irc.example"}};
    bouncers.push_back(longest);
    for (const SojuBouncer& bouncer : bouncers) {
        const auto service = service::build_service(bouncer);
        ASSERT_TRUE(service) << service.error().message;
        EXPECT_EQ(kube::api::validation_problems(service.value()), std::vector<std::string>{});
        // An unset image takes the default, a set one replaces it; both must give a valid
        // container.
        for (const auto& image :
             {std::optional<std::string>{}, std::optional<std::string>{"registry.example/soju:2"}}) {
            const auto deployment = deployment::build_deployment(bouncer, {image});
            ASSERT_TRUE(deployment) << deployment.error().message;
            EXPECT_EQ(kube::api::validation_problems(deployment.value()), std::vector<std::string>{});
        }
    }
    // No listeners stop only the Service, which needs a port. A Deployment is still built, and a
    // container without ports is valid.
    const SojuBouncer no_listeners = with_listeners({});
    const auto deployment = deployment::build_deployment(no_listeners, {});
    ASSERT_TRUE(deployment);
    EXPECT_EQ(kube::api::validation_problems(deployment.value()), std::vector<std::string>{});
}

// {""} is a custom image that is set but empty, unlike the {} of the other tests, which means no
// custom image.
TEST(BouncerDeployment, EmptyCustomImageIsRefused) {
    const auto deployment = deployment::build_deployment(test_bouncer(), {""});
    ASSERT_FALSE(deployment);
    EXPECT_EQ(deployment.error().key, "image");
}

TEST(ListenerPort, Table) {
    struct Case {
        const char* address;
        bool tls;
        bool websocket;
        int port;
    };
    const Case cases[] = {
        {"ircs://0.0.0.0:6697", true, false, 6697},
        {":6667", false, false, 6667},
        {"[::]:7000", false, false, 7000},
        {"ircs://[2001:db8::1]:6698", true, false, 6698},
        {"wss://example.org:8443/socket", true, true, 8443},
        {"0.0.0.0:65535", false, false, 65535},
        // no usable port: the usual one for the flags
        {"ircs://0.0.0.0", true, false, 6697},
        {"irc+insecure://0.0.0.0", false, false, 6667},
        {"wss://example.org/socket", true, true, 443},
        {"ws+insecure://", false, true, 80},
        {"unix:///run/soju.sock", false, false, 6667},
        {"host:0", false, false, 6667},
        {"host:65536", true, false, 6697},
        {"host:66x", false, false, 6667},
        {"host:", false, false, 6667},
        {"", false, false, 6667},
    };
    // The address is streamed into the failure text because the assertion alone does not show
    // which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(listener_port({c.address, c.tls, c.websocket}), c.port) << c.address;
}

// The plain case: no tls, no resources and no custom image, so the optional parts must be missing
// from the JSON altogether.
TEST(BouncerDeployment, VolumesPortsAndImage) {
    const J deployment = as_json(deployment::build_deployment(test_bouncer(), {}));
    EXPECT_EQ(deployment["apiVersion"], "apps/v1");
    EXPECT_EQ(deployment["kind"], "Deployment");
    EXPECT_EQ(deployment["metadata"]["name"], "test-bouncer");
    EXPECT_EQ(deployment["metadata"]["ownerReferences"][0]["name"], "test-bouncer");
    const J& spec = deployment["spec"];
    EXPECT_EQ(spec["replicas"], 1);
    EXPECT_EQ(spec["selector"]["matchLabels"], J({{"app.kubernetes.io/name", "test-bouncer"}}));
    // Compared with the selector itself rather than with a literal, since a Deployment is valid
    // only if the two match.
    EXPECT_EQ(spec["template"]["metadata"]["labels"], spec["selector"]["matchLabels"]);
    const J& pod = spec["template"]["spec"];
    EXPECT_EQ(pod["volumes"], J::parse(R"([{"name":"config","configMap":{"name":"test-bouncer-config"}},
                                          {"name":"db","secret":{"secretName":"test-bouncer-db"}}])"));
    ASSERT_EQ(pod["containers"].size(), 1u);
    const J& container = pod["containers"][0];
    EXPECT_EQ(container["image"], deployment::default_image());
    // The build setting only has to be defined to compile, so an empty string would get past the
    // #error check; this catches it.
    EXPECT_FALSE(deployment::default_image().empty());
    EXPECT_EQ(container["volumeMounts"].size(), 2u);
    // Checked for both mounts, as a read-only mount is part of what the header promises.
    for (const J& mount : container["volumeMounts"])
        EXPECT_EQ(mount["readOnly"], true);
    EXPECT_EQ(container["ports"], J::parse(R"([{"name":"listener-0","containerPort":6697,"protocol":"TCP"},
                                              {"name":"listener-1","containerPort":6667,"protocol":"TCP"}])"));
    // The key must be absent, not null or an empty object.
    EXPECT_FALSE(container.contains("resources"));
}

// Sets the three optional inputs at once and checks that each adds its own part, with the tls
// volume after the two fixed ones.
TEST(BouncerDeployment, TlsVolumeCustomImageAndResources) {
    SojuBouncer bouncer = test_bouncer();
    bouncer.spec.tls = types::TlsSpec{{"le", "ClusterIssuer"}, {"irc.example"}};
    // Requests come first and limits second here, and a ResourceList takes memory before cpu.
    bouncer.spec.resources = types::ResourceRequirements{types::ResourceList{"64Mi", "100m"}, std::nullopt};
    const J deployment = as_json(deployment::build_deployment(bouncer, {"registry.example/soju:1.2"}));
    const J& pod = deployment["spec"]["template"]["spec"];
    ASSERT_EQ(pod["volumes"].size(), 3u);
    EXPECT_EQ(pod["volumes"][2], J::parse(R"({"name":"tls","secret":{"secretName":"test-bouncer-tls"}})"));
    const J& container = pod["containers"][0];
    EXPECT_EQ(container["image"], "registry.example/soju:1.2");
    std::vector<std::string> mounted;
    for (const J& mount : container["volumeMounts"])
        mounted.push_back(mount["name"]);
    // The mounts must name the same volumes as the pod, in the order in which they were added.
    EXPECT_EQ(mounted, (std::vector<std::string>{"config", "db", "tls"}));
    // The unset limits become an empty map, which leaves no "limits" key. The requests come out
    // with cpu first because they pass through a sorted std::map.
    EXPECT_EQ(container["resources"], J::parse(R"({"requests":{"cpu":"100m","memory":"64Mi"}})"));
}

// With no listeners the "ports" key is left out, rather than written as an empty array.
TEST(BouncerDeployment, NoListenersNoContainerPorts) {
    const J deployment = as_json(deployment::build_deployment(with_listeners({}), {}));
    EXPECT_FALSE(deployment["spec"]["template"]["spec"]["containers"][0].contains("ports"));
}

}  // namespace
}  // namespace bouncer_operator::resources
