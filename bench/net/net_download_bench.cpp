// Downloads one URL into a file through CurlNetQueue and prints the time, the size and the
// memory use (resident set when idle, after the queue started, and at its peak).
//   plain: a handler that writes each chunk to the file (the transport alone)
//   chain: ChainedNetHandler::WithFileSaving (temporary beside OUTPUT, renamed over it)
// Usage: net_download_bench plain|chain URL OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <string>

#include "net/ChainedNetHandler.h"
#include "net/CurlNetQueue.h"
#include "net/NetHandler.h"

namespace {

using orvane::net::NetHandler;
using orvane::net::NetRequest;

class FileWriter : public NetHandler {
public:
    explicit FileWriter(int fd) : fd(fd) {}
    WriteAction onData(NetRequest*, const char* data, size_t size) override {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n <= 0) return Abort;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return Continue;
    }
    int fd;
};

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string name;
    long value = 0;
    while (in >> name) {
        if (name == key) {
            in >> value;
            return value;
        }
        in.ignore(4096, '\n');
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool chain = argc == 4 && std::strcmp(argv[1], "chain") == 0;
    const bool plain = argc == 4 && std::strcmp(argv[1], "plain") == 0;
    if (!(chain || plain) || !orvane::net::CurlNetQueue::initialize()) {
        std::fprintf(stderr, "usage: net_download_bench plain|chain URL OUTPUT (needs libcurl)\n");
        return 2;
    }
    int fd = -1;
    if (plain && (fd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) < 0) return 2;
    orvane::net::CurlNetQueue queue;
    queue.start();
    const long idleKb = statusKb("VmRSS:");

    auto request = std::make_shared<NetRequest>(NetRequest::GET, argv[2], "");
    if (plain) {
        request->setHandler(std::make_shared<FileWriter>(fd));
    } else {
        auto handler = std::make_shared<orvane::net::ChainedNetHandler>();
        handler->WithFileSaving(orvane::filesystem::path(std::string(argv[3])));
        request->setHandler(handler);
    }
    auto done = request->completion.get_future();
    const auto begin = std::chrono::steady_clock::now();
    queue.enqueue(request);
    done.wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (fd >= 0) ::close(fd);
    queue.shutdown();
    std::printf("status=%d seconds=%.3f idle_rss_kb=%ld peak_rss_kb=%ld\n", static_cast<int>(request->response.status),
                seconds, idleKb, statusKb("VmHWM:"));
    return request->response.status == NetRequest::Success ? 0 : 1;
}
