// Discovery against the test service on the compiled-in discovery addresses.
#include "cardellservices/Discovery.h"

#include "ServiceServer.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using io::cardellservices::discoverServiceUri;
using io::cardellservices::Environment;
using io::cardellservices::Service;
using servicetest::answer;
using servicetest::countRequests;
using servicetest::discoveryAnswer;
using servicetest::discoveryPath;
using servicetest::script;
using testsupport::LogCapture;

// Adds nothing to the shared fixture; the type gives these tests their own suite name.
class Discovery : public servicetest::ServiceTest {};

const std::string kProdGet = "GET " + discoveryPath(Environment::Prod);
const std::string kStageGet = "GET " + discoveryPath(Environment::Stage);

// Pins the order the caller can rely on: the callback gets the address on another thread, and the
// future becomes ready only after that.
TEST_F(Discovery, FindsTheAddressAndTellsTheCallbackFirst) {
    auto server = serveServices(script({{discoveryPath(Environment::Prod), answer(discoveryAnswer())}}));
    // Starts as true so that the EXPECT_FALSE below also fails if the callback does not run at
    // all.
    bool readyInCallback = true;
    std::thread::id callbackThread;
    std::string told;
    std::shared_future<std::optional<std::string>> future;
    // The callback reads `future`, which this thread assigns only when discoverServiceUri returns.
    // This promise holds the callback back until the assignment is done; without it the two
    // threads would race on that variable.
    std::promise<void> futureSet;
    auto futureReady = futureSet.get_future().share();
    future = discoverServiceUri(
                 Service::Auth, Environment::Prod,
                 [&](const Service& service, const Environment& environment, const std::string& address) {
                     // Released only after discoverServiceUri has returned. A callback run on the
                     // calling thread would therefore block here for good, so the wait also relies
                     // on the callback having its own thread.
                     futureReady.wait();
                     EXPECT_EQ(service, Service::Auth);
                     EXPECT_EQ(environment, Environment::Prod);
                     told = address;
                     callbackThread = std::this_thread::get_id();
                     // A wait of zero seconds only asks for the state. It must not be ready yet,
                     // as the result is handed over after the callback.
                     readyInCallback = future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                 },
                 weakQueue())
                 .share();
    futureSet.set_value();
    // Once get() returns, the callback has finished, so the values it wrote can be read below
    // without a lock.
    EXPECT_EQ(future.get(), servicetest::kAuthOrigin);
    EXPECT_EQ(told, servicetest::kAuthOrigin);
    EXPECT_FALSE(readyInCallback);
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    ASSERT_EQ(countRequests(*server, kProdGet), 1);
    EXPECT_EQ(servicetest::requestHeader(*server, kProdGet, "Content-Type"), "application/json");
    // The request reaches the test server but still names the compiled-in discovery host.
    EXPECT_EQ(servicetest::requestHeader(*server, kProdGet, "Host"), "discovery.cardell.invalid");
}

// The wanted service is not part of the request; it is picked from the answer. Two different
// services therefore send equal requests. Discovery itself caches nothing, so there are two of
// them.
TEST_F(Discovery, StageServicesShareOneRequestForm) {
    auto server = serveServices(script({{discoveryPath(Environment::Stage), answer(discoveryAnswer())}}));
    // An empty callback is allowed when the caller only wants the future.
    EXPECT_EQ(discoverServiceUri(Service::Entitlements, Environment::Stage, {}, weakQueue()).get(),
              servicetest::kStageAuthOrigin);
    EXPECT_EQ(discoverServiceUri(Service::Voting, Environment::Stage, {}, weakQueue()).get(),
              servicetest::kStageAuthOrigin);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], requests[1]);
    EXPECT_EQ(countRequests(*server, kStageGet), 2);
    EXPECT_EQ(servicetest::requestHeader(*server, kStageGet, "Host"), "discovery-stage.cardell.invalid");
}

// The service is in the answer but only with a "prod" entry. A Stage lookup must not fall back to
// it, and the message names the environment that is missing.
TEST_F(Discovery, MissingStageEntryIsNamed) {
    const std::string body =
        R"({"result": {"serviceEnvironments": {"voting": {"prod": {"serviceUri": "https://v.invalid"}}}}})";
    auto server = serveServices(script({{discoveryPath(Environment::Stage), answer(body)}}));
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_EQ(discoverServiceUri(Service::Voting, Environment::Stage, {}, weakQueue()).get(), std::nullopt);
    EXPECT_EQ(log.count("Unable to find environment named: stage in discovery service response",
                        LogCapture::Kind::Breadcrumb),
              1u);
}

// The body is a complete, valid answer, so only the status 500 can make the lookup fail. The
// answer is then not read: no callback, and none of the messages about missing levels.
TEST_F(Discovery, FailedRequestIsSilent) {
    auto server = serveServices(script({{discoveryPath(Environment::Prod), answer(discoveryAnswer(), 500)}}));
    LogCapture log(LogCapture::CrashReports::On);
    bool called = false;
    // The generic lambda takes whatever arguments the callback gets, as only the fact of a call
    // matters.
    EXPECT_EQ(discoverServiceUri(
                  Service::Auth, Environment::Prod, [&](auto&&...) { called = true; }, weakQueue())
                  .get(),
              std::nullopt);
    EXPECT_FALSE(called);
    EXPECT_EQ(countRequests(*server, kProdGet), 1);
    EXPECT_FALSE(log.contains("in discovery service response", LogCapture::Kind::Breadcrumb));
    EXPECT_FALSE(log.contains("Unable to", LogCapture::Kind::Breadcrumb));
}

// Bad arguments and a missing queue are found before any request is made. The server is ready to
// answer, so the count of 0 at the end shows that nothing was sent rather than that nothing could
// be.
TEST_F(Discovery, RefusedBeforeAnyRequest) {
    auto server = serveServices(script({{discoveryPath(Environment::Prod), answer(discoveryAnswer())}}));
    struct Case {
        Service service;
        Environment environment;
        const char* message;
    };
    // The casts produce values that discovery has no address or name for. Such values must be
    // refused like Invalid, and the log gives them by number.
    const Case cases[] = {
        {Service::Auth, Environment::Invalid, "Unable to find base discovery service URL for environment: 0"},
        {Service::Auth, static_cast<Environment>(3), "Unable to find base discovery service URL for environment: 3"},
        {static_cast<Service>(6), Environment::Prod, "Unable to find name for service: 6"},
    };
    for (const Case& c : cases) {
        LogCapture log(LogCapture::CrashReports::On);
        auto future = discoverServiceUri(c.service, c.environment, {}, weakQueue());
        // Ready without waiting: the refusal is settled inside the call itself, not handed to
        // another thread.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready) << c.message;
        EXPECT_EQ(future.get(), std::nullopt) << c.message;
        const auto crumb = log.find(c.message, LogCapture::Kind::Breadcrumb);
        ASSERT_TRUE(crumb) << c.message;
        EXPECT_EQ(crumb->category, "cardellservices");
    }
    // A default-constructed weak_ptr behaves like one whose queue has been destroyed: lock() gives
    // null.
    std::weak_ptr<orvane::net::NetQueue> gone;
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_EQ(discoverServiceUri(Service::Auth, Environment::Prod, {}, gone).get(), std::nullopt);
    const auto crumb =
        log.find("Unable to access CardellServices, no available NetQueue", LogCapture::Kind::Breadcrumb);
    ASSERT_TRUE(crumb);
    // The missing queue is filed under "network", while the refused arguments above are filed
    // under "cardellservices".
    EXPECT_EQ(crumb->category, "network");
    EXPECT_EQ(server->stat("requests"), 0);
}

}  // namespace
