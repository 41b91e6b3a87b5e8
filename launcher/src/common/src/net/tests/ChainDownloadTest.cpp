// Handler chains driven by the real request queue against a local HTTPS server. The program
// re-runs itself inside a private network namespace (launcher/tests/harness) in which a test CA
// is trusted and the test host name resolves to 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "ChainTestSupport.h"
#include "LoopbackQueue.h"
#include "net/ChainedNetHandler.h"
#include "net/CurlNetQueue.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using harness::TestServer;
using orvane::net::ChainedNetHandler;
using orvane::net::CurlNetQueue;
using orvane::net::NetRequest;
using testsupport::TempDir;

const char* const kHost = "files.tundrel.test";

// lstat does not follow links, so a symbolic link to a file gives false, as does a missing path.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Defined at namespace scope, so it exists before a test body runs.
const harness::NamespaceHosts hosts{kHost};

// Adds a scratch directory and a blocking download to the loopback fixture, so a test may read the
// response as soon as download() returns.
class ChainDownload : public harness::LoopbackQueueTest {
protected:
    ChainDownload() : LoopbackQueueTest("ChainTest/1.0") {}

    // Enqueues a GET of url with the handler and waits for its completion.
    std::shared_ptr<NetRequest> download(const std::string& url, std::shared_ptr<ChainedNetHandler> handler) {
        auto request = std::make_shared<NetRequest>(NetRequest::GET, url, "");
        request->setHandler(handler);
        send(request);
        return request;
    }

    TempDir dir;
};

// A failing server is asked four times (three retries); a stalled one once: another attempt
// would only wait the stall time again.
TEST_F(ChainDownload, AFailedDownloadIsRetriedUnlessItStalledAndKeepsThePreviousFile) {
    // `requests` is what the server must count; the expected number of retries is derived from it
    // as one less.
    struct Case {
        const char* name;
        const char* answer;
        int requests;
        bool stalled;
        int32_t responseCode;
    };
    // The stalled answer still reports 200, as its status line arrives before the body stops after
    // 1000 of 100000 bytes.
    const Case cases[] = {
        {"always failing", R"({"status": 500, "body": "internal error, try later"})", 4, false, 500},
        {"stalled body", R"({"size": 100000, "stall_after": 1000})", 1, true, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so its request count starts at zero.
        auto server = serve(std::string(R"({"/f": )") + c.answer + "}");
        const std::string target = dir.write("file.bin", "previous");
        std::atomic<int> retries{0};
        auto handler = std::make_shared<ChainedNetHandler>();
        // The digest of "wanted" fits neither answer. The check comes ahead of the retry stage,
        // which acts on the result handed to it by earlier links.
        handler->WithShaChecking(chaintest::sha1sumOf(dir, "wanted"))
            .WithRetry(3, [&] { ++retries; })
            .WithFileSaving(target)
            .WithProgress(1, {});

        auto request = download(server->url("/f", kHost), handler);
        // Both cases end as Failed; only the `stalled` flag tells them apart.
        EXPECT_EQ(request->response.status, NetRequest::Failed);
        EXPECT_EQ(request->response.stalled, c.stalled);
        EXPECT_EQ(request->response.responseCode, c.responseCode);
        // Four requests mean three onRetry calls, one request means none.
        EXPECT_EQ(retries.load(), c.requests - 1);
        EXPECT_EQ(server->stat("requests"), c.requests);
        EXPECT_EQ(TempDir::read(target), "previous");
    }
}

// Two error answers and then a good one use two of the three allowed retries. The digest matches
// only if hashing restarted for the last attempt.
TEST_F(ChainDownload, SuccessAfterTwoFailuresRewritesTheFileWhole) {
    const std::string body = "version 2 of the file\n";
    // The failures carry long bodies: none of their bytes may survive in the saved file.
    const std::string errorBody(30000, 'E');
    // The server's answers are used in order, one per request. The body's newline is written as an
    // escape for JSON, which decodes to the same byte as in `body`.
    auto server = serve(R"({"/f": [{"status": 503, "body": ")" + errorBody + R"("},
                                   {"status": 500, "body": ")" +
                        errorBody + R"("},
                                   {"body": ")" +
                        "version 2 of the file\\n" + R"("}]})");
    // The old file is far longer than the new 22-byte body, so overwriting it in place without
    // truncating would leave a tail of 'o'.
    const std::string target = dir.write("file.bin", std::string(100000, 'o'));
    std::atomic<int> retries{0};
    auto handler = std::make_shared<ChainedNetHandler>();
    handler->WithShaChecking(chaintest::sha1sumOf(dir, body))
        .WithRetry(3, [&] { ++retries; })
        .WithFileSaving(target)
        .WithProgress(1, {});

    auto request = download(server->url("/f", kHost), handler);
    EXPECT_EQ(request->response.status, NetRequest::Success);
    EXPECT_EQ(retries.load(), 2);
    EXPECT_EQ(server->stat("requests"), 3);
    EXPECT_EQ(TempDir::read(target), body);
}

TEST_F(ChainDownload, AnEmptyBodyGivesAnEmptyFile) {
    auto server = serve(R"({"/empty": {"body": ""}})");
    const std::string target = dir / "empty.bin";
    auto handler = std::make_shared<ChainedNetHandler>();
    // The SHA-1 of empty input, so the check must succeed without any data.
    handler->WithShaChecking("da39a3ee5e6b4b0d3255bfef95601890afd80709")
        .WithRetry(3, {})
        .WithFileSaving(target)
        .WithProgress(1, {});

    auto request = download(server->url("/empty", kHost), handler);
    EXPECT_EQ(request->response.status, NetRequest::Success);
    // The saving stage has to create the file even though there is nothing to write.
    EXPECT_TRUE(isRegularFile(target));
    EXPECT_EQ(TempDir::read(target), "");
    EXPECT_EQ(server->stat("requests"), 1);
}

// The first check sits ahead of the decompressing stage and sees the packed bytes, the second sits
// behind it and sees the decoded ones. Swapping the two digests would fail the download.
TEST_F(ChainDownload, CompressedFileIsVerifiedTwiceAndProgressCountsWireBytes) {
    const std::string plain = chaintest::sampleContent(20000);
    const std::string packed = chaintest::lzmaOf(dir, plain);
    // Keeps the two sizes clearly apart, so the progress figures below cannot match the decoded
    // size by accident.
    ASSERT_LT(packed.size() * 2, plain.size());
    // `/` binds tighter than `+`, so the path is complete before it is joined into the JSON text.
    auto server = serve(R"({"/f.lzma": {"file": ")" + dir / "plain.bin.lzma" + R"("}})");
    const std::string target = dir / "out.bin";
    // Atomic because the callback runs during the transfer, on the queue's worker, while the test
    // reads the values on its own thread.
    std::atomic<long> lastNow{0}, lastTotal{0};
    auto handler = std::make_shared<ChainedNetHandler>();
    handler->WithShaChecking(chaintest::sha1sumOf(dir, packed))
        .WithDecompressing()
        .WithShaChecking(chaintest::sha1sumOf(dir, plain))
        .WithRetry(3, {})
        .WithFileSaving(target)
        .WithProgress(9, [&](int id, long now, long total) {
            EXPECT_EQ(id, 9);
            lastNow = now;
            lastTotal = total;
        });

    auto request = download(server->url("/f.lzma", kHost), handler);
    EXPECT_EQ(request->response.status, NetRequest::Success);
    // Compared inside EXPECT_TRUE, so a mismatch does not print both long contents.
    EXPECT_TRUE(TempDir::read(target) == plain);
    // Progress reports the transfer's own counts, so the last call must show the packed size as
    // both current and total.
    EXPECT_EQ(lastNow.load(), static_cast<long>(packed.size()));
    EXPECT_EQ(lastTotal.load(), static_cast<long>(packed.size()));
    EXPECT_EQ(server->stat("requests"), 1);
}

// Stops the queue while a transfer waits on a silent server; the request must still complete, as
// Aborted, and the old file must stay.
TEST_F(ChainDownload, ShutdownAbortsTheDownloadAndKeepsThePreviousFile) {
    auto server = serve(R"({"/slow": {"stall": true}})");
    const std::string target = dir.write("file.bin", "previous");
    std::atomic<int> retries{0};
    auto handler = std::make_shared<ChainedNetHandler>();
    handler->WithShaChecking(chaintest::sha1sumOf(dir, "x")).WithRetry(3, [&] { ++retries; }).WithFileSaving(target);
    auto request = std::make_shared<NetRequest>(NetRequest::GET, server->url("/slow", kHost), "");
    request->setHandler(handler);
    // Enqueued by hand, since download() would block here until the completion that only the
    // shutdown below is meant to bring.
    auto done = request->completion.get_future();
    queue->enqueue(request);
    // Makes sure the transfer is under way; otherwise the shutdown could come before the request
    // reached the server.
    ASSERT_TRUE(server->waitForRequests(1));
    ASSERT_EQ(server->stat("requests"), 1);

    queue->shutdown();
    // The bounded wait turns a lost completion into a failure instead of a hang. It is an ASSERT
    // because the response may be read only once the future is ready.
    ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(request->response.status, NetRequest::Aborted);
    // The finish steps ran: the retry stage granted one retry, which the stopped queue ignores.
    EXPECT_EQ(retries.load(), 1);
    EXPECT_EQ(TempDir::read(target), "previous");
}

}  // namespace
