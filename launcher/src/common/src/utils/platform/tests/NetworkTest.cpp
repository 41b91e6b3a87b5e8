#include "ProbeRunner.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace {

// The unshare option that gives a new, empty network namespace; empty when none can be made here.
std::string namespaceOption() {
    const std::string option = geteuid() == 0 ? "-n" : "-rn";
    return testsupport::capture({"unshare", option, "ip", "link", "show", "lo"}).status == 0 ? option : "";
}

// Brings v0 up, waits (bounded) until the kernel reports it operational, then probes.
constexpr const char* kWaitThenProbe =
    "for i in $(seq 50); do ip -o link show v0 | grep -q 'state UP' && break; sleep 0.1; done; ";

}  // namespace

TEST(NetworkPresence, InPrivateNamespaces) {
    const std::string option = namespaceOption();
    if (option.empty())
        GTEST_SKIP() << "no private network namespace can be made here (unshare -n / -rn failed, or no ip)";

    const std::string veth = "ip link add v0 type veth peer name v1 && "
                             "ip link set v0 addrgenmode none && ip link set v1 addrgenmode none && ";
    struct Case {
        const char* name;
        std::string setup;
        const char* expected;
    };
    const Case cases[] = {
        {"only loopback, up", "", "0"},
        {"veth up with an IPv4 address",
         veth +
             "ip link set v1 up && ip link set v0 up && "
             "ip addr add 192.0.2.1/24 dev v0 && " +
             kWaitThenProbe,
         "1"},
        {"veth up with an IPv6 address",
         veth +
             "ip link set v1 up && ip link set v0 up && "
             "ip addr add 2001:db8::1/64 dev v0 nodad && " +
             kWaitThenProbe,
         "1"},
        {"veth up and running, no address (AF_PACKET only)",
         veth + "ip link set v1 up && ip link set v0 up && " + kWaitThenProbe, "0"},
        {"veth up but not running (peer down)", veth + "ip link set v0 up && ip addr add 192.0.2.1/24 dev v0 && ", "0"},
        {"veth with an address but down", veth + "ip addr add 192.0.2.1/24 dev v0 && ", "0"},
    };
    for (const auto& c : cases) {
        // The script is fixed text; the probe's file comes in as $1, never as part of the script.
        const std::string script = "ip link set lo up; " + c.setup + "exec \"$1\" net";
        const auto r = testsupport::capture({"unshare", option, "sh", "-c", script, "sh", platformtest::probePath()});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, std::string(c.expected) + "\n") << c.name;
    }
}
