/*
 * Runs through an object's fields and gathers the problems it finds instead of stopping at the
 * first. Each validation_problems overload creates a Problems collector, passes it to the shared
 * metadata and label checks, adds the findings of its own kind, and hands the list out at the end.
 * The order of the list is the order of the checks. Only a missing spec ends a run early, since
 * the remaining checks read from it.
 */
#pragma once
// Offline checks of Service and Deployment objects against the API server's own validation
// rules, the part that needs no cluster: names, owner references, ports, labels, selectors,
// containers, volumes and mounts. Each problem reads "<field path>: <what is wrong>"; an empty
// list means the API server's checks listed here pass. Quantities and images are not parsed.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kube/api/deployment.h"
#include "kube/api/meta.h"
#include "kube/api/names.h"
#include "kube/api/service.h"

namespace kube::api {

[[nodiscard]] std::vector<std::string> validation_problems(const Service& service);
[[nodiscard]] std::vector<std::string> validation_problems(const Deployment& deployment);

// Implementation details follow.

namespace detail {

// Collects the messages of one validation run and fixes their "<field path>: <what is wrong>" form
// in one place.
class Problems {
public:
    void add(const std::string& where, const std::string& what) { list_.push_back(where + ": " + what); }
    // Moves the list out, so call it last and once per collector.
    std::vector<std::string> take() { return std::move(list_); }

private:
    std::vector<std::string> list_;
};

// Builds the path of a list element: at("spec.ports", 0) gives "spec.ports[0]".
inline std::string at(const std::string& where, std::size_t index) {
    return where + "[" + std::to_string(index) + "]";
}

// The type is signed and wider than a port, so zero, negative and too large values all have to be
// refused here.
inline bool is_port_number(std::int32_t port) {
    return port >= 1 && port <= 65535;
}

// Absent passes because the API server fills in TCP. The comparison is case-sensitive: "tcp" is
// refused.
inline bool is_protocol(const std::optional<std::string>& protocol) {
    return !protocol || *protocol == "TCP" || *protocol == "UDP" || *protocol == "SCTP";
}

// A bad key is reported at the map itself, a bad value at the map's path plus the key. With labels
// {"app": "-x"} under "metadata.labels", the result is: metadata.labels.app: invalid label value
// "-x".
inline void check_labels(const std::map<std::string, std::string>& labels, const std::string& where,
                         Problems& problems) {
    for (const auto& [key, value] : labels) {
        // Key and value are tested independently, so one entry can add two problems.
        if (!is_label_key(key)) problems.add(where, "invalid label key \"" + key + "\"");
        if (!is_label_value(value)) problems.add(where + "." + key, "invalid label value \"" + value + "\"");
    }
}

// Rule is the name check for the object's kind: a Service needs a DNS-1035 label, a Deployment a
// DNS-1123 subdomain. The rule argument is only the wording for the message, so the caller must
// keep the two in step.
template <bool (*Rule)(std::string_view)>
void check_metadata(const ObjectMeta& meta, const char* rule, Problems& problems) {
    // An absent name is reported as required, whatever generate_name holds. An empty one goes on
    // to Rule, and both rules used here refuse empty text.
    if (!meta.name)
        problems.add("metadata.name", "Required value");
    else if (!Rule(*meta.name))
        problems.add("metadata.name", "\"" + *meta.name + "\" is not a " + rule);
    // An absent namespace is accepted; one that is set but empty is not.
    if (meta.namespace_ && !is_dns1123_label(*meta.namespace_))
        problems.add("metadata.namespace", "\"" + *meta.namespace_ + "\" is not a DNS-1123 label");
    check_labels(meta.labels, "metadata.labels", problems);
    // Several owners are allowed, but at most one may be the controller. An absent controller flag
    // counts as false.
    int controllers = 0;
    for (std::size_t i = 0; i < meta.owner_references.size(); ++i) {
        const OwnerReference& ref = meta.owner_references[i];
        const std::string where = at("metadata.ownerReferences", i);
        if (ref.api_version.empty()) problems.add(where + ".apiVersion", "Required value");
        if (ref.kind.empty()) problems.add(where + ".kind", "Required value");
        if (ref.name.empty()) problems.add(where + ".name", "Required value");
        if (ref.uid.empty()) problems.add(where + ".uid", "Required value");
        if (ref.controller.value_or(false)) ++controllers;
    }
    if (controllers > 1) problems.add("metadata.ownerReferences", "more than one controller");
}

}  // namespace detail

// Checks the metadata, then the type, the ports one by one and finally the selector. The sets of
// names and ports live across the whole loop, because duplicates are judged over the Service and
// not per port.
inline std::vector<std::string> validation_problems(const Service& service) {
    detail::Problems problems;
    detail::check_metadata<is_dns1035_label>(service.metadata, "DNS-1035 label", problems);
    // Has to return here, as the spec is dereferenced next.
    if (!service.spec) {
        problems.add("spec.ports", "Required value");
        return problems.take();
    }
    const ServiceSpec& spec = *service.spec;
    const std::string type = spec.type.value_or("ClusterIP");
    if (type != "ClusterIP" && type != "NodePort" && type != "LoadBalancer" && type != "ExternalName")
        problems.add("spec.type", "unsupported value \"" + type + "\"");
    // An ExternalName Service is a DNS alias, so it alone may have no ports.
    if (spec.ports.empty() && type != "ExternalName") problems.add("spec.ports", "Required value");
    std::set<std::string> names;
    // Uniqueness is by number and protocol together. 53/TCP and 53/UDP can stand side by side, but
    // 53 with no protocol collides with 53/TCP, because absent is entered as TCP.
    std::set<std::pair<std::int32_t, std::string>> ports;
    for (std::size_t i = 0; i < spec.ports.size(); ++i) {
        const ServicePort& port = spec.ports[i];
        const std::string where = detail::at("spec.ports", i);
        // An empty name is treated like an absent one, which is accepted for a single port. Only
        // well-formed names reach the insert below, so a malformed name that occurs twice gets the
        // format message both times and no duplicate message.
        if (!port.name || port.name->empty()) {
            if (spec.ports.size() > 1) problems.add(where + ".name", "Required value");
        } else if (!is_dns1123_label(*port.name)) {
            problems.add(where + ".name", "\"" + *port.name + "\" is not a DNS-1123 label");
        } else if (!names.insert(*port.name).second) {
            problems.add(where + ".name", "Duplicate value \"" + *port.name + "\"");
        }
        if (!detail::is_port_number(port.port)) problems.add(where + ".port", "must be between 1 and 65535");
        if (port.target_port && !detail::is_port_number(*port.target_port))
            problems.add(where + ".targetPort", "must be between 1 and 65535");
        if (!detail::is_protocol(port.protocol)) problems.add(where + ".protocol", "unsupported value");
        if (!ports.emplace(port.port, port.protocol.value_or("TCP")).second)
            problems.add(where,
                         "Duplicate value: port " + std::to_string(port.port) + " " + port.protocol.value_or("TCP"));
    }
    detail::check_labels(spec.selector, "spec.selector", problems);
    return problems.take();
}

// Checks the Deployment's own fields, then its selector against the template, then volumes and
// last containers. Volumes must come before containers, since mounts are looked up among the
// volume names gathered on the way.
inline std::vector<std::string> validation_problems(const Deployment& deployment) {
    detail::Problems problems;
    detail::check_metadata<is_dns1123_subdomain>(deployment.metadata, "DNS-1123 subdomain", problems);
    if (!deployment.spec) {
        problems.add("spec", "Required value");
        return problems.take();
    }
    const DeploymentSpec& spec = *deployment.spec;
    if (spec.replicas && *spec.replicas < 0) problems.add("spec.replicas", "must be non-negative");
    const auto& selector = spec.selector.match_labels;
    // Needs its own check: the matching loop further down has nothing to go through for an empty
    // selector and would report nothing.
    if (selector.empty()) problems.add("spec.selector", "empty selector is invalid for a Deployment");
    detail::check_labels(selector, "spec.selector.matchLabels", problems);
    // Missing template metadata is replaced by an empty one, so each selector entry then shows up
    // as a mismatch.
    const ObjectMeta template_meta = spec.template_.metadata.value_or(ObjectMeta{});
    detail::check_labels(template_meta.labels, "spec.template.metadata.labels", problems);
    // Each selector entry must be in the template with the same value, and each miss adds one
    // problem. Selector {app: a} matches template labels {app: a, tier: b}; the reverse does not
    // match.
    for (const auto& [key, value] : selector) {
        auto label = template_meta.labels.find(key);
        if (label == template_meta.labels.end() || label->second != value)
            problems.add("spec.template.metadata.labels", "`selector` does not match template `labels`");
    }
    // A missing pod spec is treated as an empty one and so reported as lacking containers.
    const PodSpec pod = spec.template_.spec.value_or(PodSpec{});
    if (pod.containers.empty()) problems.add("spec.template.spec.containers", "Required value");
    // Holds only well-formed names. A mount of a volume with a malformed name is therefore
    // reported as not found, in addition to the problem with the volume itself.
    std::set<std::string> volumes;
    for (std::size_t i = 0; i < pod.volumes.size(); ++i) {
        const Volume& volume = pod.volumes[i];
        const std::string where = detail::at("spec.template.spec.volumes", i);
        if (!is_dns1123_label(volume.name))
            problems.add(where + ".name", "\"" + volume.name + "\" is not a DNS-1123 label");
        else if (!volumes.insert(volume.name).second)
            problems.add(where + ".name", "Duplicate value \"" + volume.name + "\"");
        // Counts the sources that are set, so both none and two are refused.
        if ((volume.config_map ? 1 : 0) + (volume.secret ? 1 : 0) != 1)
            problems.add(where, "must specify exactly one volume source");
        // An absent name becomes empty text, which the subdomain rule refuses.
        if (volume.config_map && !is_dns1123_subdomain(volume.config_map->name.value_or("")))
            problems.add(where + ".configMap.name", "not a DNS-1123 subdomain");
        if (volume.secret && !is_dns1123_subdomain(volume.secret->secret_name.value_or("")))
            problems.add(where + ".secret.secretName", "not a DNS-1123 subdomain");
    }
    std::set<std::string> containers;
    for (std::size_t c = 0; c < pod.containers.size(); ++c) {
        const Container& container = pod.containers[c];
        const std::string where = detail::at("spec.template.spec.containers", c);
        if (!is_dns1123_label(container.name))
            problems.add(where + ".name", "\"" + container.name + "\" is not a DNS-1123 label");
        else if (!containers.insert(container.name).second)
            problems.add(where + ".name", "Duplicate value");
        if (!container.image || container.image->empty()) problems.add(where + ".image", "Required value");
        // Fresh for each container: two containers may both name a port "http", but one container
        // may not do so twice.
        std::set<std::string> port_names;
        for (std::size_t i = 0; i < container.ports.size(); ++i) {
            const ContainerPort& port = container.ports[i];
            const std::string here = detail::at(where + ".ports", i);
            // Unlike a Service port, a name that is set but empty is refused here; only an absent
            // name is skipped.
            if (port.name && !is_iana_service_name(*port.name))
                problems.add(here + ".name", "\"" + *port.name + "\" is not an IANA service name");
            else if (port.name && !port_names.insert(*port.name).second)
                problems.add(here + ".name", "Duplicate value \"" + *port.name + "\"");
            if (!detail::is_port_number(port.container_port))
                problems.add(here + ".containerPort", "must be between 1 and 65535");
            if (!detail::is_protocol(port.protocol)) problems.add(here + ".protocol", "unsupported value");
        }
        // Also per container. Paths are compared as plain text, so "/data" and "/data/" count as
        // different.
        std::set<std::string> mount_paths;
        for (std::size_t i = 0; i < container.volume_mounts.size(); ++i) {
            const VolumeMount& mount = container.volume_mounts[i];
            const std::string here = detail::at(where + ".volumeMounts", i);
            // One volume may be mounted several times, as long as the paths differ.
            if (!volumes.count(mount.name)) problems.add(here + ".name", "Not found: \"" + mount.name + "\"");
            if (mount.mount_path.empty())
                problems.add(here + ".mountPath", "Required value");
            else if (!mount_paths.insert(mount.mount_path).second)
                problems.add(here + ".mountPath", "must be unique");
        }
    }
    return problems.take();
}

}  // namespace kube::api
