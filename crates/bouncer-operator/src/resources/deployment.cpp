/*
 * Assembles the Deployment for one bouncer in memory and hands it back to the caller. The owner
 * check and then the image check come first, so nothing is built from a bouncer without a valid
 * name. Ports and labels come from the same helpers that the Service builder calls, which keeps
 * the two objects matched. The container and then the pod are filled completely before being moved
 * into their parent.
 */
#include "resources/deployment.h"

#include "resources/listener_port.h"
#include "resources/owner.h"

#ifndef BOUNCER_OPERATOR_DEFAULT_IMAGE
#error "BOUNCER_OPERATOR_DEFAULT_IMAGE must be defined by the build"
#endif

namespace bouncer_operator::resources::deployment {

namespace {

using kube::api::ConfigMapVolumeSource;
using kube::api::SecretVolumeSource;
using kube::api::Volume;
using kube::api::VolumeMount;

// An unset list and a list with neither value set both give an empty map. A list with only a
// memory of "64Mi" gives {"memory": "64Mi"}.
std::map<std::string, std::string> quantities(const std::optional<types::ResourceList>& list) {
    std::map<std::string, std::string> out;
    if (!list) return out;
    if (list->cpu) out["cpu"] = *list->cpu;
    if (list->memory) out["memory"] = *list->memory;
    return out;
}

}  // namespace

std::string default_image() {
    return BOUNCER_OPERATOR_DEFAULT_IMAGE;
}

kube::Result<kube::api::Deployment> build_deployment(const types::SojuBouncer& bouncer, const ImageSetting& image) {
    auto owner = owner_reference(bouncer);
    if (!owner) return owner.error();
    // An unset image is fine and means the default; only one that is set to "" is refused.
    if (image.custom_image && image.custom_image->empty())
        return kube::Error{kube::ErrorKind::Invalid, "image", "the custom bouncer image is empty"};
    // owner_reference has already refused a missing name, so the "" is not reached here.
    const std::string name = bouncer.metadata.name.value_or("");
    const auto labels = selector_labels(bouncer);

    kube::api::Deployment deployment;
    deployment.metadata.name = bouncer.metadata.name;
    deployment.metadata.namespace_ = bouncer.metadata.namespace_;
    deployment.metadata.labels = labels;
    deployment.metadata.owner_references = {std::move(owner).value()};

    kube::api::Container container;
    container.name = "soju";
    container.image = image.custom_image.value_or(default_image());
    // This path lies inside the "config" mount at /etc/soju added below, so the two must change
    // together.
    container.args = {"-config", "/etc/soju/config"};
    for (const ExposedPort& port : exposed_ports(bouncer))
        container.ports.push_back({port.name, port.port, "TCP"});

    kube::api::PodSpec pod;
    pod.volumes.push_back(Volume{"config", ConfigMapVolumeSource{name + "-config"}, std::nullopt});
    pod.volumes.push_back(Volume{"db", std::nullopt, SecretVolumeSource{name + "-db"}});
    container.volume_mounts.push_back(VolumeMount{"config", "/etc/soju", true});
    container.volume_mounts.push_back(VolumeMount{"db", "/var/lib/soju", true});
    if (bouncer.spec.tls) {
        pod.volumes.push_back(Volume{"tls", std::nullopt, SecretVolumeSource{name + "-tls"}});
        container.volume_mounts.push_back(VolumeMount{"tls", "/etc/soju-tls", true});
    }
    // The Kubernetes struct takes limits first and requests second, the reverse of the order in
    // types::ResourceRequirements.
    if (const auto& resources = bouncer.spec.resources)
        container.resources =
            kube::api::ResourceRequirements{quantities(resources->limits), quantities(resources->requests)};
    pod.containers.push_back(std::move(container));

    kube::api::DeploymentSpec& spec = deployment.spec.emplace();
    spec.replicas = 1;
    // Kubernetes refuses a Deployment whose selector does not match its pod template's labels, so
    // both take the same map.
    spec.selector.match_labels = labels;
    spec.template_.metadata = kube::api::ObjectMeta{};
    spec.template_.metadata->labels = labels;
    spec.template_.spec = std::move(pod);
    return deployment;
}

}  // namespace bouncer_operator::resources::deployment
