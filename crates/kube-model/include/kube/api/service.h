/*
 * Models a Service as nested value structs: metadata and an optional spec with a type, a pod
 * selector and a list of ports. Each struct has a describe overload that gives the API's JSON
 * names. Names, port ranges and duplicates are checked separately, by validation_problems in
 * validation.h.
 */
#pragma once
// The Kubernetes Service (core/v1), the part of it an operator sets.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kube/api/meta.h"
#include "kube/fields.h"

namespace kube::api {

struct ServicePort {
    // May be left out when the Service has a single port; with more, each port needs its own name.
    std::optional<std::string> name;
    std::optional<std::string> protocol;
    std::int32_t port = 0;
    // Holds a number, though the Kubernetes API also accepts a port name. When absent, the API
    // server uses the value of port.
    std::optional<std::int32_t> target_port;

    friend bool operator==(const ServicePort&, const ServicePort&) = default;
};

constexpr auto describe(const ServicePort*) {
    using namespace kube::mapping;
    using P = ServicePort;
    return api_object<P>("ServicePort", defaulted("name", &P::name), defaulted("protocol", &P::protocol),
                         required("port", &P::port), defaulted("targetPort", &P::target_port));
}

struct ServiceSpec {
    // An absent type means ClusterIP.
    std::optional<std::string> type;
    std::map<std::string, std::string> selector;
    std::vector<ServicePort> ports;  // an empty list is left out

    friend bool operator==(const ServiceSpec&, const ServiceSpec&) = default;
};

constexpr auto describe(const ServiceSpec*) {
    using namespace kube::mapping;
    using S = ServiceSpec;
    return api_object<S>("ServiceSpec", defaulted("type", &S::type), defaulted("selector", &S::selector),
                         defaulted("ports", &S::ports));
}

struct Service {
    // No group constant, as Service belongs to the core group, whose apiVersion is just "v1".
    static constexpr std::string_view version = "v1";
    static constexpr std::string_view kind = "Service";

    ObjectMeta metadata;
    std::optional<ServiceSpec> spec;

    friend bool operator==(const Service&, const Service&) = default;
};

constexpr auto describe(const Service*) {
    using namespace kube::mapping;
    return api_object<Service>("Service", defaulted("metadata", &Service::metadata), defaulted("spec", &Service::spec));
}

}  // namespace kube::api
