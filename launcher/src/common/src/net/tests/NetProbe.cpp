// Child-process probe for the run-time loader and the no-network path (whose state is
// process-wide or needs another namespace). Prints "key=value" lines.
//   net_test_probe load          load twice; print results and, when not loaded, the fallbacks
//   net_test_probe nonetwork URL start a queue, send two requests, print their outcomes
//   net_test_probe beforeload URL start a queue before loading libcurl, then send requests
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>

#include "net/CurlApi.h"
#include "net/CurlNetQueue.h"
#include "net/NetHandler.h"

using namespace orvane::net;

namespace {

void printFallbacks() {
    int running = 7, fds = 7, left = 7, maxFd = 7;
    const int perform = curlapi::curl_multi_perform(nullptr, &running);
    std::printf("perform=%d running=%d\n", perform, running);
    std::printf("perform_null=%d\n", curlapi::curl_multi_perform(nullptr, nullptr));
    const int wait = curlapi::curl_multi_wait(nullptr, nullptr, 0, 0, &fds);
    std::printf("wait=%d fds=%d\n", wait, fds);
    CURLMsg* message = curlapi::curl_multi_info_read(nullptr, &left);
    std::printf("info=%s left=%d\n", message ? "set" : "null", left);
    const int fdset = curlapi::curl_multi_fdset(nullptr, nullptr, nullptr, nullptr, &maxFd);
    std::printf("fdset=%d maxfd=%d\n", fdset, maxFd);
    std::printf("multi_init=%s easy_init=%s\n", curlapi::curl_multi_init() ? "set" : "null",
                curlapi::curl_easy_init() ? "set" : "null");
    std::printf("cleanup=%d add=%d remove=%d timeout=%d\n", curlapi::curl_multi_cleanup(nullptr),
                curlapi::curl_multi_add_handle(nullptr, nullptr), curlapi::curl_multi_remove_handle(nullptr, nullptr),
                curlapi::curl_multi_timeout(nullptr, nullptr));
    long code = 0;
    std::printf("setopt=%d getinfo=%d easy_perform=%d\n", curlapi::curl_easy_setopt(nullptr, CURLOPT_URL, "x"),
                curlapi::curl_easy_getinfo(nullptr, CURLINFO_RESPONSE_CODE, &code),
                curlapi::curl_easy_perform(nullptr));
    std::printf("slist=%s version=%s\n", curlapi::curl_slist_append(nullptr, "x") ? "set" : "null",
                curlapi::curl_version_info(CURLVERSION_NOW) ? "set" : "null");
    curlapi::curl_easy_cleanup(nullptr);
    curlapi::curl_easy_reset(nullptr);
    curlapi::curl_slist_free_all(nullptr);
}

void sendAndPrint(NetQueue& queue, const std::string& url, const char* label) {
    auto request = std::make_shared<NetRequest>(NetRequest::GET, url, "");
    request->setHandler(std::make_shared<NetHandler>());
    auto done = request->completion.get_future();
    const auto begin = std::chrono::steady_clock::now();
    queue.enqueue(request);
    // ready: a bound on a hang; fast: an answer without any wait for the network. Both generous on
    // a loaded machine.
    const bool ready = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    std::printf("%s ready=%d status=%d code=%d error=%s fast=%d\n", label, ready ? 1 : 0,
                static_cast<int>(request->response.status), request->response.responseCode,
                request->response.errorText.c_str(), ms < 30000 ? 1 : 0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "load") {
        const bool first = CurlNetQueue::initialize();
        const bool second = CurlNetQueue::initialize();
        std::printf("first=%d second=%d\n", first ? 1 : 0, second ? 1 : 0);
        if (!first) printFallbacks();
        return 0;
    }
    if (mode == "nonetwork" && argc > 2) {
        if (!CurlNetQueue::initialize()) return 3;
        CurlNetQueue queue;
        queue.start();
        sendAndPrint(queue, argv[2], "first");
        sendAndPrint(queue, argv[2], "second");
        queue.shutdown();
        return 0;
    }
    if (mode == "beforeload" && argc > 2) {
        CurlNetQueue queue;
        queue.start();
        sendAndPrint(queue, argv[2], "unloaded");
        std::printf("loaded=%d\n", CurlNetQueue::initialize() ? 1 : 0);
        sendAndPrint(queue, argv[2], "loaded_late");
        queue.shutdown();
        return 0;
    }
    std::fprintf(stderr, "usage: net_test_probe load | nonetwork URL | beforeload URL\n");
    return 2;
}
