// The facade against the HTTPS test service on the compiled-in discovery addresses.
#include "cardellservices/CardellService.h"
#include "cardellservices/SignIn.h"

#include "ServiceServer.h"
#include "log_capture.h"

#include "net/CurlNetQueue.h"

#include <gtest/gtest.h>

namespace {

using io::cardellservices::CardellService;
using io::cardellservices::Environment;
using io::cardellservices::getLauncherBaseUrl;
using io::cardellservices::Service;
using io::cardellservices::ServiceError;
using io::cardellservices::TDToken;
using servicetest::answer;
using servicetest::countRequests;
using servicetest::discoveryAnswer;
using servicetest::discoveryPath;
using servicetest::script;
using testsupport::LogCapture;

// Joins method and path in one string, the form countRequests and requestBody are asked with.
// script() in serveAll is keyed on the path alone, so the same path appears there without "POST".
const std::string kBuild = "POST /api/v1/build/launcher";
const std::string kProdDiscovery = "GET " + discoveryPath(Environment::Prod);
const char* const kBuildAnswer =
    R"({"result": {"buildName": "release", "downloadUrl": "https://cdn.tundrel.invalid/c", "sas": "sig=S"}})";
const char* const kTokenAnswer =
    R"({"result": {"authorizationHeader": "Bearer GAME", "validUntil": "2099-01-01T00:00:00.000000Z"}})";

// Runs CardellService against one scripted server that plays discovery, the build service and the
// sign-in service. Each test builds its own facade, so addresses cached by one facade do not reach
// the next test.
class Facade : public servicetest::ServiceTest {
protected:
    // The token caches outlive a facade. Without the clear, a token signed in by an earlier test
    // could answer getTDToken without a request, and the checks on the sign-in request or its
    // errors would depend on the order of tests.
    void SetUp() override {
        ServiceTest::SetUp();
        io::cardellservices::impl::clearTDTokenNetworkCaches();
    }
    // discoveryStatus changes the Prod discovery answer only; Stage discovery, build and sign-in
    // keep their normal answers. The body stays the valid one even with 500, so a failure then
    // comes from the status and not from the content.
    std::unique_ptr<harness::TestServer> serveAll(int discoveryStatus = 200) {
        return serveServices(script({{discoveryPath(Environment::Prod), answer(discoveryAnswer(), discoveryStatus)},
                                     {discoveryPath(Environment::Stage), answer(discoveryAnswer())},
                                     {"/api/v1/build/launcher", answer(kBuildAnswer)},
                                     {"/api/v1.0/session/start", answer(kTokenAnswer)}}));
    }
    TDToken token{"Bearer T", {}};
};

// Whether a discovered address is kept depends on how the facade is owned. Both facades here get
// the same queue, an empty storage pointer and the same environment; one is held by a shared_ptr
// and the other lives on the stack.
TEST_F(Facade, SharedFacadeCachesTheAddressLocalFacadeAsksEachTime) {
    auto server = serveAll();
    auto shared =
        std::make_shared<CardellService>(weakQueue(), std::weak_ptr<io::SecureTokenStorage>(), Environment::Prod);
    // The calls run one after the other because of get(), so the second starts once the first has
    // its address. That makes the expected counts exact: one discovery, two build requests.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(shared->getBrokardResponse(token, "release").get().error, ServiceError::None);
    EXPECT_EQ(shared->getCachedServiceUri(Service::Auth), servicetest::kAuthOrigin);
    EXPECT_EQ(countRequests(*server, kProdDiscovery), 1);
    EXPECT_EQ(countRequests(*server, kBuild), 2);

    // A facade that no shared_ptr owns works as well, but its discovered address is not stored, so
    // the cache lookup after two successful calls still finds nothing.
    CardellService local(weakQueue(), {}, Environment::Prod);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(local.getBrokardResponse(token, "release").get().error, ServiceError::None);
    EXPECT_EQ(local.getCachedServiceUri(Service::Auth), std::nullopt);
    // The server counts from its start: one discovery by the shared facade plus two by the local
    // one gives 3.
    EXPECT_EQ(countRequests(*server, kProdDiscovery), 3);
}

// An address stored for Stage must not answer a Prod facade. No server is started here, so the
// address in the last check can only come from the cache.
TEST_F(Facade, CacheKeyHoldsTheEnvironment) {
    CardellService facade(weakQueue(), {}, Environment::Prod);
    facade.cacheServiceUri(Service::Voting, Environment::Stage, "https://v.invalid");
    EXPECT_EQ(facade.getCachedServiceUri(Service::Voting), std::nullopt);
    facade.cacheServiceUri(Service::Voting, Environment::Prod, "https://p.invalid");
    EXPECT_EQ(facade.getServiceUri(Service::Voting).get(), "https://p.invalid");
}

// Some pairs of service and environment have a built-in address and cost no request.
// DorrimPayments has one for Prod but goes through discovery for Stage, which is why the request
// count moves from 0 to 1 only at the end.
TEST_F(Facade, FixedAddressesNeedNoDiscovery) {
    auto server = serveAll();
    CardellService prod(weakQueue(), {}, Environment::Prod);
    CardellService stage(weakQueue(), {}, Environment::Stage);
    CardellService invalid(weakQueue(), {}, Environment::Invalid);
    EXPECT_EQ(prod.getServiceUri(Service::DorrimThessen).get(), "https://thessen.dorrim.invalid");
    EXPECT_EQ(stage.getServiceUri(Service::DorrimKesh).get(), "https://kesh-stage.dorrim.invalid");
    // With an invalid environment even a service with fixed addresses gives no address, rather
    // than falling back to the Prod one.
    EXPECT_EQ(invalid.getServiceUri(Service::DorrimThessen).get(), std::nullopt);
    EXPECT_EQ(prod.getServiceUri(Service::DorrimPayments).get(), "https://payments.dorrim.invalid");
    EXPECT_EQ(server->stat("requests"), 0);
    EXPECT_EQ(stage.getServiceUri(Service::DorrimPayments).get(), servicetest::kStageAuthOrigin);
    EXPECT_EQ(server->stat("requests"), 1);
}

// Both calls give up before anything is sent, and each failure leaves its own breadcrumb. The
// environment is logged as its number, 0 for Invalid.
TEST_F(Facade, InvalidEnvironmentFailsWithoutARequest) {
    auto server = serveAll();
    CardellService facade(weakQueue(), {}, Environment::Invalid);
    LogCapture log(LogCapture::CrashReports::On);
    const auto response = facade.getBrokardResponse(token, "beta").get();
    EXPECT_EQ(response.error, ServiceError::ServiceUriUnavailable);
    // The requested build name comes back on failure too: "beta" is the argument, while the
    // server's scripted answer would have said "release".
    EXPECT_EQ(response.buildName, "beta");
    const auto crumbs = log.texts(LogCapture::Kind::Breadcrumb);
    // Asserted, not just expected, since the next lines index both entries. The order matters as
    // well: the cause in discovery is logged before the caller's own message.
    ASSERT_EQ(crumbs.size(), 2u);
    EXPECT_EQ(crumbs[0], "Unable to find base discovery service URL for environment: 0");
    EXPECT_EQ(crumbs[1], "Unable to get auth service URI for environment: 0");
    // Sign-in looks up the title id before it needs an address, so the same invalid environment
    // gives a different error here than for the build call.
    EXPECT_EQ(facade.getTDToken("account", "ZELKON", "1.0").get().error, ServiceError::TitleIdUnavailable);
    EXPECT_TRUE(log.contains("Unable to determine Lumora title id for environment: 0", LogCapture::Kind::Breadcrumb));
    EXPECT_EQ(server->stat("requests"), 0);
}

// Discovery answers 500 with an otherwise valid body. Prod has a title id, so getTDToken gets past
// that step and fails at the address like the build call, but with its own message.
TEST_F(Facade, FailedDiscoveryIsErrorFive) {
    auto server = serveAll(500);
    CardellService facade(weakQueue(), {}, Environment::Prod);
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_EQ(facade.getBrokardResponse(token, "release").get().error, ServiceError::ServiceUriUnavailable);
    EXPECT_TRUE(log.contains("Unable to get auth service URI for environment: 1", LogCapture::Kind::Breadcrumb));
    EXPECT_EQ(facade.getTDToken("account", "ZELKON", "1.0").get().error, ServiceError::ServiceUriUnavailable);
    EXPECT_TRUE(
        log.contains("Unable to determine authentication URI for environment: 1", LogCapture::Kind::Breadcrumb));
    // Without an address the build request is not attempted, although the server would have
    // answered it.
    EXPECT_EQ(countRequests(*server, kBuild), 0);
}

// Covers the whole path: discovery gives the address, then the sign-in request goes there. The
// title id in the body is the one titleIdForEnvironment gives for Prod.
TEST_F(Facade, SignsInThroughTheDiscoveredAddress) {
    auto server = serveAll();
    auto facade =
        std::make_shared<CardellService>(weakQueue(), std::weak_ptr<io::SecureTokenStorage>(), Environment::Prod);
    const auto response = facade->getTDToken("account", "ZELKON", "1.0").get();
    EXPECT_EQ(response.error, ServiceError::None);
    // Looks for one member in the body instead of comparing it whole, so other fields can change
    // without breaking this test.
    EXPECT_NE(servicetest::requestBody(*server, "POST /api/v1.0/session/start").find("\"lumoraTitleId\":\"1F2E3D\""),
              std::string::npos);
}

// The error tells how far a call got. The shared facade already has its address from the first
// call, so it fails at sending; the local facade has none and fails at discovery.
TEST_F(Facade, ErrorOneOnceTheQueueIsGone) {
    auto server = serveAll();
    auto facade =
        std::make_shared<CardellService>(weakQueue(), std::weak_ptr<io::SecureTokenStorage>(), Environment::Prod);
    ASSERT_EQ(facade->getBrokardResponse(token, "release").get().error, ServiceError::None);
    // The facade was given only a weak pointer, so dropping the fixture's queue pointer leaves it
    // with nothing to lock. The queue is shut down first, while it can still be reached.
    queue->shutdown();
    queue.reset();
    EXPECT_EQ(facade->getBrokardResponse(token, "release").get().error, ServiceError::RequestNotSent);
    EXPECT_EQ(facade->getTDToken("account", "ZELKON", "1.0").get().error, ServiceError::RequestNotSent);
    CardellService local(std::weak_ptr<orvane::net::NetQueue>(), {}, Environment::Prod);
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_EQ(local.getBrokardResponse(token, "release").get().error, ServiceError::ServiceUriUnavailable);
    EXPECT_TRUE(log.contains("Unable to access CardellServices, no available NetQueue", LogCapture::Kind::Breadcrumb));
}

// An invalid environment falls back to the Prod download address here, unlike discovery and the
// title id, which give nothing. No server or queue is needed, hence the plain TEST.
TEST(LauncherBaseUrl, PerEnvironment) {
    EXPECT_EQ(getLauncherBaseUrl(Environment::Prod), "https://download.tundrel.invalid");
    EXPECT_EQ(getLauncherBaseUrl(Environment::Stage), "https://download-dev.tundrel.invalid");
    EXPECT_EQ(getLauncherBaseUrl(Environment::Invalid), "https://download.tundrel.invalid");
}

}  // namespace
