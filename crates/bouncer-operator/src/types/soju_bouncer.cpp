/*
 * Instantiates the CRD generator here, so users of the header need not include it.
 */
#include "types/soju_bouncer.h"

#include "kube/api/custom_resource_definition.h"

namespace bouncer_operator::types {

nlohmann::ordered_json custom_resource_definition() {
    return kube::api::custom_resource_definition<SojuBouncer>();
}

}  // namespace bouncer_operator::types
