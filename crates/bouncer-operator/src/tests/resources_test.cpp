#include <gtest/gtest.h>

#include <string>

#include "kube/reader.h"
#include "kube/writer.h"
#include "resources/deployment.h"
#include "resources/listener_port.h"
#include "resources/service.h"

namespace bouncer_operator::resources {
namespace {

using J = nlohmann::ordered_json;
using types::SojuBouncer;

SojuBouncer test_bouncer() {
  auto r = kube::mapping::from_json<SojuBouncer>(R"({
    "metadata": {"name": "test-bouncer", "namespace": "chat", "uid": "5e1d"},
    "spec": {"hostname": "irc.example",
             "listeners": [{"address": "ircs://0.0.0.0:6697", "tls": true}, {"address": "irc+insecure://:6667"}]}
  })");
  EXPECT_TRUE(r) << r.error().message;
  return r.value();
}

J as_json(const auto& object) {
  auto tree = kube::mapping::to_json_value(object);
  EXPECT_TRUE(tree);
  return tree.value();
}

TEST(BouncerService, WorkedExample) {
  const J service = as_json(service::build_service(test_bouncer()));
  EXPECT_EQ(service["apiVersion"], "v1");
  EXPECT_EQ(service["kind"], "Service");
  EXPECT_EQ(service["metadata"]["name"], "test-bouncer");
  EXPECT_EQ(service["metadata"]["namespace"], "chat");
  ASSERT_EQ(service["metadata"]["ownerReferences"].size(), 1u);
  EXPECT_EQ(service["metadata"]["ownerReferences"][0],
            J({{"apiVersion", "irc.tundrel.example/v1alpha1"}, {"kind", "SojuBouncer"}, {"name", "test-bouncer"},
               {"uid", "5e1d"}, {"controller", true}, {"blockOwnerDeletion", true}}));
  EXPECT_EQ(service["spec"]["selector"], J({{"app.kubernetes.io/name", "test-bouncer"}}));
  ASSERT_EQ(service["spec"]["ports"].size(), 2u);
  EXPECT_EQ(service["spec"]["ports"][0],
            J({{"name", "listener-0"}, {"protocol", "TCP"}, {"port", 6697}, {"targetPort", 6697}}));
  EXPECT_EQ(service["spec"]["ports"][1]["port"], 6667);
  EXPECT_EQ(service["spec"]["ports"][1]["name"], "listener-1");
}

TEST(BouncerService, NoListenersNoPortList) {
  SojuBouncer bouncer = test_bouncer();
  bouncer.spec.listeners.clear();
  const kube::api::Service built = service::build_service(bouncer);
  ASSERT_TRUE(built.spec);
  const J service = as_json(built);
  ASSERT_TRUE(service.contains("spec"));
  EXPECT_FALSE(service["spec"].contains("ports"));
  EXPECT_EQ(service["spec"]["selector"], J({{"app.kubernetes.io/name", "test-bouncer"}}));
}

TEST(BouncerService, OwnerWithoutUidOrName) {
  const kube::api::Service built = service::build_service(SojuBouncer{});
  ASSERT_EQ(built.metadata.owner_references.size(), 1u);
  EXPECT_EQ(built.metadata.owner_references[0].uid, "");
  EXPECT_EQ(built.metadata.owner_references[0].name, "");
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
  for (const Case& c : cases)
    EXPECT_EQ(listener_port({c.address, c.tls, c.websocket}), c.port) << c.address;
}

TEST(BouncerDeployment, VolumesPortsAndImage) {
  const J deployment = as_json(deployment::build_deployment(test_bouncer(), {}));
  EXPECT_EQ(deployment["apiVersion"], "apps/v1");
  EXPECT_EQ(deployment["kind"], "Deployment");
  EXPECT_EQ(deployment["metadata"]["name"], "test-bouncer");
  EXPECT_EQ(deployment["metadata"]["ownerReferences"][0]["name"], "test-bouncer");
  const J& spec = deployment["spec"];
  EXPECT_EQ(spec["replicas"], 1);
  EXPECT_EQ(spec["selector"]["matchLabels"], J({{"app.kubernetes.io/name", "test-bouncer"}}));
  EXPECT_EQ(spec["template"]["metadata"]["labels"], spec["selector"]["matchLabels"]);
  const J& pod = spec["template"]["spec"];
  EXPECT_EQ(pod["volumes"], J::parse(R"([{"name":"config","configMap":{"name":"test-bouncer-config"}},
                                          {"name":"db","secret":{"secretName":"test-bouncer-db"}}])"));
  ASSERT_EQ(pod["containers"].size(), 1u);
  const J& container = pod["containers"][0];
  EXPECT_EQ(container["image"], deployment::default_image());
  EXPECT_FALSE(deployment::default_image().empty());
  EXPECT_EQ(container["volumeMounts"].size(), 2u);
  for (const J& mount : container["volumeMounts"]) EXPECT_EQ(mount["readOnly"], true);
  EXPECT_EQ(container["ports"], J::parse(R"([{"name":"listener-0","containerPort":6697,"protocol":"TCP"},
                                              {"name":"listener-1","containerPort":6667,"protocol":"TCP"}])"));
  EXPECT_FALSE(container.contains("resources"));
}

TEST(BouncerDeployment, TlsVolumeCustomImageAndResources) {
  SojuBouncer bouncer = test_bouncer();
  bouncer.spec.tls = types::TlsSpec{{"le", "ClusterIssuer"}, {"irc.example"}};
  bouncer.spec.resources = types::ResourceRequirements{types::ResourceList{"64Mi", "100m"}, std::nullopt};
  const J deployment = as_json(deployment::build_deployment(bouncer, {"registry.example/soju:1.2"}));
  const J& pod = deployment["spec"]["template"]["spec"];
  ASSERT_EQ(pod["volumes"].size(), 3u);
  EXPECT_EQ(pod["volumes"][2], J::parse(R"({"name":"tls","secret":{"secretName":"test-bouncer-tls"}})"));
  const J& container = pod["containers"][0];
  EXPECT_EQ(container["image"], "registry.example/soju:1.2");
  std::vector<std::string> mounted;
  for (const J& mount : container["volumeMounts"]) mounted.push_back(mount["name"]);
  EXPECT_EQ(mounted, (std::vector<std::string>{"config", "db", "tls"}));
  EXPECT_EQ(container["resources"], J::parse(R"({"requests":{"cpu":"100m","memory":"64Mi"}})"));
}

TEST(BouncerDeployment, NoListenersNoContainerPorts) {
  SojuBouncer bouncer = test_bouncer();
  bouncer.spec.listeners.clear();
  const J deployment = as_json(deployment::build_deployment(bouncer, {}));
  EXPECT_FALSE(deployment["spec"]["template"]["spec"]["containers"][0].contains("ports"));
}

}  // namespace
}  // namespace bouncer_operator::resources
