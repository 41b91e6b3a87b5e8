#pragma once
// The bouncer as the owner of the objects built for it.
#include "kube/api/meta.h"
#include "kube/result.h"
#include "types/soju_bouncer.h"

namespace bouncer_operator::resources {

// The controlling owner reference to the bouncer, or why its objects cannot be built
// (ErrorKind::Invalid, `key` the metadata field): its name names them, so it must be a
// DNS-1035 label (what a Service name must be); its namespace, when given, a DNS-1123 label;
// and it must have a uid, which the owner reference needs.
[[nodiscard]] kube::Result<kube::api::OwnerReference> owner_reference(const types::SojuBouncer& bouncer);

}  // namespace bouncer_operator::resources
