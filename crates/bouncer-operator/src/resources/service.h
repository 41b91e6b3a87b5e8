#pragma once
// The Service that exposes a bouncer's listeners.
#include "kube/api/service.h"
#include "kube/result.h"
#include "types/soju_bouncer.h"

namespace bouncer_operator::resources::service {

// Named and namespaced like the bouncer, owned by it (one controlling owner reference), its
// spec always present, selecting the bouncer's pods by "app.kubernetes.io/name", one TCP port
// per distinct listener port in the listeners' order ("listener-<k>", target port = port):
// listeners on one port share its entry.
//
// Fails (ErrorKind::Invalid) where the API server would refuse the Service: a bouncer without
// listeners (a ClusterIP Service needs a port; key "spec.listeners"), or one that cannot own it
// (see owner_reference in resources/owner.h).
[[nodiscard]] kube::Result<kube::api::Service> build_service(const types::SojuBouncer& bouncer);

}  // namespace bouncer_operator::resources::service
