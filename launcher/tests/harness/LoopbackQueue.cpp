/*
 * Prepares the namespace check, libcurl and a started queue for loopback tests, and lets a test
 * send a request and block until it completes. The derived SetUp() builds on the base one.
 */
#include "LoopbackQueue.h"

#include <chrono>
#include <future>

#include "net/CurlNetQueue.h"
#include "net/NetRequest.h"

namespace harness {

void LoopbackTest::SetUp() {
    if (!insideNamespace()) GTEST_SKIP() << "needs a network namespace: " << namespaceUnavailableReason();
    ASSERT_TRUE(orvane::net::CurlNetQueue::initialize());
}

TestServer::Tls LoopbackTest::trustedTls() {
    return {caDir() + "/server.pem", caDir() + "/server.key"};
}

std::unique_ptr<TestServer> LoopbackTest::serve(const std::string& script, bool https) {
    const TestServer::Tls tls = trustedTls();
    auto server = std::make_unique<TestServer>(script, https ? &tls : nullptr);
    EXPECT_TRUE(server->running());
    return server;
}

void LoopbackQueueTest::SetUp() {
    LoopbackTest::SetUp();
    // A skip or failed ASSERT in the base leaves only the base method, so both are checked here.
    if (IsSkipped() || HasFatalFailure()) return;
    queue = std::make_shared<orvane::net::CurlNetQueue>(userAgent_);
    queue->start();
}

void LoopbackQueueTest::TearDown() {
    // Runs after a skipped SetUp() too, when queue is still null.
    if (queue) queue->shutdown();
}

void LoopbackQueueTest::send(const std::shared_ptr<orvane::net::NetRequest>& request) {
    auto done = request->completion.get_future();
    queue->enqueue(request);
    EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << request->url;
}

}  // namespace harness
