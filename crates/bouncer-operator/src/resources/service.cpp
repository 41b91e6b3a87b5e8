#include "resources/service.h"

#include "resources/listener_port.h"

namespace bouncer_operator::resources::service {

kube::api::Service build_service(const types::SojuBouncer& bouncer) {
  kube::api::Service service;
  service.metadata.name = bouncer.metadata.name;
  service.metadata.namespace_ = bouncer.metadata.namespace_;
  service.metadata.owner_references = {kube::api::controller_reference(bouncer)};

  kube::api::ServiceSpec& spec = service.spec.emplace();
  spec.selector = selector_labels(bouncer);
  const auto& listeners = bouncer.spec.listeners;
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    const std::int32_t port = listener_port(listeners[i]);
    spec.ports.push_back({listener_port_name(i), "TCP", port, port});
  }
  return service;
}

}  // namespace bouncer_operator::resources::service
