/*
 * Runs test_server.py as a child process and moves test programs into namespaces of their own. A
 * TestServer shares a temporary folder with its child: the script goes in, and the port, requests
 * and statistics come back as files. Waiting is built on waitOn(), which sleeps in poll() on
 * inotify and process descriptors and checks a condition again after each wake-up. The namespace
 * functions replace the running program through netns_run.sh, and environment variables tell the
 * restarted program where it is.
 */
#include "TestServer.h"

#include "command.h"
#include "temp_dir.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

namespace {

// A missing file reads as an empty string, which the callers treat as nothing written yet.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tundrel-server.XXXXXX";
    // mkdtemp() replaces the X characters inside pattern itself, so pattern then holds the real
    // path. An empty result means that no folder could be made.
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// A file descriptor that becomes readable when `pid` ends; -1 when the kernel has none.
int openPidFd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Waits on `fds` (read readiness) until `ready` holds or `timeout` passes. `drain` empties
// whatever woke the wait and answers false when nothing more can change (the last check decides).
bool waitOn(std::vector<pollfd> fds, const std::function<bool()>& ready,
            const std::function<bool(const std::vector<pollfd>&)>& drain, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the time, so it is checked at least once and once more after
    // the last sleep.
    while (!ready()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        for (auto& fd : fds)
            fd.revents = 0;
        // The remaining time was cut to whole milliseconds; one more keeps poll() from waking just
        // before the deadline. With 12.7 ms left it sleeps 13, not 12.
        if (poll(fds.data(), fds.size(), static_cast<int>(left.count()) + 1) > 0 && !drain(fds)) return ready();
    }
    return true;
}

// True when the environment variable `name` is "1".
bool flagSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::string(value) == "1";
}

// Empty when `unshare` with `flags` (and -r when not root) can make `what` here; else why not.
std::string unshareProbe(const char* flags, const char* what) {
    // Gives for example -mn for root and -rmn for other users.
    const std::string option = std::string(getuid() == 0 ? "-" : "-r") + flags;
    // The attempt is made in a child process that runs true, so this process stays in its own
    // namespaces.
    if (testsupport::capture({"unshare", option, "true"}).status != 0)
        return std::string("cannot create ") + what + " here (unshare " + option + " failed)";
    return {};
}

}  // namespace

// Returns true once the child has been reaped, with its wait status in status. On a timeout the
// result is false, status is untouched and the child is still there to be waited for.
bool waitForExit(pid_t pid, std::chrono::milliseconds timeout, int& status) {
    const int pidFd = openPidFd(pid);
    bool ended = false;
    auto reaped = [&] {
        // A reaped pid cannot be waited for again, so the success is remembered in ended.
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        return ended;
    };
    std::vector<pollfd> fds;
    if (pidFd >= 0) fds.push_back({pidFd, POLLIN, 0});
    const bool result = waitOn(
        fds, reaped, [](const std::vector<pollfd>&) { return false; }, timeout);
    if (pidFd >= 0) close(pidFd);
    return result;
}

std::string harnessDir() {
    return TUNDREL_HARNESS_DIR;
}

bool insideNamespace() {
    return flagSet("TUNDREL_HARNESS_NS");
}

std::string namespaceUnavailableReason() {
    if (insideNamespace()) return {};
    return unshareProbe("mn", "a mount+network namespace");
}

namespace {

// Executes netns_run.sh with `options`, then this program with its arguments.
void reexecThrough(std::vector<std::string> args, int argc, char** argv) {
    args.insert(args.begin(), harnessDir() + "/netns_run.sh");
    args.push_back("--");
    char self[4096];
    // readlink() writes no terminating zero, hence the explicit length below. argv[0] is used when
    // the link cannot be read.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    args.push_back(length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string(argv[0]));
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    // These pointers lead into the strings of args, which must not change from here on.
    std::vector<char*> raw;
    for (auto& arg : args)
        raw.push_back(arg.data());
    raw.push_back(nullptr);
    // A successful execv() discards this process's stdio buffers, so pending output is written
    // first. If execv() fails it returns, and the program goes on where it is.
    std::fflush(nullptr);
    execv(raw[0], raw.data());
}

}  // namespace

void reexecInNamespace(int argc, char** argv, const std::vector<std::string>& hosts) {
    // The first test keeps the restarted program from restarting itself again. Where no namespace
    // can be made the function simply returns, and the tests can then skip with the reason.
    if (insideNamespace() || !namespaceUnavailableReason().empty()) return;
    std::vector<std::string> options;
    for (const auto& host : hosts) {
        options.push_back("--host");
        options.push_back(host);
    }
    reexecThrough(options, argc, argv);
}

bool insidePrivateTmp() {
    return flagSet("TUNDREL_HARNESS_TMP");
}

std::string privateTmpUnavailableReason() {
    if (insidePrivateTmp()) return {};
    return unshareProbe("m", "a mount namespace with a /tmp of its own");
}

void reexecWithPrivateTmp(int argc, char** argv) {
    if (insidePrivateTmp() || !privateTmpUnavailableReason().empty()) return;
    reexecThrough({"--mount-only"}, argc, argv);
}

namespace {

std::vector<std::string>& registeredHosts() {
    // Created at first use, because NamespaceHosts objects in different source files are
    // constructed in no fixed order before main().
    static std::vector<std::string> hosts;
    return hosts;
}

}  // namespace

NamespaceHosts::NamespaceHosts(std::initializer_list<std::string> hosts) {
    registeredHosts().insert(registeredHosts().end(), hosts.begin(), hosts.end());
}

std::vector<std::string> namespaceHosts() {
    return registeredHosts();
}

std::string caDir() {
    const char* value = std::getenv("TUNDREL_HARNESS_CA_DIR");
    return insideNamespace() && value ? value : "";
}

// Starts the server and blocks until it listens. Any failure on the way leaves port_ at 0.
TestServer::TestServer(const std::string& scriptJson, const Tls* tls, double lifetimeSeconds, int port)
    : dir_(makeTempDir()), tls_(tls != nullptr) {
    if (dir_.empty()) return;
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the child starts.
    std::ofstream(dir_ + "/script.json") << scriptJson;
    std::vector<std::string> args{"python3",      harnessDir() + "/test_server.py",
                                  "--port",       std::to_string(port),
                                  "--port-file",  dir_ + "/port",
                                  "--script",     dir_ + "/script.json",
                                  "--record",     dir_ + "/requests",
                                  "--stats-file", dir_ + "/stats",
                                  "--lifetime",   std::to_string(lifetimeSeconds)};
    if (tls) {
        args.insert(args.end(), {"--cert", tls->certFile, "--key", tls->keyFile});
    }
    pid_ = fork();
    if (pid_ == 0) {
        std::vector<char*> raw;
        for (auto& arg : args)
            raw.push_back(arg.data());
        raw.push_back(nullptr);
        execvp(raw[0], raw.data());
        // Reached only when execvp() failed. _exit() ends the child without running the exit
        // handlers and stdio flushes copied from the parent; the parent notices the end in the
        // wait below.
        _exit(127);
    }
    // The server publishes its port (the file renamed into place) once it listens.
    const bool listening = waitForFiles(
        [this] {
            // The child ended before it listened and has now been reaped. Setting pid_ to -1
            // records that, and returning true ends the wait early; the check after the wait tells
            // this case from success.
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            // While the port file is missing the text is empty, atoi() gives 0 and the wait goes
            // on.
            port_ = std::atoi(readFile(dir_ + "/port").c_str());
            return port_ > 0;
        },
        std::chrono::seconds(60));
    if (!listening || pid_ < 0) port_ = 0;
}

TestServer::~TestServer() {
    // The guard matters: kill() with -1 would signal every process this user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // Reaps the child, so it can no longer write into the folder that is removed next.
        waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) testsupport::removeTree(dir_);
}

std::string TestServer::url(const std::string& path, const std::string& host) const {
    return std::string(tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_) + path;
}

std::vector<std::string> TestServer::requests() const {
    const std::string all = readFile(dir_ + "/requests");
    const std::string separator = "\n=====END=====\n";
    std::vector<std::string> result;
    size_t begin = 0;
    // A request counts once its separator has been written. Text behind the last separator, such
    // as a request still being recorded, is left out.
    for (size_t end; (end = all.find(separator, begin)) != std::string::npos; begin = end + separator.size())
        result.push_back(all.substr(begin, end - begin));
    return result;
}

int TestServer::stat(const std::string& name) const {
    const std::string text = readFile(dir_ + "/stats");
    std::smatch match;
    // Finds the number behind the quoted name: for requests, the text "requests": 3 gives 3. A
    // missing file or name gives 0.
    if (std::regex_search(text, match, std::regex("\"" + name + "\": (\\d+)"))) return std::stoi(match[1].str());
    return 0;
}

bool TestServer::waitForRequests(int count, std::chrono::milliseconds timeout) const {
    // Asks for at least count requests, so callers that need an exact number compare
    // requests().size() afterwards.
    if (waitForFiles([&] { return stat("requests") >= count; }, timeout)) return true;
    std::fprintf(stderr, "TestServer: waited %lld ms for %d requests; %d came\n",
                 static_cast<long long>(timeout.count()), count, stat("requests"));
    return false;
}

// Waits until ready holds, waking when a file in the folder is written and closed or renamed into
// place, or when the server ends. Without inotify it checks once and returns that answer.
bool TestServer::waitForFiles(const std::function<bool()>& ready, std::chrono::milliseconds timeout) const {
    const int notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notify < 0) return ready();
    // Watched before the first check, so that no write between check and wait is missed.
    inotify_add_watch(notify, dir_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    const int pidFd = pid_ > 0 ? openPidFd(pid_) : -1;
    std::vector<pollfd> fds{{notify, POLLIN, 0}};
    // Placed second, because the drain function below looks for the server's end at index 1.
    if (pidFd >= 0) fds.push_back({pidFd, POLLIN, 0});
    const bool result = waitOn(
        fds, ready,
        [notify](const std::vector<pollfd>& woken) {
            char events[4096];
            while (read(notify, events, sizeof(events)) > 0) {
            }
            // The server ended: no file changes any more.
            return woken.size() < 2 || woken[1].revents == 0;
        },
        timeout);
    if (pidFd >= 0) close(pidFd);
    close(notify);
    return result;
}

}  // namespace harness
