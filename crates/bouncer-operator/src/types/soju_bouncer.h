/*
 * Models the resource as plain aggregates nested below SojuBouncer, each paired with a constexpr
 * describe() overload chosen by the pointer type of its argument. A new member needs an entry in
 * describe() as well, or the mapping does not know it, while the defaulted operator== compares it
 * at once. Keys under required() must be present in the input; those under defaulted() may be
 * missing. The order of entries in describe() is the key order of the written JSON.
 */
#pragma once
// The SojuBouncer custom resource: one IRC bouncer instance.
//
// Each record declares its fields once (describe); kube::mapping reads, writes and describes
// by schema from that declaration:
//   kube::mapping::from_json<SojuBouncer>(text)    -> Result<SojuBouncer>
//   kube::mapping::to_json_text(bouncer)           -> Result<std::string>, compact
//   kube::mapping::to_json_value(status)           -> Result<nlohmann::ordered_json>
// Texts (addresses, quantities, URLs, times) are kept exactly as read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kube/api/meta.h"
#include "kube/fields.h"
#include "kube/reader.h"
#include "kube/writer.h"

namespace bouncer_operator::types {

// A missing flag and one given as false are the same after reading, and both are written as false.
struct Listener {
    std::string address;  // listen address including the port
    bool tls = false;
    bool websocket = false;

    friend bool operator==(const Listener&, const Listener&) = default;
};

// The parameter has no name because only its type matters: it selects this overload and is not
// dereferenced.
constexpr auto describe(const Listener*) {
    using namespace kube::mapping;
    return record<Listener>("Listener", required("address", &Listener::address), defaulted("tls", &Listener::tls),
                            defaulted("websocket", &Listener::websocket));
}

struct IssuerRef {
    std::string name;
    std::string kind;

    friend bool operator==(const IssuerRef&, const IssuerRef&) = default;
};

constexpr auto describe(const IssuerRef*) {
    using namespace kube::mapping;
    return record<IssuerRef>("IssuerRef", required("name", &IssuerRef::name), required("kind", &IssuerRef::kind));
}

// Nothing in here has a default: once `tls` is given, the issuer and the name list must both be
// there, though the list may be empty.
struct TlsSpec {
    IssuerRef issuer_ref;
    std::vector<std::string> dns_names;

    friend bool operator==(const TlsSpec&, const TlsSpec&) = default;
};

constexpr auto describe(const TlsSpec*) {
    using namespace kube::mapping;
    return record<TlsSpec>("TlsSpec", required("issuer_ref", &TlsSpec::issuer_ref),
                           required("dns_names", &TlsSpec::dns_names));
}

struct RouteSpec {
    std::string host;

    friend bool operator==(const RouteSpec&, const RouteSpec&) = default;
};

constexpr auto describe(const RouteSpec*) {
    using namespace kube::mapping;
    return record<RouteSpec>("RouteSpec", required("host", &RouteSpec::host));
}

// Kubernetes quantities, as text.
struct ResourceList {
    // Absent (null) and empty text are different values, and operator== tells them apart.
    std::optional<std::string> memory;
    std::optional<std::string> cpu;

    friend bool operator==(const ResourceList&, const ResourceList&) = default;
};

constexpr auto describe(const ResourceList*) {
    using namespace kube::mapping;
    return record<ResourceList>("ResourceList", defaulted("memory", &ResourceList::memory),
                                defaulted("cpu", &ResourceList::cpu));
}

// Absence exists on two levels: `requests` may itself be null, or be an object whose memory and
// cpu are both null. The two compare as different.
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

// An `auth` object without oauth2_url is refused, while {"oauth2_url":"u"} is enough and leaves
// secret_ref absent.
struct AuthSpec {
    std::string oauth2_url;
    std::optional<std::string> secret_ref;

    friend bool operator==(const AuthSpec&, const AuthSpec&) = default;
};

constexpr auto describe(const AuthSpec*) {
    using namespace kube::mapping;
    return record<AuthSpec>("AuthSpec", required("oauth2_url", &AuthSpec::oauth2_url),
                            defaulted("secret_ref", &AuthSpec::secret_ref));
}

// {"hostname":"h"} is a complete spec. The listeners are a plain vector, so a missing list and an
// empty one read alike and are written as [].
struct SojuBouncerSpec {
    std::string hostname;
    std::optional<std::string> hostname_cloak;
    std::optional<std::string> title;
    std::vector<Listener> listeners;
    std::optional<TlsSpec> tls;
    std::optional<RouteSpec> route;
    std::optional<ResourceRequirements> resources;
    std::optional<AuthSpec> auth;

    friend bool operator==(const SojuBouncerSpec&, const SojuBouncerSpec&) = default;
};

constexpr auto describe(const SojuBouncerSpec*) {
    using namespace kube::mapping;
    using S = SojuBouncerSpec;
    // These entries also give the positions when a record is read from a JSON array, so moving one
    // changes what such input means.
    return record<S>("SojuBouncerSpec", required("hostname", &S::hostname),
                     defaulted("hostname_cloak", &S::hostname_cloak), defaulted("title", &S::title),
                     defaulted("listeners", &S::listeners), defaulted("tls", &S::tls), defaulted("route", &S::route),
                     defaulted("resources", &S::resources), defaulted("auth", &S::auth));
}

struct Condition {
    // The JSON key is `type`, without the underscore; describe() makes the link.
    std::string type_;
    std::string status;
    std::string reason;
    std::string message;
    // Not parsed as a time, so text in another form is kept as well.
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

struct SojuBouncerStatus {
    std::vector<Condition> conditions;
    // Empty is written as null, which keeps "no generation recorded" apart from 0.
    std::optional<std::int64_t> observed_generation;

    friend bool operator==(const SojuBouncerStatus&, const SojuBouncerStatus&) = default;
};

constexpr auto describe(const SojuBouncerStatus*) {
    using namespace kube::mapping;
    using S = SojuBouncerStatus;
    return record<S>("SojuBouncerStatus", defaulted("conditions", &S::conditions),
                     defaulted("observed_generation", &S::observed_generation));
}

// The constants identify the resource and are no data members, so describe() does not list them.
// Group and version together form the apiVersion irc.tundrel.example/v1alpha1.
struct SojuBouncer {
    static constexpr std::string_view group = "irc.tundrel.example";
    static constexpr std::string_view version = "v1alpha1";
    static constexpr std::string_view kind = "SojuBouncer";
    static constexpr std::string_view plural = "sojubouncers";
    static constexpr std::string_view singular = "sojubouncer";
    static constexpr std::string_view scope = "Namespaced";

    kube::api::ObjectMeta metadata;
    SojuBouncerSpec spec;
    // Empty means the resource has no status at all, which differs from a status without
    // conditions.
    std::optional<SojuBouncerStatus> status;

    friend bool operator==(const SojuBouncer&, const SojuBouncer&) = default;
};

constexpr auto describe(const SojuBouncer*) {
    using namespace kube::mapping;
    using B = SojuBouncer;
    // An absent status is left out of the written object instead of becoming null. In array form
    // its place must still be filled: [metadata, spec, null] has the right length, [metadata,
    // spec] does not.
    return record<B>("SojuBouncer", required("metadata", &B::metadata), required("spec", &B::spec),
                     defaulted("status", &B::status).needed_in_array().omitted_when_absent());
}

// The CustomResourceDefinition of SojuBouncer, with its generated schema.
nlohmann::ordered_json custom_resource_definition();

}  // namespace bouncer_operator::types
