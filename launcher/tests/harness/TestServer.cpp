#include "TestServer.h"

#include "command.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace harness {

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string makeTempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tundrel-server.XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace

std::string harnessDir() { return TUNDREL_HARNESS_DIR; }

bool insideNamespace()
{
    const char* value = std::getenv("TUNDREL_HARNESS_NS");
    return value != nullptr && std::string(value) == "1";
}

std::string namespaceUnavailableReason()
{
    if (insideNamespace())
        return {};
    const char* flags = getuid() == 0 ? "-mn" : "-rmn";
    int status = 0;
    capture(std::string("unshare ") + flags + " true 2>/dev/null", status);
    if (status != 0)
        return std::string("cannot create a mount+network namespace here (unshare ") + flags + " failed)";
    return {};
}

void reexecInNamespace(int argc, char** argv, const std::vector<std::string>& hosts)
{
    if (insideNamespace() || !namespaceUnavailableReason().empty())
        return;
    std::vector<std::string> args{harnessDir() + "/netns_run.sh"};
    for (const auto& host : hosts) {
        args.push_back("--host");
        args.push_back(host);
    }
    args.push_back("--");
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    args.push_back(length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string(argv[0]));
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::vector<char*> raw;
    for (auto& arg : args)
        raw.push_back(arg.data());
    raw.push_back(nullptr);
    std::fflush(nullptr);
    execv(raw[0], raw.data());
}

std::string caDir()
{
    const char* value = std::getenv("TUNDREL_HARNESS_CA_DIR");
    return insideNamespace() && value ? value : "";
}

std::string capture(const std::string& command, int& status)
{
    testsupport::CommandResult result = testsupport::capture(command);
    status = result.status;
    return std::move(result.out);
}

TestServer::TestServer(const std::string& scriptJson, const Tls* tls, double lifetimeSeconds)
    : dir_(makeTempDir()), tls_(tls != nullptr)
{
    if (dir_.empty())
        return;
    std::ofstream(dir_ + "/script.json") << scriptJson;
    std::vector<std::string> args{"python3", harnessDir() + "/test_server.py", "--port", "0",
                                  "--port-file", dir_ + "/port", "--script", dir_ + "/script.json",
                                  "--record", dir_ + "/requests", "--stats-file", dir_ + "/stats",
                                  "--lifetime", std::to_string(lifetimeSeconds)};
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
        _exit(127);
    }
    // Wait for the server to publish its port (it writes the file atomically once listening).
    for (int i = 0; i < 1000 && pid_ > 0; ++i) {
        const std::string text = readFile(dir_ + "/port");
        if (!text.empty()) {
            port_ = std::atoi(text.c_str());
            break;
        }
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TestServer::~TestServer()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) {
        int status = 0;
        capture("rm -rf '" + dir_ + "'", status);
    }
}

std::string TestServer::url(const std::string& path, const std::string& host) const
{
    return std::string(tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_) + path;
}

std::vector<std::string> TestServer::requests() const
{
    const std::string all = readFile(dir_ + "/requests");
    const std::string separator = "\n=====END=====\n";
    std::vector<std::string> result;
    size_t begin = 0;
    for (size_t end; (end = all.find(separator, begin)) != std::string::npos; begin = end + separator.size())
        result.push_back(all.substr(begin, end - begin));
    return result;
}

int TestServer::stat(const std::string& name) const
{
    const std::string text = readFile(dir_ + "/stats");
    std::smatch match;
    if (std::regex_search(text, match, std::regex("\"" + name + "\": (\\d+)")))
        return std::stoi(match[1].str());
    return 0;
}

} // namespace harness
