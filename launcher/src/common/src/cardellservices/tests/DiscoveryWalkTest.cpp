// The discovery answer's walk: each missing level has its message; only https addresses count.
#include "cardellservices/Discovery.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using io::cardellservices::Environment;
using io::cardellservices::impl::readDiscoveredServiceUri;
using testsupport::LogCapture;

// Puts the given text, which must itself be valid JSON, at the place where the walk looks for
// services, so that a case only spells out the levels it is about.
std::string answer(const std::string& environments) {
    return R"({"result": {"serviceEnvironments": )" + environments + "}}";
}

// The walk goes result, serviceEnvironments, service, environment, serviceUri and stops at the
// first level that is missing. An address that is found must then pass the https check before it
// is returned.
TEST(DiscoveryWalk, FindsTheAddressOrNamesTheMissingLevel) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> address;
        const char* message;  // the breadcrumb logged, or nullptr for none
    };
    // Holds both environments, so that the "found" case also shows that the Prod entry is chosen
    // over its neighbour.
    const std::string full = answer(R"({"auth": {"prod": {"serviceUri": "https://auth.cardell.invalid"},
                                               "stage": {"serviceUri": "https://auth-stage.cardell.invalid:8443"}}})");
    // A level that exists with the wrong type is not itself reported; the walk fails one level
    // further down. For "auth": "x" the service is found, and the message names the environment
    // "prod". At the last level, an object or array counts as a missing serviceUri, while null and
    // 5 get as far as the https check and are refused there.
    const Case cases[] = {
        {"found", full, "https://auth.cardell.invalid", nullptr},
        {"no result", R"({"other": 1})", std::nullopt, "Unable to find 'result' in discovery service response"},
        {"result null", R"({"result": null})", std::nullopt,
         "Unable to find 'serviceEnvironments' in discovery service response"},
        {"result an array", R"({"result": [1]})", std::nullopt,
         "Unable to find 'serviceEnvironments' in discovery service response"},
        {"top an array", R"([{"result": {}}])", std::nullopt, "Unable to find 'result' in discovery service response"},
        {"no service", answer(R"({"voting": {}})"), std::nullopt,
         "Unable to find service named: auth in discovery service response"},
        {"service a text", answer(R"({"auth": "x"})"), std::nullopt,
         "Unable to find environment named: prod in discovery service response"},
        {"no environment", answer(R"({"auth": {"stage": {"serviceUri": "https://a.invalid"}}})"), std::nullopt,
         "Unable to find environment named: prod in discovery service response"},
        {"no serviceUri", answer(R"({"auth": {"prod": {"uri": "https://a.invalid"}}})"), std::nullopt,
         "Unable to find 'serviceUri' in discovery service response"},
        {"serviceUri an object", answer(R"({"auth": {"prod": {"serviceUri": {"a": 1}}}})"), std::nullopt,
         "Unable to find 'serviceUri' in discovery service response"},
        {"serviceUri an array", answer(R"({"auth": {"prod": {"serviceUri": ["https://a.invalid"]}}})"), std::nullopt,
         "Unable to find 'serviceUri' in discovery service response"},
        // Not https: treated as missing, so that no token is ever sent in plain text.
        {"serviceUri null", answer(R"({"auth": {"prod": {"serviceUri": null}}})"), std::nullopt,
         "Ignoring discovered service URI that is not an https address for service: auth"},
        {"serviceUri a number", answer(R"({"auth": {"prod": {"serviceUri": 5}}})"), std::nullopt,
         "Ignoring discovered service URI that is not an https address for service: auth"},
        {"plain http", answer(R"({"auth": {"prod": {"serviceUri": "http://auth.cardell.invalid"}}})"), std::nullopt,
         "Ignoring discovered service URI that is not an https address for service: auth"},
        {"no host", answer(R"({"auth": {"prod": {"serviceUri": "https:///x"}}})"), std::nullopt,
         "Ignoring discovered service URI that is not an https address for service: auth"},
        {"scheme in capitals", answer(R"({"auth": {"prod": {"serviceUri": "HTTPS://auth.cardell.invalid"}}})"),
         std::nullopt, "Ignoring discovered service URI that is not an https address for service: auth"},
        // Bytes that would end or split a request line, anywhere in the address.
        {"header injected after the host",
         answer(R"({"auth": {"prod": {"serviceUri": "https://auth.cardell.invalid/\r\nX-Injected: 1"}}})"),
         std::nullopt, "Ignoring discovered service URI that is not an https address for service: auth"},
        {"control byte after the host",
         answer(R"({"auth": {"prod": {"serviceUri": "https://auth.cardell.invalid/\u0001"}}})"), std::nullopt,
         "Ignoring discovered service URI that is not an https address for service: auth"},
        {"space in the path", answer(R"({"auth": {"prod": {"serviceUri": "https://auth.cardell.invalid/a b"}}})"),
         std::nullopt, "Ignoring discovered service URI that is not an https address for service: auth"},
        {"two userinfo parts", answer(R"({"auth": {"prod": {"serviceUri": "https://a@b@auth.cardell.invalid"}}})"),
         std::nullopt, "Ignoring discovered service URI that is not an https address for service: auth"},
        // libcurl ends the host at '#' or '?': the host is "auth.cardell.invalid", as here.
        {"fragment before '@'", answer(R"({"auth": {"prod": {"serviceUri": "https://auth.cardell.invalid#x@other"}}})"),
         "https://auth.cardell.invalid#x@other", nullptr},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so that the count of breadcrumbs below covers that case
        // alone.
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_EQ(readDiscoveredServiceUri(c.body, "auth", "prod"), c.address) << c.name;
        const auto crumbs = log.texts(LogCapture::Kind::Breadcrumb);
        if (c.message) {
            // Exactly one: after the first missing level the walk must not go on and report the
            // levels beneath it too.
            ASSERT_EQ(crumbs.size(), 1u) << c.name;
            EXPECT_EQ(crumbs[0], c.message) << c.name;
            EXPECT_EQ(log.find(c.message, LogCapture::Kind::Breadcrumb)->category, "cardellservices") << c.name;
            // The same text is also written as an ordinary log line at level Error, apart from the
            // breadcrumb.
            EXPECT_EQ(log.find(c.message, LogCapture::Kind::Line)->level, "Error") << c.name;
        } else {
            // A successful lookup leaves no breadcrumb.
            EXPECT_TRUE(crumbs.empty()) << c.name;
        }
    }
}

// Service and environment names come from the arguments, not from fixed values: the same body
// answers for "stage" and fails for "prod", which it lacks.
TEST(DiscoveryWalk, StageAndAnotherService) {
    const std::string body = answer(R"({"entitlements": {"stage": {"serviceUri": "https://e.cardell.invalid"}}})");
    EXPECT_EQ(readDiscoveredServiceUri(body, "entitlements", "stage"), "https://e.cardell.invalid");
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_EQ(readDiscoveredServiceUri(body, "entitlements", "prod"), std::nullopt);
    EXPECT_TRUE(log.contains("Unable to find environment named: prod in discovery service response",
                             LogCapture::Kind::Breadcrumb));
}

// Text that does not parse gives no address, and the walk does not start. A message about a
// missing level would wrongly suggest a well-formed answer of the wrong shape.
TEST(DiscoveryWalk, MalformedJsonLogsNoWalkMessage) {
    // The repeated "result" key counts as malformed too. If the parser accepted it and kept the
    // value 2, the walk would go on and complain about 'serviceEnvironments', which the checks
    // below would catch.
    for (const std::string body : {"", "{", R"({"result": 1, "result": 2})", "not json"}) {
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_EQ(readDiscoveredServiceUri(body, "auth", "prod"), std::nullopt) << body;
        EXPECT_FALSE(log.contains("in discovery service response", LogCapture::Kind::Breadcrumb)) << body;
        EXPECT_FALSE(log.contains("in discovery service response", LogCapture::Kind::Line)) << body;
    }
}

// The two environments differ in path as well as in host, so one address cannot be made from the
// other by changing the host. Values without an entry give nullopt instead of a default.
TEST(DiscoveryAddresses, PerEnvironment) {
    using io::cardellservices::titleIdForEnvironment;
    using io::cardellservices::impl::discoveryAddress;
    EXPECT_EQ(discoveryAddress(Environment::Prod),
              "https://discovery.cardell.invalid/api/v1.0/discovery/TundrelLite/builds/1.18.12");
    EXPECT_EQ(discoveryAddress(Environment::Stage),
              "https://discovery-stage.cardell.invalid/api/v1.0/discovery/web/builds/1.0.0.0");
    EXPECT_EQ(discoveryAddress(Environment::Invalid), std::nullopt);
    EXPECT_EQ(discoveryAddress(static_cast<Environment>(3)), std::nullopt);
    EXPECT_EQ(titleIdForEnvironment(Environment::Prod), "1F2E3D");
    EXPECT_EQ(titleIdForEnvironment(Environment::Stage), "4C5B6A");
    EXPECT_EQ(titleIdForEnvironment(Environment::Invalid), std::nullopt);
}

}  // namespace
