// A MinioInstance from arbitrary bytes: reading never crashes, and an instance that reads
// writes JSON that reads back to it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "round_trip.h"
#include "types/minio_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto instance = kube::mapping::from_json<infra_operator::types::minioinstance::MinioInstance>(text);
    if (instance) crates_fuzz::check_round_trip(instance.value(), "MinioInstance");
    return 0;
}
