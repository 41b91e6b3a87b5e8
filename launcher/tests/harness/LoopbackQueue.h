#pragma once
// Fixtures of the loopback tests, which run inside the harness's private namespace (see
// namespace_main.cpp) against test_server.py on 127.0.0.1.
//
//     class MyTest : public harness::LoopbackQueueTest {};
//     TEST_F(MyTest, Downloads) {
//         auto server = serve(R"({"/f": {"body": "x"}})");
//         auto request = std::make_shared<NetRequest>(NetRequest::GET, server->url("/f", kHost), "");
//         send(request);
//     }
//
// Outside a namespace every test skips with the reason.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestServer.h"

namespace orvane::net {
class CurlNetQueue;
class NetRequest;
}  // namespace orvane::net

namespace harness {

// Skips outside the namespace; loads libcurl.
class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override;

    // The server certificate and key the namespace's test CA signed.
    static TestServer::Tls trustedTls();
    // A running test server for `script`: HTTPS with the trusted certificate, or plain HTTP.
    static std::unique_ptr<TestServer> serve(const std::string& script, bool https = true);
};

// The same with a started CurlNetQueue, shut down after each test.
class LoopbackQueueTest : public LoopbackTest {
protected:
    explicit LoopbackQueueTest(std::string userAgent = "NetTest/1.0") : userAgent_(std::move(userAgent)) {}
    void SetUp() override;
    void TearDown() override;

    // Enqueues `request` (with whatever handler it has) and waits up to 60 s for its completion.
    void send(const std::shared_ptr<orvane::net::NetRequest>& request);

    std::shared_ptr<orvane::net::CurlNetQueue> queue;

private:
    std::string userAgent_;
};

}  // namespace harness
