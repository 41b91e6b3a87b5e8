#pragma once
// The Deployment that runs a bouncer.
#include <optional>
#include <string>

#include "kube/api/deployment.h"
#include "kube/result.h"
#include "types/soju_bouncer.h"

namespace bouncer_operator::resources::deployment {

// The operator's image setting: a custom bouncer image replaces the default one.
struct ImageSetting {
    std::optional<std::string> custom_image;
};

// The image the bouncer runs when no custom image is set (a build setting).
std::string default_image();

// One replica of the bouncer's container ("soju"), owned by the bouncer, its pods labelled with
// the Service's selector. Pod volumes, each mounted read-only in the container:
//   "config" ConfigMap "<name>-config" at /etc/soju,
//   "db"     Secret    "<name>-db"     at /var/lib/soju,
//   "tls"    Secret    "<name>-tls"    at /etc/soju-tls (only when SojuBouncerSpec has "tls").
// The container reads /etc/soju/config, exposes the Service's ports (one per distinct listener
// port, named alike) and takes SojuBouncerSpec's resources.
//
// Fails (ErrorKind::Invalid) for a bouncer that cannot own it (see owner_reference in
// resources/owner.h) and for an empty custom image (key "image").
[[nodiscard]] kube::Result<kube::api::Deployment> build_deployment(const types::SojuBouncer& bouncer,
                                                                   const ImageSetting& image);

}  // namespace bouncer_operator::resources::deployment
