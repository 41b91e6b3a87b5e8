/*
 * Models a Deployment as nested value structs: metadata and an optional spec, which joins a
 * replica count, a label selector and a pod template. Each struct has a describe overload that
 * gives the API's JSON names. The structs enforce nothing themselves; validation_problems in
 * validation.h checks, for instance, that the selector matches the template's labels.
 */
#pragma once
// The Kubernetes Deployment (apps/v1), the part of it an operator sets.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "kube/api/meta.h"
#include "kube/api/pod.h"
#include "kube/fields.h"

namespace kube::api {

struct LabelSelector {
    std::map<std::string, std::string> match_labels;

    friend bool operator==(const LabelSelector&, const LabelSelector&) = default;
};

constexpr auto describe(const LabelSelector*) {
    using namespace kube::mapping;
    return api_object<LabelSelector>("LabelSelector", defaulted("matchLabels", &LabelSelector::match_labels));
}

struct DeploymentSpec {
    // Absent is not zero: the API server defaults an absent count to 1, while 0 asks for no pods.
    std::optional<std::int32_t> replicas;
    LabelSelector selector;
    // The underscore is needed because template is a C++ keyword; the JSON key is "template".
    PodTemplateSpec template_;

    friend bool operator==(const DeploymentSpec&, const DeploymentSpec&) = default;
};

constexpr auto describe(const DeploymentSpec*) {
    using namespace kube::mapping;
    using S = DeploymentSpec;
    return api_object<S>("DeploymentSpec", defaulted("replicas", &S::replicas), required("selector", &S::selector),
                         required("template", &S::template_));
}

struct Deployment {
    static constexpr std::string_view group = "apps";
    static constexpr std::string_view version = "v1";
    static constexpr std::string_view kind = "Deployment";

    ObjectMeta metadata;
    // Optional in the type, yet validation_problems reports a Deployment without it.
    std::optional<DeploymentSpec> spec;

    friend bool operator==(const Deployment&, const Deployment&) = default;
};

constexpr auto describe(const Deployment*) {
    using namespace kube::mapping;
    return api_object<Deployment>("Deployment", defaulted("metadata", &Deployment::metadata),
                                  defaulted("spec", &Deployment::spec));
}

}  // namespace kube::api
