#pragma once
// The apiextensions.k8s.io/v1 CustomResourceDefinition of a declared resource: one served and
// stored version whose openAPIV3Schema is generated from the resource's declaration, and the
// status subresource.
//
// The resource type names itself with static members: group, version, kind, plural, singular
// and scope ("Namespaced" or "Cluster").
#include <string>

#include <nlohmann/json.hpp>

#include "kube/fields.h"
#include "kube/schema.h"

namespace kube::api {

template <class R>
concept DefinedResource = mapping::Resource<R> && requires {
    R::group;
    R::plural;
    R::singular;
    R::scope;
};

template <DefinedResource R>
nlohmann::ordered_json custom_resource_definition() {
    using J = nlohmann::ordered_json;
    const std::string plural(R::plural);
    const std::string group(R::group);
    J names{{"kind", std::string(R::kind)},
            {"listKind", std::string(R::kind) + "List"},
            {"plural", plural},
            {"singular", std::string(R::singular)}};
    J version{{"name", std::string(R::version)},
              {"served", true},
              {"storage", true},
              {"schema", J{{"openAPIV3Schema", mapping::schema_of<R>()}}},
              {"subresources", J{{"status", J::object()}}}};
    return J{{"apiVersion", "apiextensions.k8s.io/v1"},
             {"kind", "CustomResourceDefinition"},
             {"metadata", J{{"name", plural + "." + group}}},
             {"spec", J{{"group", group},
                        {"names", std::move(names)},
                        {"scope", std::string(R::scope)},
                        {"versions", J::array({std::move(version)})}}}};
}

}  // namespace kube::api
