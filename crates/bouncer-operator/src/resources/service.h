#pragma once
// The Service that exposes a bouncer's listeners.
#include "kube/api/service.h"
#include "types/soju_bouncer.h"

namespace bouncer_operator::resources::service {

// Named and namespaced like the bouncer, owned by it (one controlling owner reference), its
// spec always present, selecting the bouncer's pods by "app.kubernetes.io/name", one TCP port
// per listener in the listeners' order ("listener-<i>", target port = port). Without listeners
// the Service's spec has no port list at all. Never fails.
//
// Two listeners on the same port give two entries with that port: the API server refuses such
// a Service, and the bouncer's configuration is what must change.
kube::api::Service build_service(const types::SojuBouncer& bouncer);

}  // namespace bouncer_operator::resources::service
