#pragma once
// The port a bouncer listener listens on, taken from its address.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "types/soju_bouncer.h"

namespace bouncer_operator::resources {

// The digits after the last ':' of the address's host:port part, after an optional
// "scheme://" and before any path: "ircs://0.0.0.0:6697", ":6667", "[::]:6697", "wss://h:443/x".
// An address without a valid port (1..65535) gives the usual port for the listener's flags:
// 6697 for TLS, 6667 without; 443 and 80 for WebSocket listeners.
std::int32_t listener_port(const types::Listener& listener);

// "listener-<index>": Kubernetes needs unique port names once there is more than one port.
std::string listener_port_name(std::size_t index);

// A port the bouncer's Service and container expose.
struct ExposedPort {
    std::string name;  // listener_port_name(k) for the k-th distinct port
    std::int32_t port = 0;

    friend bool operator==(const ExposedPort&, const ExposedPort&) = default;
};

// The distinct ports of the bouncer's listeners, in the order they first appear. Listeners on
// one port (IPv4 and IPv6 addresses, say) share one entry: Kubernetes refuses a port twice.
std::vector<ExposedPort> exposed_ports(const types::SojuBouncer& bouncer);

// The label that ties the bouncer's pods to its Service: {"app.kubernetes.io/name": name}.
std::map<std::string, std::string> selector_labels(const types::SojuBouncer& bouncer);

}  // namespace bouncer_operator::resources
