/*
 * Turns listener addresses into port numbers, and those into the list of distinct named ports that
 * both the Service and the Deployment builder use; an address without a usable port is no error
 * but falls back to a port chosen by the listener's two flags, not by its scheme.
 */
#include "resources/listener_port.h"

#include <algorithm>
#include <string_view>

namespace bouncer_operator::resources {

namespace {

std::int32_t fallback_port(const types::Listener& listener) {
    if (listener.websocket) return listener.tls ? 443 : 80;
    return listener.tls ? 6697 : 6667;
}

}  // namespace

std::int32_t listener_port(const types::Listener& listener) {
    std::string_view rest = listener.address;
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
    if (auto path = rest.find('/'); path != std::string_view::npos) rest = rest.substr(0, path);
    // The last ':' is taken because IPv6 hosts hold colons themselves: "[::]:7000" gives "7000",
    // while "[::]" gives "]", which is no digit and falls back.
    auto colon = rest.rfind(':');
    if (colon == std::string_view::npos) return fallback_port(listener);
    std::string_view digits = rest.substr(colon + 1);
    // At most five digits keep the sum below 100000, so it cannot overflow; 65536 gets through
    // here and fails the range check at the end.
    if (digits.empty() || digits.size() > 5) return fallback_port(listener);
    std::int32_t port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return fallback_port(listener);
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535 ? port : fallback_port(listener);
}

std::string listener_port_name(std::size_t index) {
    return "listener-" + std::to_string(index);
}

std::vector<ExposedPort> exposed_ports(const types::SojuBouncer& bouncer) {
    std::vector<ExposedPort> ports;
    for (const types::Listener& listener : bouncer.spec.listeners) {
        const std::int32_t port = listener_port(listener);
        const bool known =
            std::any_of(ports.begin(), ports.end(), [&](const ExposedPort& p) { return p.port == port; });
        // The index counts the ports kept so far, not the listeners, so a shared port leaves no
        // gap in the names.
        if (!known) ports.push_back({listener_port_name(ports.size()), port});
    }
    return ports;
}

std::map<std::string, std::string> selector_labels(const types::SojuBouncer& bouncer) {
    return {{"app.kubernetes.io/name", bouncer.metadata.name.value_or("")}};
}

}  // namespace bouncer_operator::resources
