// The crash-report client against an HTTPS sink on 127.0.0.1. The program re-runs itself inside
// a private network namespace (launcher/tests/harness) in which the test host resolves to
// 127.0.0.1 and the harness's test CA is trusted; certificate checking stays on.
#include "net/CurlNetQueue.h"
#include "utils/logging/StringSanitizer.h"
#include "utils/reflection/Json.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/NetClient.h"
#include "RetainedClient.h"
#include "utils/sentry/ReportLog.h"

#include "LoopbackQueue.h"
#include "TestServer.h"
#include "log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using harness::TestServer;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kHost = "sentry.tundrel.test";
constexpr const char* kProject = "1234567";
constexpr const char* kKey = "fedcba9876543210fedcba9876543210";
constexpr const char* kStored = R"({"status": 200, "body": "{\"id\": \"fc6d8c0c43fc4630ad850ee518f1b9d0\"}"})";

// True once the queue has run the handler of a finished transfer (the line after onComplete).
bool handlerRan(const std::vector<testsupport::LogCapture::Record>& records) {
    for (const auto& record : records) {
        if (record.kind != testsupport::LogCapture::Kind::Line) continue;
        if (record.text.rfind("Action finalized: ", 0) == 0 || record.text.rfind("Action should retry: ", 0) == 0 ||
            record.text.find(" failed in response handler.") != std::string::npos)
            return true;
    }
    return false;
}

std::string bodyOf(const std::string& request) {
    const std::size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

// The value of a request header as received (optional blanks after the colon skipped).
std::string headerValue(const std::string& request, const std::string& name) {
    const std::size_t at = request.find("\r\n" + name + ":");
    if (at == std::string::npos) return "<missing>";
    std::size_t begin = at + name.size() + 3;
    while (begin < request.size() && request[begin] == ' ')
        ++begin;
    return request.substr(begin, request.find("\r\n", begin) - begin);
}

sentry::details::SentryMessage parseEvent(const std::string& body) {
    sentry::details::SentryMessage event;
    reflection::json::ErrorContext context([] { return std::string("event"); });
    EXPECT_TRUE(reflection::json::readText(event, body, context)) << body;
    return event;
}

const harness::NamespaceHosts hosts{kHost};

class SentryLive : public harness::LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        previous_ = sentry::currentClient();
    }
    // The client a test installed lives on, as in the program.
    void TearDown() override { sentrytest::retainClient(sentry::setClientForTesting(previous_)); }

    static std::string storeScript(const std::string& answer) {
        return std::string(R"({"/api/)") + kProject + R"(/store/": )" + answer + "}";
    }
    static std::string hostFor(const TestServer& server) {
        return std::string(kHost) + ":" + std::to_string(server.port());
    }

    testsupport::LogCapture logs;
    sentry::Client* previous_ = nullptr;
};

TEST_F(SentryLive, SinkReceivesTheSignedEventWithBreadcrumbsAndNoRegisteredSecret) {
    const TestServer::Tls tls = trustedTls();
    TestServer server(storeScript(kStored), &tls);
    ASSERT_TRUE(server.running());
    const std::string token = "tok-5f1e2d3c4b5a69788796a5b4";
    util::StringSanitizer::getInstance().lock()->add(token);

    sentry::init("launcher-bootstrap@3.4.5", hostFor(server), kProject, kKey);
    SENTRY_LOG(Info, Auth) << "signed in with " << token;
    SENTRY_REPORT(Error) << "refresh failed for " << token;

    ASSERT_TRUE(server.waitForRequests(1));
    const std::string request = server.requests().front();
    EXPECT_EQ(request.rfind(std::string("POST /api/") + kProject + "/store/ HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_EQ(headerValue(request, "X-Sentry-Auth"),
              std::string("Sentry sentry_version=7, sentry_key=") + kKey + ", sentry_client=sentry-light-native/0.1");
    EXPECT_EQ(headerValue(request, "Content-Type"), "application/json");
    EXPECT_THAT(request, Not(HasSubstr(token)));

    const auto event = parseEvent(bodyOf(request));
    EXPECT_EQ(event.release, "launcher-bootstrap@3.4.5");
    EXPECT_EQ(event.level, "error");
    EXPECT_THAT(event.message.value_or(""), HasSubstr("refresh failed for ..."));
    ASSERT_TRUE(event.breadcrumbs.count("values"));
    bool crumb = false;
    for (const auto& c : event.breadcrumbs.at("values"))
        crumb |= c.message.find("signed in with ...") != std::string::npos;
    EXPECT_TRUE(crumb) << bodyOf(request);
    std::vector<std::string> tagKeys;
    for (const auto& tag : event.tags)
        tagKeys.push_back(tag.at(0));
    EXPECT_THAT(tagKeys, ::testing::ElementsAre("platform", "platform_version", "platform_arch"));
}

TEST_F(SentryLive, RateLimitHoldsBackTheNextEventForTheGivenTime) {
    const TestServer::Tls tls = trustedTls();
    TestServer server(
        storeScript(std::string(R"([{"status": 429, "headers": [["Retry-After", "1"]]}, )") + kStored + "]"), &tls);
    ASSERT_TRUE(server.running());
    auto* client =
        new sentry::NetClient("launcher-bootstrap@1.0.0", hostFor(server), kProject, kKey);  // never destroyed
    sentry::setClientForTesting(client);

    const std::int64_t sent = sentry::details::nowMs();
    SENTRY_REPORT(Error) << "first";
    ASSERT_TRUE(logs.waitFor(handlerRan));
    ASSERT_NE(client->backoffUntil.load(), 0);
    const std::int64_t seen = sentry::details::nowMs();
    EXPECT_GE(client->backoffUntil.load(), sent + 1000);
    EXPECT_LE(client->backoffUntil.load(), seen + 1000);

    SENTRY_REPORT(Error) << "second";  // held back: no request
    // The back-off is a point in time: wait until it has passed, then check.
    std::this_thread::sleep_until(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(client->backoffUntil.load() + 1)));
    ASSERT_FALSE(client->backingOff());
    EXPECT_GE(sentry::details::nowMs(), sent + 1000);
    SENTRY_REPORT(Error) << "third";

    ASSERT_TRUE(server.waitForRequests(2));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_THAT(parseEvent(bodyOf(requests[0])).message.value_or(""), HasSubstr(" first"));
    EXPECT_THAT(parseEvent(bodyOf(requests[1])).message.value_or(""), HasSubstr(" third"));
}

TEST_F(SentryLive, FailedEventRaisesNoEventAboutItself) {
    // A port nobody listens on: the refused connection is reported by the queue, on the client's
    // own worker, which must not become another event (and so on without end).
    int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(socketFd);
    const std::string host = std::string(kHost) + ":" + std::to_string(ntohs(address.sin_port));
    auto* client = new sentry::NetClient("launcher-bootstrap@1.0.0", host, kProject, kKey);  // never destroyed
    sentry::setClientForTesting(client);

    SENTRY_REPORT(Error) << "unreachable";
    ASSERT_TRUE(logs.waitFor("NetQueue: Action finished:"));
    // A marker request on the client's own queue, after the failure was handled: an event the
    // failure raised would have been enqueued before it, and so started no later than it.
    auto marker =
        std::make_shared<orvane::net::NetRequest>(orvane::net::NetRequest::GET, "https://marker.invalid/", "");
    auto markerDone = marker->completion.get_future();
    client->queue->enqueue(marker);
    ASSERT_EQ(markerDone.wait_for(60s), std::future_status::ready);
    std::vector<std::string> starts;
    for (const std::string& text : logs.texts())
        if (text.rfind("NetQueue: Starting net action", 0) == 0 && text.find("marker.invalid") == std::string::npos)
            starts.push_back(text);
    EXPECT_EQ(starts.size(), 1u) << ::testing::PrintToString(logs.texts());
}

struct ExitCase {
    const char* mode;
};

class SentryExit : public SentryLive, public ::testing::WithParamInterface<ExitCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.mode;
}

TEST_P(SentryExit, LeavingWithTheWorkerRunningNeitherCrashesNorHangs) {
    const TestServer::Tls tls = trustedTls();
    TestServer server(storeScript(R"({"stall": true})"), &tls);
    ASSERT_TRUE(server.running());
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const std::string host = hostFor(server);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(input[0], 0);
        ::close(input[0]);
        ::close(input[1]);
        ::execl(SENTRY_EXIT_PROBE, SENTRY_EXIT_PROBE, host.c_str(), GetParam().mode, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    // The event is in flight (the sink holds it unanswered) when the probe leaves.
    const bool arrived = server.waitForRequests(1);
    ::close(input[1]);
    int status = 0;
    const bool ended = harness::waitForExit(child, 20s, status);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(arrived);
    ASSERT_TRUE(ended) << "the probe hung at exit";
    ASSERT_TRUE(WIFEXITED(status)) << "the probe died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, SentryExit, ::testing::Values(ExitCase{"return"}, ExitCase{"exit"}),
                         [](const auto& info) { return std::string(info.param.mode); });

}  // namespace
