/*
 * Holds small value records for nesting in custom resources, each paired with a describe overload
 * that maps its JSON keys to members. MinioInstance puts a list of Condition in its status and an
 * optional ResourceRequirements in its spec. A change of key here therefore changes the schema and
 * JSON form of the resources that embed these records.
 */
#pragma once
// The records the infrastructure operator's resources share: status conditions and container
// resource requirements. This library's own declarations, read and written by kube::mapping.
#include <optional>
#include <string>

#include "kube/fields.h"

namespace infra_operator::types::webservice {

struct Condition {
    // The trailing underscore exists in C++ alone; the JSON key is "type".
    std::string type_;
    std::string status;
    std::string reason;
    std::string message;
    // Kept as text; no time format is checked here.
    std::string last_transition_time;

    friend bool operator==(const Condition&, const Condition&) = default;
};

constexpr auto describe(const Condition*) {
    using namespace kube::mapping;
    using C = Condition;
    return record<C>("Condition", required("type", &C::type_), required("status", &C::status),
                     required("reason", &C::reason), required("message", &C::message),
                     required("last_transition_time", &C::last_transition_time));
}

// Kubernetes quantities, as text.
struct ResourceList {
    std::optional<std::string> memory;
    std::optional<std::string> cpu;

    friend bool operator==(const ResourceList&, const ResourceList&) = default;
};

constexpr auto describe(const ResourceList*) {
    using namespace kube::mapping;
    return record<ResourceList>("ResourceList", defaulted("memory", &ResourceList::memory),
                                defaulted("cpu", &ResourceList::cpu));
}

// Not the same shape as kube::api::ResourceRequirements, which holds maps by resource name. This
// one can express memory and cpu alone, so it has to be converted before it goes into a Container.
struct ResourceRequirements {
    std::optional<ResourceList> requests;
    std::optional<ResourceList> limits;

    friend bool operator==(const ResourceRequirements&, const ResourceRequirements&) = default;
};

constexpr auto describe(const ResourceRequirements*) {
    using namespace kube::mapping;
    using R = ResourceRequirements;
    return record<R>("ResourceRequirements", defaulted("requests", &R::requests), defaulted("limits", &R::limits));
}

}  // namespace infra_operator::types::webservice
