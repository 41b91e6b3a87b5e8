// The components releases manifest fetched by the real request queue from a local HTTPS server,
// inside the harness's private network namespace.
#include "updating/checking/ManifestDownload.h"

#include "LoopbackQueue.h"
#include "log_capture.h"
#include "temp_dir.h"
#include "net/CurlNetQueue.h"
#include "utils/logging/LogMessage.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace {

using io::cardellservices::BrokardResponse;
using testsupport::LogCapture;
using UpdateTools::ContainerKey;
using UpdateTools::ManifestResult;

const char* const kHost = "updates.tundrel.test";
// Built during static initialisation, before any test runs, from the name declared just above it.
const harness::NamespaceHosts hosts{kHost};

// The bootstrap entry has only a sha1, without size or url, so the tests that parse this text also
// show that such a sparse component is still listed.
const std::string kManifest = R"({"bootstrap": {"manifest": {"sha1": "89abcdef0123456789abcdef0123456789abcdef"},
  "version": {"name": "2.1.3"}},
  "core": {"manifest": {"sha1": "0123456789abcdef0123456789abcdef01234567", "size": 10,
  "url": "https://u.invalid/core.json"}, "version": {"name": "3.2.0"}}})";

// The manifest's path inside container "/box" for channel "release".
std::string manifestPath(const std::string& channel = "release") {
    // The id comes from the same function that the download uses, so a wrong id would go unnoticed
    // here; the fixed digest in the address tests guards it.
    return "/box/v2/products/launcher/" + UpdateTools::getManifestId("launcher", "linux", channel) + "/linux.json";
}

// Makes a one-route script for the "release" path. The answer is pasted in as it is, so it must
// already be a JSON value.
std::string answerScript(const std::string& answer) {
    return "{\"" + manifestPath() + "\": " + answer + "}";
}

class ManifestDownloadTest : public harness::LoopbackQueueTest {
protected:
    // Runs one whole download and waits for it. The tests that expect an immediate error call
    // downloadManifest_async themselves, because they look at the future before anything has
    // waited on it.
    ManifestResult download(const ContainerKey& key, const std::string& channel = "release") {
        auto pending = UpdateTools::downloadManifest_async("launcher", channel, key, queue);
        // The time limit turns a lost answer into a failed test instead of a hang, and the "test:
        // " prefix keeps that text apart from the errors of the code under test.
        if (pending.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            return ManifestResult{std::nullopt, "test: no answer"};
        return UpdateTools::waitForManifest(pending);
    }
};

TEST_F(ManifestDownloadTest, ReleasesOfEveryComponent) {
    // The manifest is itself JSON but travels as a string member of the script, so it has to be
    // quoted and escaped.
    auto server = serve(answerScript(R"({"body": )" + Json::valueToQuotedString(kManifest.c_str()) + "}"));
    const ManifestResult result = download({server->url("/box", kHost), std::nullopt});
    ASSERT_TRUE(result.releases.has_value()) << result.error;
    EXPECT_TRUE(result.error.empty());
    EXPECT_EQ(result.releases->at("core").version.name, "3.2.0");
    EXPECT_EQ(result.releases->at("bootstrap").version.name, "2.1.3");
}

TEST_F(ManifestDownloadTest, AccessQueryIsSent) {
    auto server = serve(answerScript(R"({"body": )" + Json::valueToQuotedString(kManifest.c_str()) + "}"));
    // The container address ends in a slash here, while the expected request line has a single one
    // after "/box", so joining and query are checked on the wire together.
    const ManifestResult result = download({server->url("/box/", kHost), "sv=1&sig=q"});
    ASSERT_TRUE(result.releases.has_value()) << result.error;
    // Waits until the server has the request on record, as at(0) would throw on an empty list.
    ASSERT_TRUE(server->waitForRequests(1));
    EXPECT_NE(server->requests().at(0).find("GET " + manifestPath() + "?sv=1&sig=q HTTP/1.1"), std::string::npos);
}

struct FailureCase {
    const char* name;
    const char* answer;
    const char* error;   // the start of the result's error text
    const char* report;  // the Error report, "" for none
};

// Uses WithParamInterface because the fixture already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class ManifestFailureTest : public ManifestDownloadTest, public ::testing::WithParamInterface<FailureCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(ManifestFailureTest, ErrorInTheResult) {
    const FailureCase& c = GetParam();
    auto server = serve(answerScript(c.answer));
    LogCapture log(LogCapture::CrashReports::On);
    const ManifestResult result = download({server->url("/box", kHost), std::nullopt});
    EXPECT_FALSE(result.releases.has_value());
    EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
    // An empty report skips this check. It does not assert that no event was sent.
    if (*c.report) {
        const auto event = log.find(c.report, LogCapture::Kind::Event);
        ASSERT_TRUE(event.has_value()) << c.report;
        EXPECT_EQ(event->level, "Error");
    }
}

// HTTP errors end as a network failure, whereas a delivered body that holds no releases ends as
// "Got an empty manifest". Broken JSON and an empty object share that result text, so only the
// report tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Answers, ManifestFailureTest,
    ::testing::Values(FailureCase{"notFound", R"({"status": 404, "body": "no"})",
                                  "Network request failed while checking for updates: ", ""},
                      FailureCase{"serverError", R"({"status": 500, "body": "oops"})",
                                  "Network request failed while checking for updates: ", ""},
                      FailureCase{"notJson", R"({"body": "<html>gateway</html>"})", "Got an empty manifest",
                                  "Unable to parse component releases manifest."},
                      FailureCase{"emptyObject", R"({"body": "{}"})", "Got an empty manifest",
                                  "Successfully parsed component releases manifest, but it's empty."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManifestDownloadTest, EmptyObjectIsReportedOnce) {
    auto server = serve(answerScript(R"({"body": "{}"})"));
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_EQ(download({server->url("/box", kHost), std::nullopt}).error, "Got an empty manifest");
    // The search in the parameterised test is satisfied by one match and would miss a second
    // report, so events are counted here; each comparison adds 0 or 1.
    int events = 0;
    for (const auto& record : log.records())
        events += record.kind == LogCapture::Kind::Event;
    EXPECT_EQ(events, 1);
}

TEST_F(ManifestDownloadTest, OversizedBodyFailsTheDownload) {
    // One byte over the bound: with the limit of 16777216 shown in the log text, the server is
    // asked for 16777217.
    auto server = serve(answerScript(R"({"size": )" + std::to_string(UpdateTools::kMaxManifestBytes + 1) + "}"));
    LogCapture log;
    const ManifestResult result = download({server->url("/box", kHost), std::nullopt});
    EXPECT_FALSE(result.releases.has_value());
    EXPECT_EQ(result.error.rfind("Network request failed while checking for updates: ", 0), 0u) << result.error;
    EXPECT_TRUE(log.contains("Answer exceeds 16777216 bytes; transfer stopped: "));
}

TEST_F(ManifestDownloadTest, BodyAtTheBoundIsParsed) {
    // A valid manifest padded with spaces to exactly the bound.
    const std::string body = kManifest + std::string(UpdateTools::kMaxManifestBytes - kManifest.size(), ' ');
    // The body goes through a file so that the script need not carry some 16 MiB of text. JSON
    // allows trailing spaces, so the padding leaves the manifest valid. With the oversized case,
    // this shows that the bound itself is still accepted.
    testsupport::TempDir dir;
    auto server = serve("{\"" + manifestPath() +
                        "\": {\"file\": " + Json::valueToQuotedString(dir.write("m.json", body).c_str()) + "}}");
    const ManifestResult result = download({server->url("/box", kHost), std::nullopt});
    EXPECT_TRUE(result.releases.has_value()) << result.error;
}

TEST_F(ManifestDownloadTest, QueueGone) {
    // A weak_ptr that never had an owner locks to null, just like one whose queue has been
    // destroyed.
    std::weak_ptr<orvane::net::NetQueue> gone;
    auto pending = UpdateTools::downloadManifest_async("launcher", "release", {"https://c.invalid", {}}, gone);
    // A zero wait demands that the error is already in the future on return. A deferred future
    // would not pass either, since it reports a different status.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    const ManifestResult result = pending.get();
    EXPECT_FALSE(result.releases.has_value());
    EXPECT_EQ(result.error, "Unable lock net queue");
}

// The queue is alive and an access query is given, yet the empty container address alone ends the
// call before a request is made.
TEST_F(ManifestDownloadTest, EmptyAddress) {
    auto pending = UpdateTools::downloadManifest_async("launcher", "release", {"", "sig=x"}, queue);
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(pending.get().error, "Unable to get manifest URL");
}

TEST_F(ManifestDownloadTest, SecretAddressAndQueryOnlyAsPlaceholders) {
    auto server = serve(answerScript(R"({"status": 404, "body": "no"})"));
    BrokardResponse response;
    response.downloadUrl = server->url("/box", kHost);
    response.sas = "sv=2&sig=manifest-secret-77";
    std::promise<BrokardResponse> answer;
    answer.set_value(response);
    LogCapture log(LogCapture::CrashReports::On);
    // The promise already holds its response when its future is handed over. The key has to come
    // from that response and not from the second argument, which the placeholder for the address
    // confirms below.
    const ContainerKey key =
        UpdateTools::containerKeyFromResponse_async(answer.get_future(), ContainerKey{"https://f.invalid", {}}).get();
    const ManifestResult result = download(key);
    EXPECT_FALSE(result.releases.has_value());
    // Writes the real address on purpose, so that the log has both the container address and the
    // access query to replace.
    LOGGING_LOG(Warning) << "check of " << UpdateTools::getManifestUrl(key, "launcher", "release") << ": "
                         << result.error;
    ASSERT_TRUE(log.contains("check of [SECURE_BUILD_URL]/v2/products/launcher/"));
    EXPECT_TRUE(log.contains("linux.json?[SASTOKEN]"));
    // Looks through all captured records, including those of the download itself. The assertion
    // above also ensures that there is at least one record, without which this loop would prove
    // nothing.
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.whole.find("manifest-secret-77"), std::string::npos) << record.whole;
        EXPECT_EQ(record.whole.find(*response.downloadUrl), std::string::npos) << record.whole;
    }
}

}  // namespace
