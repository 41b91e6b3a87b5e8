/*
 * Builds the Service in memory from the same port list and labels that the Deployment uses, once
 * the owner check and then the listener check have passed.
 */
#include "resources/service.h"

#include "resources/listener_port.h"
#include "resources/owner.h"

namespace bouncer_operator::resources::service {

kube::Result<kube::api::Service> build_service(const types::SojuBouncer& bouncer) {
    auto owner = owner_reference(bouncer);
    if (!owner) return owner.error();
    const std::vector<ExposedPort> ports = exposed_ports(bouncer);
    // The owner was checked first, so a bouncer with neither uid nor listeners is reported for
    // "metadata.uid".
    if (ports.empty())
        return kube::Error{kube::ErrorKind::Invalid, "spec.listeners",
                           "the bouncer has no listeners: its Service would have no port"};

    kube::api::Service service;
    service.metadata.name = bouncer.metadata.name;
    service.metadata.namespace_ = bouncer.metadata.namespace_;
    service.metadata.owner_references = {std::move(owner).value()};

    kube::api::ServiceSpec& spec = service.spec.emplace();
    spec.selector = selector_labels(bouncer);
    // Port and target port are equal because the container listens on the listener's own number.
    for (const ExposedPort& port : ports)
        spec.ports.push_back({port.name, "TCP", port.port, port.port});
    return service;
}

}  // namespace bouncer_operator::resources::service
