// A SojuBouncer from arbitrary bytes: reading never crashes; a bouncer that reads writes JSON
// that reads back to it; its Service and Deployment are either refused (ErrorKind::Invalid) or
// pass the API server's offline checks, and round-trip too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kube/api/validation.h"
#include "resources/deployment.h"
#include "resources/service.h"
#include "round_trip.h"
#include "types/soju_bouncer.h"

namespace {

using crates_fuzz::fail;

template <class T>
void check_built(const kube::Result<T>& built, const char* what) {
    if (!built) {
        if (built.error().kind != kube::ErrorKind::Invalid)
            fail(std::string(what) + ": refused with an unexpected kind");
        return;
    }
    for (const std::string& problem : kube::api::validation_problems(built.value()))
        fail(std::string(what) + " the API server would refuse: " + problem);
    crates_fuzz::check_round_trip(built.value(), what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto bouncer = kube::mapping::from_json<bouncer_operator::types::SojuBouncer>(text);
    if (!bouncer) return 0;
    crates_fuzz::check_round_trip(bouncer.value(), "SojuBouncer");
    using namespace bouncer_operator::resources;
    check_built(service::build_service(bouncer.value()), "Service");
    check_built(deployment::build_deployment(bouncer.value(), {}), "Deployment");
    return 0;
}
