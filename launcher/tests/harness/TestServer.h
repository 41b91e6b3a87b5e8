#pragma once
// Test-side helpers of the loopback harness: the namespace runner (netns_run.sh) and the
// scriptable HTTP/HTTPS server (test_server.py). See README.md.
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harness {

// The folder holding netns_run.sh and test_server.py.
std::string harnessDir();

// True inside a namespace made by netns_run.sh.
bool insideNamespace();
// Empty when a mount+network namespace can be made here; otherwise why not.
std::string namespaceUnavailableReason();
// Re-executes this program inside a namespace (veth up, `hosts` mapped to 127.0.0.1, test CA
// trusted). Returns only when that is not possible; then namespaceUnavailableReason() says why.
void reexecInNamespace(int argc, char** argv, const std::vector<std::string>& hosts);
// True inside a mount namespace with a /tmp of its own (netns_run.sh --private-tmp or
// --mount-only); files at fixed names under /tmp are then the test's alone.
bool insidePrivateTmp();
// Empty when such a namespace can be made here; otherwise why not.
std::string privateTmpUnavailableReason();
// Re-executes this program in a mount namespace with a /tmp of its own (no network namespace).
// Returns only when that is not possible; then privateTmpUnavailableReason() says why.
void reexecWithPrivateTmp(int argc, char** argv);
// The host names a test program maps to 127.0.0.1, registered by its files before main:
//     const harness::NamespaceHosts hosts{"files.tundrel.test"};
struct NamespaceHosts {
    NamespaceHosts(std::initializer_list<std::string> hosts);
};
std::vector<std::string> namespaceHosts();

// Folder of ca.pem, server.pem and server.key inside the namespace; empty outside.
std::string caDir();

// Waits for child `pid` to end (its wait status in `status`); false when `timeout` passed first
// (the child is left running). Woken by the child's end, not by polling.
bool waitForExit(pid_t pid, std::chrono::milliseconds timeout, int& status);

// How long a server lives when its test never stops it: longer than any CTest TIMEOUT, so that
// it never goes away under a slow test (a loaded machine, a sanitizer build).
constexpr double kServerLifetimeSeconds = 600;

// A test_server.py child process on 127.0.0.1, stopped on destruction (and by itself after
// `lifetimeSeconds`). `scriptJson` maps paths to answers (see test_server.py).
class TestServer {
public:
    struct Tls {
        std::string certFile;
        std::string keyFile;
    };

    // `port` 0 picks a free port; a fixed one (443 for a compiled-in https origin inside the
    // namespace) must be free.
    explicit TestServer(const std::string& scriptJson, const Tls* tls = nullptr,
                        double lifetimeSeconds = kServerLifetimeSeconds, int port = 0);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    // "http(s)://host:port" + path.
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;
    // Every request as received, in arrival order.
    std::vector<std::string> requests() const;
    // A number from the server's statistics: "connections", "max_concurrent" or "requests".
    int stat(const std::string& name) const;
    // Waits until the server has received at least `count` requests (their records are then
    // readable through requests()); false when `timeout` passed first. Woken by the server's
    // writes to its statistics file, not by polling.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

private:
    // Waits until `ready` holds: checked at once, after each file written or renamed into the
    // server's folder, and when the server process ends.
    bool waitForFiles(const std::function<bool()>& ready, std::chrono::milliseconds timeout) const;

    std::string dir_;
    bool tls_ = false;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace harness
