/*
 * Builds a pod template from nested value structs, each with a describe overload that gives the
 * API's JSON names. A PodSpec holds containers and volumes side by side, and a container reaches a
 * volume by name through its mounts. These structs accept any text or number; the rules on names,
 * ports and sources are applied by validation_problems for a Deployment.
 */
#pragma once
// Pods of the Kubernetes API (core/v1): template, spec, containers, ports, volumes and mounts.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kube/api/meta.h"
#include "kube/fields.h"

namespace kube::api {

struct ContainerPort {
    // When set, it must pass is_iana_service_name: at most 15 characters, so shorter than a
    // container name may be.
    std::optional<std::string> name;
    // Zero is outside the valid range of 1 to 65535, so a port left unset shows up in validation.
    std::int32_t container_port = 0;
    // The API server takes an absent protocol as TCP.
    std::optional<std::string> protocol;

    friend bool operator==(const ContainerPort&, const ContainerPort&) = default;
};

constexpr auto describe(const ContainerPort*) {
    using namespace kube::mapping;
    using P = ContainerPort;
    return api_object<P>("ContainerPort", defaulted("name", &P::name), required("containerPort", &P::container_port),
                         defaulted("protocol", &P::protocol));
}

struct VolumeMount {
    // Must equal the name of a Volume in the same PodSpec.
    std::string name;
    // Must be non-empty and unique within its container.
    std::string mount_path;
    // Absent means a writable mount, the API's default.
    std::optional<bool> read_only;

    friend bool operator==(const VolumeMount&, const VolumeMount&) = default;
};

constexpr auto describe(const VolumeMount*) {
    using namespace kube::mapping;
    using M = VolumeMount;
    return api_object<M>("VolumeMount", required("name", &M::name), required("mountPath", &M::mount_path),
                         defaulted("readOnly", &M::read_only));
}

// Quantities as text, by resource name ("cpu", "memory").
struct ResourceRequirements {
    // For example "memory" to "512Mi". An empty map is left out of the JSON, which sets no limit.
    std::map<std::string, std::string> limits;
    std::map<std::string, std::string> requests;

    friend bool operator==(const ResourceRequirements&, const ResourceRequirements&) = default;
};

constexpr auto describe(const ResourceRequirements*) {
    using namespace kube::mapping;
    using R = ResourceRequirements;
    return api_object<R>("ResourceRequirements", defaulted("limits", &R::limits), defaulted("requests", &R::requests));
}

struct Container {
    std::string name;
    // Optional in the type, but validation reports an absent or empty image.
    std::optional<std::string> image;
    // In Kubernetes these replace the image's default arguments. There is no member for the
    // command, so the image's own entrypoint runs.
    std::vector<std::string> args;
    std::vector<ContainerPort> ports;
    std::vector<VolumeMount> volume_mounts;
    std::optional<ResourceRequirements> resources;

    friend bool operator==(const Container&, const Container&) = default;
};

constexpr auto describe(const Container*) {
    using namespace kube::mapping;
    using C = Container;
    return api_object<C>("Container", required("name", &C::name), defaulted("image", &C::image),
                         defaulted("args", &C::args), defaulted("ports", &C::ports),
                         defaulted("volumeMounts", &C::volume_mounts), defaulted("resources", &C::resources));
}

struct ConfigMapVolumeSource {
    // Validation treats an absent name as empty and refuses it.
    std::optional<std::string> name;

    friend bool operator==(const ConfigMapVolumeSource&, const ConfigMapVolumeSource&) = default;
};

constexpr auto describe(const ConfigMapVolumeSource*) {
    using namespace kube::mapping;
    return api_object<ConfigMapVolumeSource>("ConfigMapVolumeSource", defaulted("name", &ConfigMapVolumeSource::name));
}

struct SecretVolumeSource {
    std::optional<std::string> secret_name;

    friend bool operator==(const SecretVolumeSource&, const SecretVolumeSource&) = default;
};

constexpr auto describe(const SecretVolumeSource*) {
    using namespace kube::mapping;
    // The API spells this key "secretName", while a ConfigMap source uses plain "name".
    return api_object<SecretVolumeSource>("SecretVolumeSource",
                                          defaulted("secretName", &SecretVolumeSource::secret_name));
}

// One of the sources is set.
struct Volume {
    // The name that mounts refer to; it must be a DNS-1123 label and unique within the pod.
    std::string name;
    std::optional<ConfigMapVolumeSource> config_map;
    std::optional<SecretVolumeSource> secret;

    friend bool operator==(const Volume&, const Volume&) = default;
};

constexpr auto describe(const Volume*) {
    using namespace kube::mapping;
    return api_object<Volume>("Volume", required("name", &Volume::name), defaulted("configMap", &Volume::config_map),
                              defaulted("secret", &Volume::secret));
}

struct PodSpec {
    // Described as defaulted, so a spec without containers can still be represented; validation
    // then reports the empty list.
    std::vector<Container> containers;
    std::vector<Volume> volumes;

    friend bool operator==(const PodSpec&, const PodSpec&) = default;
};

constexpr auto describe(const PodSpec*) {
    using namespace kube::mapping;
    return api_object<PodSpec>("PodSpec", defaulted("containers", &PodSpec::containers),
                               defaulted("volumes", &PodSpec::volumes));
}

struct PodTemplateSpec {
    // Its labels must include each key and value of the Deployment's selector. Extra labels are
    // allowed.
    std::optional<ObjectMeta> metadata;
    std::optional<PodSpec> spec;

    friend bool operator==(const PodTemplateSpec&, const PodTemplateSpec&) = default;
};

constexpr auto describe(const PodTemplateSpec*) {
    using namespace kube::mapping;
    return api_object<PodTemplateSpec>("PodTemplateSpec", defaulted("metadata", &PodTemplateSpec::metadata),
                                       defaulted("spec", &PodTemplateSpec::spec));
}

}  // namespace kube::api
