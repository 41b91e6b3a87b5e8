#pragma once
// Object metadata and owner references of the Kubernetes API, under the API's own JSON names.
// Read and written as API objects: absent fields and empty lists and maps are left out.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kube/fields.h"

namespace kube::api {

struct OwnerReference {
    std::string api_version;
    std::string kind;
    std::string name;
    std::string uid;
    std::optional<bool> controller;
    std::optional<bool> block_owner_deletion;

    friend bool operator==(const OwnerReference&, const OwnerReference&) = default;
};

constexpr auto describe(const OwnerReference*) {
    using namespace kube::mapping;
    using R = OwnerReference;
    return api_object<R>("OwnerReference", required("apiVersion", &R::api_version), required("kind", &R::kind),
                         required("name", &R::name), required("uid", &R::uid), defaulted("controller", &R::controller),
                         defaulted("blockOwnerDeletion", &R::block_owner_deletion));
}

struct ObjectMeta {
    std::optional<std::string> name;
    std::optional<std::string> generate_name;
    std::optional<std::string> namespace_;
    std::optional<std::string> uid;
    std::optional<std::string> resource_version;
    std::optional<std::int64_t> generation;
    std::optional<std::string> creation_timestamp;
    std::optional<std::string> deletion_timestamp;
    std::optional<std::int64_t> deletion_grace_period_seconds;
    std::map<std::string, std::string> labels;
    std::map<std::string, std::string> annotations;
    std::vector<OwnerReference> owner_references;
    std::vector<std::string> finalizers;

    friend bool operator==(const ObjectMeta&, const ObjectMeta&) = default;
};

constexpr auto describe(const ObjectMeta*) {
    using namespace kube::mapping;
    using M = ObjectMeta;
    return api_object<M>("ObjectMeta", defaulted("name", &M::name), defaulted("generateName", &M::generate_name),
                         defaulted("namespace", &M::namespace_), defaulted("uid", &M::uid),
                         defaulted("resourceVersion", &M::resource_version), defaulted("generation", &M::generation),
                         defaulted("creationTimestamp", &M::creation_timestamp),
                         defaulted("deletionTimestamp", &M::deletion_timestamp),
                         defaulted("deletionGracePeriodSeconds", &M::deletion_grace_period_seconds),
                         defaulted("labels", &M::labels), defaulted("annotations", &M::annotations),
                         defaulted("ownerReferences", &M::owner_references), defaulted("finalizers", &M::finalizers));
}

// A controlling owner reference to `owner`, a resource with metadata; none for an owner without
// a name or a uid (never stored by the API server), which the API server would refuse.
template <class R>
std::optional<OwnerReference> controller_reference(const R& owner) {
    const auto& meta = owner.metadata;
    if (!meta.name || meta.name->empty() || !meta.uid || meta.uid->empty()) return std::nullopt;
    return OwnerReference{mapping::api_version<R>(), std::string(R::kind), *meta.name, *meta.uid, true, true};
}

}  // namespace kube::api
