/*
 * Supplies the default storage size and builds the resource's CustomResourceDefinition by
 * instantiating the generic kube::api template for MinioInstance.
 */
#include "types/minio_instance.h"

#include "kube/api/custom_resource_definition.h"

namespace infra_operator::types::minioinstance {

std::string default_storage_size() {
    return "10Gi";
}

nlohmann::ordered_json custom_resource_definition() {
    return kube::api::custom_resource_definition<MinioInstance>();
}

}  // namespace infra_operator::types::minioinstance
