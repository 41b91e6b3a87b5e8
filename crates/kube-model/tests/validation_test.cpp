/*
 * Tests the validation of Service and Deployment objects by starting from a valid object and
 * breaking one thing at a time. The builders make the valid objects, a table of mutations says
 * what to break and which problem must follow, and expect_problems runs the table. Because each
 * row must cause exactly one problem, the builders and the tables depend on each other: a change
 * to a valid object can alter what a row reports. A last test covers controller_reference, which
 * builds an owner reference from an object's type and metadata.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kube/api/validation.h"

namespace kube::api {
namespace {

// The smallest type the last test needs for controller_reference: three constants and the
// metadata. Group and version come back joined as "example.org/v1".
struct Owner {
    static constexpr std::string_view group = "example.org";
    static constexpr std::string_view version = "v1";
    static constexpr std::string_view kind = "Owner";
    ObjectMeta metadata;
};

// Both builders use this metadata. Its single owner reference is already a controller, so the row
// that appends a copy of it ends up with two controllers and nothing else wrong.
ObjectMeta owned_meta() {
    ObjectMeta meta;
    meta.name = "web";
    meta.namespace_ = "chat";
    meta.labels = {{"app.kubernetes.io/name", "web"}};
    meta.owner_references = {OwnerReference{"example.org/v1", "Owner", "web", "5e1d", true, true}};
    return meta;
}

Service valid_service() {
    Service service;
    service.metadata = owned_meta();
    // emplace creates the optional spec and returns a reference into it, so the lines below fill
    // the service itself.
    ServiceSpec& spec = service.spec.emplace();
    spec.selector = {{"app.kubernetes.io/name", "web"}};
    // Both ports use number 80 and stay valid because the protocols differ. Several rows rely on
    // this: giving the second port TCP, or no protocol, makes a duplicate. Two ports also make a
    // name compulsory for each.
    spec.ports = {{"a", "TCP", 80, 8080}, {"b", "UDP", 80, 8080}};
    return service;
}

Deployment valid_deployment() {
    Deployment deployment;
    deployment.metadata = owned_meta();
    // The dot is allowed here because a Deployment name is checked as a DNS-1123 subdomain. A
    // Service name must be a DNS-1035 label, where "a.b" is refused.
    deployment.metadata.name = "web.example";
    DeploymentSpec& spec = deployment.spec.emplace();
    spec.replicas = 1;
    spec.selector.match_labels = {{"app.kubernetes.io/name", "web"}};
    spec.template_.metadata = ObjectMeta{};
    // The template's labels are copied from the selector because the selector has to match them.
    // Extra labels in the selector alone break that match.
    spec.template_.metadata->labels = spec.selector.match_labels;
    PodSpec& pod = spec.template_.spec.emplace();
    pod.volumes = {Volume{"config", ConfigMapVolumeSource{"web-config"}, std::nullopt}};
    Container container;
    container.name = "web";
    container.image = "registry.example/web:1";
    // The second port has neither name nor protocol, which is valid for a container even with two
    // ports. One row names it "http" to collide with the first.
    container.ports = {{"http", 8080, "TCP"}, {std::nullopt, 9090, std::nullopt}};
    // The mount refers to the volume by name, so "config" here must equal the name in pod.volumes.
    // Changing either alone gives a "Not found" problem.
    container.volume_mounts = {VolumeMount{"config", "/etc/web", true}};
    pod.containers.push_back(container);
    return deployment;
}

// One row of a table: change edits the object in place, and what labels the row in failure
// messages.
template <class T>
struct Mutation {
    const char* what;
    std::function<void(T&)> change;
    const char* problem;  // the start of the one problem it causes
};

template <class T>
void expect_problems(const T& valid, const std::vector<Mutation<T>>& mutations) {
    EXPECT_EQ(validation_problems(valid), std::vector<std::string>{});
    for (const Mutation<T>& m : mutations) {
        // Each row gets a fresh copy, so changes do not add up and the order of the rows does not
        // matter.
        T object = valid;
        m.change(object);
        const std::vector<std::string> problems = validation_problems(object);
        // An ASSERT leaves the function on failure, which keeps problems[0] below from reading an
        // empty vector. It also means the remaining rows are not run.
        ASSERT_EQ(problems.size(), 1u) << m.what << ": " << ::testing::PrintToString(problems);
        // rfind with position 0 can match only at the start, so this is a prefix test:
        // "spec.replicas:" accepts whatever text follows the colon.
        EXPECT_EQ(problems[0].rfind(m.problem, 0), 0u) << m.what << ": " << problems[0];
    }
}

TEST(ServiceValidation, Mutations) {
    using S = Service;
    // A missing spec is reported like an empty port list. The selector row uses 64 characters, one
    // more than a label value may have.
    expect_problems<S>(
        valid_service(),
        {
            {"no name", [](S& s) { s.metadata.name.reset(); }, "metadata.name: Required value"},
            {"dotted name", [](S& s) { s.metadata.name = "a.b"; }, "metadata.name: \"a.b\" is not a DNS-1035 label"},
            {"digit first", [](S& s) { s.metadata.name = "1a"; }, "metadata.name: \"1a\" is not a DNS-1035 label"},
            {"namespace", [](S& s) { s.metadata.namespace_ = "Chat"; }, "metadata.namespace:"},
            {"owner uid", [](S& s) { s.metadata.owner_references[0].uid.clear(); },
             "metadata.ownerReferences[0].uid: Required value"},
            {"owner name", [](S& s) { s.metadata.owner_references[0].name.clear(); },
             "metadata.ownerReferences[0].name: Required value"},
            {"two controllers", [](S& s) { s.metadata.owner_references.push_back(s.metadata.owner_references[0]); },
             "metadata.ownerReferences: more than one controller"},
            {"no ports", [](S& s) { s.spec->ports.clear(); }, "spec.ports: Required value"},
            {"no spec", [](S& s) { s.spec.reset(); }, "spec.ports: Required value"},
            {"same port and protocol", [](S& s) { s.spec->ports[1].protocol = "TCP"; },
             "spec.ports[1]: Duplicate value: port 80 TCP"},
            {"default protocol is TCP", [](S& s) { s.spec->ports[1].protocol.reset(); },
             "spec.ports[1]: Duplicate value"},
            {"same name", [](S& s) { s.spec->ports[1].name = "a"; }, "spec.ports[1].name: Duplicate value"},
            {"unnamed of two", [](S& s) { s.spec->ports[0].name.reset(); }, "spec.ports[0].name: Required value"},
            {"bad port name", [](S& s) { s.spec->ports[0].name = "A"; }, "spec.ports[0].name:"},
            {"port 0", [](S& s) { s.spec->ports[0].port = 0; }, "spec.ports[0].port:"},
            {"target port", [](S& s) { s.spec->ports[0].target_port = 65536; }, "spec.ports[0].targetPort:"},
            {"protocol", [](S& s) { s.spec->ports[0].protocol = "tcp"; }, "spec.ports[0].protocol:"},
            {"selector value", [](S& s) { s.spec->selector["app.kubernetes.io/name"] = std::string(64, 'a'); },
             "spec.selector.app.kubernetes.io/name: invalid label value"},
        });
    Service one = valid_service();
    // The target port is left unset as well, and that is accepted too.
    one.spec->ports = {{std::nullopt, "TCP", 80, std::nullopt}};  // a single port needs no name
    EXPECT_EQ(validation_problems(one), std::vector<std::string>{});
}

TEST(DeploymentValidation, Mutations) {
    using D = Deployment;
    // The written return type matters: with plain auto the lambda would return a copy, and the
    // rows would edit a temporary instead of the object under test.
    auto container = [](D& d) -> Container& { return d.spec->template_.spec->containers[0]; };
    // The "selector" row adds a key that the template's labels lack. The "port name" row uses 16
    // characters, one over the limit of 15. The "volume source" row sets a secret beside the
    // config map, so the volume has two sources.
    expect_problems<D>(
        valid_deployment(),
        {
            {"no name", [](D& d) { d.metadata.name.reset(); }, "metadata.name: Required value"},
            {"bad name", [](D& d) { d.metadata.name = "Web"; }, "metadata.name: \"Web\" is not a DNS-1123 subdomain"},
            {"owner uid", [](D& d) { d.metadata.owner_references[0].uid.clear(); }, "metadata.ownerReferences[0].uid:"},
            {"label key", [](D& d) { d.metadata.labels["-x"] = "y"; }, "metadata.labels: invalid label key"},
            {"replicas", [](D& d) { d.spec->replicas = -1; }, "spec.replicas:"},
            {"selector", [](D& d) { d.spec->selector.match_labels["tier"] = "x"; },
             "spec.template.metadata.labels: `selector`"},
            {"empty selector", [](D& d) { d.spec->selector.match_labels.clear(); }, "spec.selector: empty selector"},
            {"no containers", [](D& d) { d.spec->template_.spec->containers.clear(); },
             "spec.template.spec.containers: Required"},
            {"no image", [=](D& d) { container(d).image.reset(); }, "spec.template.spec.containers[0].image: Required"},
            {"port name", [=](D& d) { container(d).ports[0].name = "listener-1000000"; },
             "spec.template.spec.containers[0].ports[0].name:"},
            {"port names", [=](D& d) { container(d).ports[1].name = "http"; },
             "spec.template.spec.containers[0].ports[1].name: Duplicate"},
            {"container port", [=](D& d) { container(d).ports[1].container_port = 0; },
             "spec.template.spec.containers[0].ports[1].containerPort:"},
            {"mount", [=](D& d) { container(d).volume_mounts[0].name = "db"; },
             "spec.template.spec.containers[0].volumeMounts[0].name: Not found"},
            {"volume source", [](D& d) { d.spec->template_.spec->volumes[0].secret = SecretVolumeSource{"s"}; },
             "spec.template.spec.volumes[0]: must specify exactly one"},
            {"config map", [](D& d) { d.spec->template_.spec->volumes[0].config_map->name = "A"; },
             "spec.template.spec.volumes[0].configMap.name:"},
        });
}

TEST(ControllerReference, OnlyForAnOwnerWithNameAndUid) {
    Owner owner;
    owner.metadata.name = "web";
    owner.metadata.uid = "5e1d";
    EXPECT_EQ(controller_reference(owner), (OwnerReference{"example.org/v1", "Owner", "web", "5e1d", true, true}));
    // Name and uid are each tried both missing and empty, since an empty string must count as
    // absent.
    for (auto change : std::vector<std::function<void(ObjectMeta&)>>{
             [](ObjectMeta& m) { m.name.reset(); }, [](ObjectMeta& m) { m.name = ""; },
             [](ObjectMeta& m) { m.uid.reset(); }, [](ObjectMeta& m) { m.uid = ""; }}) {
        Owner without = owner;
        change(without.metadata);
        EXPECT_EQ(controller_reference(without), std::nullopt);
    }
}

}  // namespace
}  // namespace kube::api
