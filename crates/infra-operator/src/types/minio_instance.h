/*
 * Declares the spec, status and whole object as plain value structs, each paired with a constexpr
 * describe overload that ties JSON keys to members. The pointer argument of describe is unnamed
 * and unused, so the record type alone picks the overload. A new member needs an entry in its
 * describe as well, or the mapping does not know of it.
 */
#pragma once
// The MinioInstance custom resource: one object-storage instance.
// Read, written and described by schema through kube::mapping, like the bouncer's records:
//   kube::mapping::from_json<MinioInstance>(text), kube::mapping::to_json_value(status), ...
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kube/api/meta.h"
#include "kube/fields.h"
#include "kube/reader.h"
#include "kube/writer.h"
#include "types/webservice.h"

namespace infra_operator::types::minioinstance {

// The storage size of a spec without "storage_size": a new text on each call ("10Gi").
std::string default_storage_size();

struct MinioInstanceSpec {
    // Not optional, because a missing key is filled from default_storage_size. A spec built
    // directly in C++ starts with an empty string instead.
    std::string storage_size;
    std::optional<std::string> storage_class_name;
    std::string credentials_secret;  // name of the Secret with the instance's credentials
    std::optional<webservice::ResourceRequirements> resources;

    friend bool operator==(const MinioInstanceSpec&, const MinioInstanceSpec&) = default;
};

constexpr auto describe(const MinioInstanceSpec*) {
    using namespace kube::mapping;
    using S = MinioInstanceSpec;
    // The default is passed as a function pointer, which keeps describe constexpr while the
    // std::string is built at run time.
    return record<S>("MinioInstanceSpec", defaulted("storage_size", &S::storage_size, &default_storage_size),
                     defaulted("storage_class_name", &S::storage_class_name),
                     required("credentials_secret", &S::credentials_secret), defaulted("resources", &S::resources));
}

struct MinioInstanceStatus {
    std::vector<webservice::Condition> conditions;
    // By Kubernetes convention, the metadata.generation that the controller last acted on.
    std::optional<std::int64_t> observed_generation;

    friend bool operator==(const MinioInstanceStatus&, const MinioInstanceStatus&) = default;
};

constexpr auto describe(const MinioInstanceStatus*) {
    using namespace kube::mapping;
    using S = MinioInstanceStatus;
    return record<S>("MinioInstanceStatus", defaulted("conditions", &S::conditions),
                     defaulted("observed_generation", &S::observed_generation));
}

struct MinioInstance {
    // These constants feed the CustomResourceDefinition. Its name is plural, a dot and group:
    // "minioinstances.infra.tundrel.example". Changing group, plural or kind defines a different
    // resource for the cluster.
    static constexpr std::string_view group = "infra.tundrel.example";
    static constexpr std::string_view version = "v1alpha1";
    static constexpr std::string_view kind = "MinioInstance";
    static constexpr std::string_view plural = "minioinstances";
    static constexpr std::string_view singular = "minioinstance";
    static constexpr std::string_view scope = "Namespaced";

    kube::api::ObjectMeta metadata;
    MinioInstanceSpec spec;
    // Absent is distinct from a status with no conditions. The definition enables the status
    // subresource, so the API server takes status changes through that endpoint and ignores them
    // in ordinary updates.
    std::optional<MinioInstanceStatus> status;

    friend bool operator==(const MinioInstance&, const MinioInstance&) = default;
};

constexpr auto describe(const MinioInstance*) {
    using namespace kube::mapping;
    using M = MinioInstance;
    return record<M>("MinioInstance", required("metadata", &M::metadata), required("spec", &M::spec),
                     defaulted("status", &M::status).needed_in_array().omitted_when_absent());
}

// The CustomResourceDefinition of MinioInstance, with its generated schema.
nlohmann::ordered_json custom_resource_definition();

}  // namespace infra_operator::types::minioinstance
