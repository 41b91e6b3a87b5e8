// CurlNetQueue against real HTTP and HTTPS servers on 127.0.0.1. The program re-runs itself
// inside a private network namespace (see launcher/tests/harness) so that a test CA can be
// trusted, test host names resolve to 127.0.0.1 and unresolvable names never leave the machine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <future>
#include <string>
#include <thread>

#include "RecordingHandler.h"
#include "LoopbackQueue.h"
#include "log_capture.h"
#include "net/CurlNetQueue.h"
#include "net/CurlTransfer.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using harness::TestServer;
using nettest::RecordingHandler;
using orvane::net::CurlNetQueue;
using orvane::net::NetHandler;
using orvane::net::NetRequest;

const char* const kHost = "net.tundrel.test";

// Builds the bytes expected from a generated body, where byte n is n % 251. A piece from offset
// 1000 thus begins with 247, and a download resumed at the wrong place does not match. As 251 is
// odd, a shift by a power of two shows as well.
std::string pattern(size_t offset, size_t length) {
    std::string out(length, '\0');
    for (size_t i = 0; i < length; ++i)
        out[i] = static_cast<char>((offset + i) % 251);
    return out;
}

// Built before main() runs any test. kHost is a constant pointer to a literal and is therefore
// ready by then.
const harness::NamespaceHosts hosts{kHost};

class CurlQueue : public harness::LoopbackQueueTest {
protected:
    // Keeps request and handler together after the transfer, so that a test can compare what the
    // handler was told with what the response holds.
    struct Sent {
        std::shared_ptr<NetRequest> request;
        std::shared_ptr<RecordingHandler> handler;
    };

    std::shared_ptr<NetRequest> make(NetRequest::Method method, const std::string& url) {
        return std::make_shared<NetRequest>(method, url, "");
    }

    // Enqueues and waits for completion.
    Sent send(std::shared_ptr<NetRequest> request, std::shared_ptr<RecordingHandler> handler = nullptr) {
        // A new handler for each request keeps buffers and statuses of earlier transfers out of
        // the checks.
        if (!handler) handler = std::make_shared<RecordingHandler>();
        request->setHandler(handler);
        // The class name is needed. This send() hides the one of the base class, and with its
        // default argument an unqualified call would pick itself again and never end.
        LoopbackQueueTest::send(request);
        return {request, handler};
    }
};

TEST_F(CurlQueue, SendsEachMethodAsExpectedOnTheWire) {
    const TestServer::Tls tls = trustedTls();
    TestServer server(R"({"/m": {"body": "ok"}})", &tls);
    ASSERT_TRUE(server.running());
    struct Case {
        NetRequest::Method method;
        const char* body;
        const char* requestLine;
        bool sendsBody;
    };
    // An empty PUT must still announce "Content-Length: 0", while the body given to DELETE must
    // not go out at all.
    const Case cases[] = {
        {NetRequest::GET, "", "GET /m HTTP/1.1\r\n", false},
        {NetRequest::POST, "{\"a\":1}", "POST /m HTTP/1.1\r\n", true},
        {NetRequest::PUT, "", "PUT /m HTTP/1.1\r\n", true},
        {NetRequest::DELETE, "ignored", "DELETE /m HTTP/1.1\r\n", false},
    };
    for (const auto& c : cases) {
        auto request = make(c.method, server.url("/m"));
        request->body = c.body;
        request->headers = {{"Content-Type", "application/json"}};
        auto sent = send(request);
        EXPECT_EQ(sent.request->response.status, NetRequest::Success);
        EXPECT_EQ(sent.handler->buffer, "ok");
        // The last entry belongs to this case, because send() returns only once the transfer has
        // completed and nothing else is in flight.
        const std::string raw = server.requests().back();
        // rfind() with position 0 can only match at the very start, so a result of 0 means that
        // the request begins with this line.
        EXPECT_EQ(raw.rfind(c.requestLine, 0), 0u) << raw;
        EXPECT_NE(raw.find("\r\nUser-Agent: NetTest/1.0\r\n"), std::string::npos) << raw;
        // The queue joins name and value with a bare colon, without a blank. The User-Agent line
        // has the usual blank.
        EXPECT_NE(raw.find("\r\nContent-Type:application/json\r\n"), std::string::npos) << raw;
        if (c.sendsBody) {
            EXPECT_NE(raw.find("\r\nContent-Length: " + std::to_string(strlen(c.body)) + "\r\n"), std::string::npos)
                << raw;
            // The body must follow the empty line directly and be the last thing sent. For the
            // empty PUT this means that the request ends with the empty line.
            EXPECT_TRUE(raw.ends_with(std::string("\r\n\r\n") + c.body)) << raw;
        } else {
            EXPECT_EQ(raw.find("Content-Length"), std::string::npos) << raw;
            EXPECT_TRUE(raw.ends_with("\r\n\r\n")) << raw;
        }
    }
}

TEST_F(CurlQueue, KeepsResponseHeadersAsSent) {
    const TestServer::Tls tls = trustedTls();
    // raw_headers puts lines on the wire as written: X-Lf ends with a bare line feed and is kept,
    // X-Tight has no blank after its colon and is dropped.
    TestServer server(R"({"/h": {"headers": [["X-One", "first"], ["X-One", "second"], ["NoBlank", "x"]],
                                "raw_headers": "X-Lf: value\nX-Tight:tight\r\n", "body": ""}})",
                      &tls);
    ASSERT_TRUE(server.running());
    auto sent = send(make(NetRequest::GET, server.url("/h")));
    const auto& headers = sent.request->response.responseHeaders;
    EXPECT_EQ(headers.at("X-One"), "second");
    EXPECT_EQ(headers.at("X-Lf"), "value");
    EXPECT_EQ(headers.at("NoBlank"), "x");
    EXPECT_EQ(headers.count("X-Tight"), 0u);
    EXPECT_EQ(headers.at("Content-Length"), "0");
    // The status line reaches the same callback as the headers, so this makes sure that it was not
    // stored under a name of its own.
    for (const auto& [name, value] : headers)
        EXPECT_EQ(name.find("HTTP/1"), std::string::npos) << name;
}

TEST_F(CurlQueue, DownloadsWithProgressAndResumesFromAnOffset) {
    const TestServer::Tls tls = trustedTls();
    TestServer server(R"({"/data": {"size": 300000}})", &tls);
    ASSERT_TRUE(server.running());
    auto whole = send(make(NetRequest::GET, server.url("/data")));
    EXPECT_EQ(whole.request->response.status, NetRequest::Success);
    EXPECT_EQ(whole.handler->buffer, pattern(0, 300000));
    // Progress has to arrive at the full size as well as the data; a last report short of 300000
    // would leave a display unfinished.
    EXPECT_EQ(whole.handler->lastProgress.load(), 300000);
    EXPECT_EQ(whole.handler->lastTotal.load(), 300000);
    // Without an offset no range may be asked for, or the answer would be a 206 even for a whole
    // file.
    EXPECT_EQ(server.requests().back().find("Range"), std::string::npos);

    auto request = make(NetRequest::GET, server.url("/data"));
    // An offset of 1000 becomes "Range: bytes=1000-", and the server answers 206 with the
    // remaining 300000 - 1000 = 299000 bytes. The handler gets only these; the first 1000 are not
    // sent again.
    request->resumeOffset = 1000;
    auto part = send(request);
    EXPECT_EQ(part.request->response.status, NetRequest::Success);
    EXPECT_EQ(part.request->response.responseCode, 206);
    EXPECT_EQ(part.handler->buffer, pattern(1000, 299000));
    EXPECT_NE(server.requests().back().find("\r\nRange: bytes=1000-\r\n"), std::string::npos);
}

TEST_F(CurlQueue, SendsCookies) {
    const TestServer::Tls tls = trustedTls();
    TestServer server(R"({"/c": {"body": "ok"}})", &tls);
    ASSERT_TRUE(server.running());
    auto none = send(make(NetRequest::GET, server.url("/c", kHost)));
    EXPECT_EQ(server.requests().back().find("Cookie"), std::string::npos);

    auto request = make(NetRequest::GET, server.url("/c", kHost));
    request->cookies = {{"b", "2"}, {"a", "1"}};
    send(request);
    const std::string raw = server.requests().back();
    const size_t begin = raw.find("\r\nCookie: ");
    ASSERT_NE(begin, std::string::npos) << raw;
    // Cuts out the single header line: begin points at the line break before it, so two characters
    // are skipped at the front and taken off the length again.
    const std::string line = raw.substr(begin + 2, raw.find("\r\n", begin + 2) - begin - 2);
    // Both orders are accepted, because the order of cookies within the header carries no meaning
    // for this test.
    EXPECT_TRUE(line == "Cookie: a=1; b=2" || line == "Cookie: b=2; a=1") << line;
}

TEST_F(CurlQueue, RequestsThatWouldSplitAProtocolLineNeverLeave) {
    const TestServer::Tls tls = trustedTls();
    TestServer server(R"({"/r": {"body": "ok"}})", &tls);
    ASSERT_TRUE(server.running());
    // Each function damages a request in one place: a header value, a cookie value, or the host
    // name. They are applied one at a time, so each must be refused by itself.
    const std::function<void(NetRequest&)> spoilers[] = {
        [](NetRequest& r) {
            r.headers = {{"X-Bad", "a\r\nX-Injected: 1"}};
        },
        [](NetRequest& r) {
            r.cookies = {{"a", "1\nX-Injected: 1"}};
        },
        [](NetRequest& r) {
            // The host becomes the first field of a tab-separated cookie line. A line break in it
            // would start a second line that sets a cookie for another domain. The cookie below is
            // needed, since without one no such line is built.
            r.host += "\nevil.test\tTRUE\t/\tFALSE\t0\tinjected\t1";
            r.cookies = {{"a", "1"}};
        },
    };
    for (const auto& spoil : spoilers) {
        auto request = make(NetRequest::GET, server.url("/r", kHost));
        spoil(*request);
        auto sent = send(request);
        EXPECT_EQ(sent.request->response.status, NetRequest::Failed);
        // The prefix shows that the request was turned down before sending, and did not fail for
        // some reason on the network.
        EXPECT_EQ(sent.request->response.errorText.rfind("Request refused: ", 0), 0u);
    }
    // A good request afterwards is the first the server sees.
    auto good = send(make(NetRequest::GET, server.url("/r", kHost)));
    EXPECT_EQ(good.request->response.status, NetRequest::Success);
    const auto requests = server.requests();
    // The server has seen one request in all, the good one. That proves the three others never
    // left, which their status alone would not show.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].find("injected"), std::string::npos) << requests[0];
}

TEST(CurlCookies, HttpsCookiesAreMarkedSecure) {
    NetRequest secure(NetRequest::GET, "https://h.test/x", "");
    secure.cookies = {{"b", "2"}, {"a", "1"}};
    // The fields are domain, subdomains, path, secure, expiry, name and value, separated by tabs.
    // The fourth is TRUE because the address is https, and an expiry of 0 makes a session cookie.
    // The cookies come out by name, although b was given first.
    EXPECT_EQ(orvane::net::cookieLines(secure), "h.test\tTRUE\t/\tTRUE\t0\ta\t1\nh.test\tTRUE\t/\tTRUE\t0\tb\t2");
    NetRequest plain(NetRequest::GET, "http://h.test/x", "");
    // The value with a line break is left out altogether, while the other cookie stays. For an
    // http address the secure field is FALSE.
    plain.cookies = {{"a", "1"}, {"line", "x\ny"}};
    EXPECT_EQ(orvane::net::cookieLines(plain), "h.test\tTRUE\t/\tFALSE\t0\ta\t1");
}

TEST_F(CurlQueue, TrustsTheTestCaWithCertificateChecksOn) {
    auto tls = trustedTls();
    TestServer server(R"({"/s": {"body": "secure"}})", &tls);
    ASSERT_TRUE(server.running());
    auto sent = send(make(NetRequest::GET, server.url("/s", kHost)));
    EXPECT_EQ(sent.request->response.status, NetRequest::Success);
    EXPECT_EQ(sent.handler->buffer, "secure");
    // The test name was resolved inside the namespace, so the connection must have gone to the
    // loopback address.
    EXPECT_EQ(sent.request->primaryIp, "127.0.0.1");
}

TEST_F(CurlQueue, PinnedKeysMustMatch) {
    auto tls = trustedTls();
    TestServer server(R"({"/p": {"body": "pinned"}})", &tls);
    ASSERT_TRUE(server.running());
    // openssl x509 -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64
    std::string pin;
    // The pin is the base64 text of the SHA-256 hash of the certificate's public key in DER form.
    // It is worked out from the certificate file, so it stays right when the test certificate is
    // made anew.
    const std::vector<std::vector<std::string>> stages = {
        {"openssl", "x509", "-in", tls.certFile, "-pubkey", "-noout"},
        {"openssl", "pkey", "-pubin", "-outform", "der"},
        {"openssl", "dgst", "-sha256", "-binary"},
        {"base64"},
    };
    for (std::size_t i = 0; i < stages.size(); ++i) {
        testsupport::RunOptions options;
        // Plays the part of the shell pipe: the output of one stage is the input of the next. From
        // the second stage on the data is binary, which std::string holds without loss.
        if (i > 0) options.input = pin;
        const testsupport::CommandResult stage = testsupport::capture(stages[i], options);
        ASSERT_EQ(stage.status, 0) << stages[i][1] << ": " << stage.err;
        pin = stage.out;
    }
    // base64 ends its output with a line break, which would keep the pin from ever matching.
    pin.erase(pin.find_last_not_of("\n") + 1);

    auto right = make(NetRequest::GET, server.url("/p", kHost));
    // The server's own pin comes second, after one that does not belong to it. One match anywhere
    // in the list is enough.
    right->pinnedKeyHashes = {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", pin};
    EXPECT_EQ(send(right).request->response.status, NetRequest::Success);

    auto wrong = make(NetRequest::GET, server.url("/p", kHost));
    wrong->pinnedKeyHashes = {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="};
    auto sent = send(wrong);
    EXPECT_EQ(sent.request->response.status, NetRequest::Failed);
    // The key is checked during the handshake, so on a mismatch not even a part of the body may
    // reach the handler.
    EXPECT_TRUE(sent.handler->buffer.empty());
}

// Gives a loopback port on which nothing listens, so that a connection is refused at once instead
// of running into a time-out.
int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The address was zeroed, so its port is 0 and the kernel picks a free one. Only after this
    // call can getsockname() tell which.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A bound on a transfer that fails by itself: reached only when the machine stalls for a minute.
constexpr long kFailureBoundMs = 60000;

TEST_F(CurlQueue, ClassifiesEachFailureFromARealCause) {
    const TestServer::Tls tls = trustedTls();
    TestServer server(R"({"/stall": {"stall": true}, "/ok": {"size": 2000000}})", &tls);
    ASSERT_TRUE(server.running());
    TestServer plain(R"({"/ok": {"size": 2000000}})");
    ASSERT_TRUE(plain.running());
    testsupport::TempDir dir;
    const testsupport::CommandResult made =
        testsupport::capture({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                              "-nodes", "-days", "1", "-subj", "/CN=localhost", "-addext",
                              "subjectAltName=IP:127.0.0.1", "-keyout", dir / "self.key", "-out", dir / "self.pem"});
    ASSERT_EQ(made.status, 0) << made.err;
    TestServer::Tls selfSigned{dir / "self.pem", dir / "self.key"};
    TestServer untrusted(R"({"/x": {"body": "no"}})", &selfSigned);
    ASSERT_TRUE(untrusted.running());

    struct Case {
        const char* name;
        std::string url;
        // The handler is told the exact cause, such as TimedOut or DnsFailure. The response
        // afterwards holds Failed for each of these cases, so the two are checked separately.
        NetRequest::Status seenByHandler;
        bool tlsFlag;
        const char* errorPart;
        long timeoutMs;  // short only where the time-out is what the case tests
    };
    // Names under .invalid are reserved and never resolve, so this case cannot reach a real host.
    const std::string invalid = "https://nothing-here.invalid:" + std::to_string(server.port()) + "/";
    // Parts such as "imed out" and "onnect" leave out the first letter, so that they match in
    // either case. The last case has an empty part, which any text contains; there the TLS flag is
    // what counts.
    const Case cases[] = {
        {"stall past the time-out", server.url("/stall"), NetRequest::TimedOut, false, "imed out", 700},
        {"closed port", "https://127.0.0.1:" + std::to_string(closedPort()) + "/", NetRequest::Failed, false, "onnect",
         kFailureBoundMs},
        {"unresolvable name", invalid, NetRequest::DnsFailure, false, "resolve", kFailureBoundMs},
        {"self-signed certificate", untrusted.url("/x"), NetRequest::Failed, false, "certificate", kFailureBoundMs},
        {"plain TCP on the TLS port", "https://127.0.0.1:" + std::to_string(plain.port()) + "/ok", NetRequest::Failed,
         true, "", kFailureBoundMs},
    };
    for (const auto& c : cases) {
        auto request = make(NetRequest::GET, c.url);
        request->timeoutMs = c.timeoutMs;
        auto sent = send(request);
        // Stops the test here if the count is wrong, because the next line reads the first entry.
        // Exactly one status also means that the attempt was not repeated.
        ASSERT_EQ(sent.handler->statuses.size(), 1u) << c.name;
        EXPECT_EQ(sent.handler->statuses[0], c.seenByHandler) << c.name << ": " << sent.request->response.errorText;
        EXPECT_EQ(sent.request->response.status, NetRequest::Failed) << c.name;
        EXPECT_EQ(sent.request->response.tlsConnectFailed, c.tlsFlag) << c.name;
        EXPECT_NE(sent.request->response.errorText.find(c.errorPart), std::string::npos)
            << c.name << ": " << sent.request->response.errorText;
    }

    // The handler refuses data: a write failure.
    struct Refusing : RecordingHandler {
        WriteAction onData(NetRequest*, const char*, size_t) override { return Abort; }
    };
    auto refused = send(make(NetRequest::GET, server.url("/ok")), std::make_shared<Refusing>());
    EXPECT_EQ(refused.handler->statuses, std::vector<NetRequest::Status>{NetRequest::Failed});
    // This word is from libcurl's own message for a write error, so the text shows that the
    // refusal by the handler ended the transfer.
    EXPECT_NE(refused.request->response.errorText.find("writing"), std::string::npos)
        << refused.request->response.errorText;

    // Cancel: abortRequested during a transfer that would otherwise hang.
    auto cancelled = make(NetRequest::GET, server.url("/stall"));
    auto handler = std::make_shared<RecordingHandler>();
    cancelled->setHandler(handler);
    auto done = cancelled->completion.get_future();
    // Read before the request is queued. Read later, it might already include this request, and
    // the wait for one more would not be met.
    const int before = server.stat("requests");
    queue->enqueue(cancelled);
    ASSERT_TRUE(server.waitForRequests(before + 1));  // the server holds the transfer open
    // Raised only once the server holds the request, so that a running transfer is stopped and not
    // one still waiting in the queue.
    cancelled->abortRequested = 1;
    ASSERT_EQ(done.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(handler->statuses, std::vector<NetRequest::Status>{NetRequest::Aborted});
}

TEST_F(CurlQueue, SpeaksHttpsOnlyAlsoAcrossRedirects) {
    TestServer plain(R"({"/x": {"body": "plain"}})");
    ASSERT_TRUE(plain.running());
    const TestServer::Tls tls = trustedTls();
    // The raw string is interrupted to insert the plain server's address, which has a port known
    // only at run time. The second redirect gives a path alone and so stays on the https server.
    TestServer server(R"({"/to-http": {"status": 302, "headers": [["Location", ")" + plain.url("/x") +
                          R"("]]}, "/to-https": {"status": 302, "headers": [["Location", "/ok"]]},
                          "/ok": {"body": "ok"}})",
                      &tls);
    ASSERT_TRUE(server.running());
    struct Case {
        const char* name;
        std::string url;
        NetRequest::Status status;
        const char* body;
        const char* logLine;  // followed by the address; nullptr for none
    };
    const Case cases[] = {
        {"redirect to https", server.url("/to-https?sig=1"), NetRequest::Success, "ok", nullptr},
        {"redirect to http", server.url("/to-http?sig=1"), NetRequest::Failed, "",
         "NetQueue: Refused a redirect to an address that is not https: "},
        {"plain http", plain.url("/x"), NetRequest::Failed, "", "NetQueue: Refused an address that is not https: "},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a line logged by an earlier one cannot satisfy the
        // check.
        testsupport::LogCapture log;
        auto sent = send(make(NetRequest::GET, c.url));
        EXPECT_EQ(sent.request->response.status, c.status) << c.name << ": " << sent.request->response.errorText;
        EXPECT_EQ(sent.handler->buffer, c.body) << c.name;
        if (c.logLine) {
            // Also for the refused redirect the log names the address that was asked for, with its
            // query, and not the target of the redirect.
            EXPECT_TRUE(log.contains(c.logLine + c.url)) << c.name;
        }
    }
    // Nothing ever reached the plain server, neither the redirected request nor its query.
    EXPECT_EQ(plain.stat("requests"), 0);
}

TEST_F(CurlQueue, AStalledServerFailsTheAttemptAfterTheStallTime) {
    using std::chrono::seconds;
    const seconds stall(orvane::net::kStallSeconds);
    // A silence shorter than the stall time before the answer: the clock restarts with its bytes.
    const std::string pause = std::to_string(orvane::net::kStallSeconds / 2);
    const TestServer::Tls tls = trustedTls();
    TestServer server(R"({"/stalled": {"size": 100000, "stall_after": 1000},
                          "/late-stalled": {"size": 100000, "stall_after": 1000, "delay": )" +
                          pause + R"(}, "/late": {"size": 2000, "delay": )" + pause + "}}",
                      &tls);
    ASSERT_TRUE(server.running());
    // A listener that never accepts: the kernel completes the TCP handshake, nobody answers TLS.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    struct Case {
        const char* name;
        std::string url;
        std::string body;
        bool stalls;
        // Only a lower limit is checked, since a busy machine may take longer. For the case that
        // is answered late and then stalls it is 15 + 7 = 22 s, because the first bytes restart
        // the clock. Counted from the start it would fail after 15 s.
        seconds atLeast;  // from the enqueueing to the completion
    };
    const Case cases[] = {
        {"body stalled after 1000 bytes", server.url("/stalled"), pattern(0, 1000), true, stall},
        {"TLS handshake never answered", "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", "", true,
         stall},
        {"answered late, then stalled", server.url("/late-stalled"), pattern(0, 1000), true,
         stall + seconds(orvane::net::kStallSeconds / 2)},
        {"answered late, whole", server.url("/late"), pattern(0, 2000), false, seconds(0)},
    };
    // All at once, without a time-out of their own: only the stall can end a stalled transfer.
    testsupport::LogCapture log;
    // Taken before the first request is queued, so that the time measured is never shorter than
    // the time the transfer had.
    const auto started = std::chrono::steady_clock::now();
    std::vector<Sent> sent;
    std::vector<std::future<void>> done;
    // Queued together, so the test takes about as long as its slowest case and not the sum of all.
    // The four of them stay below the queue's limit of six transfers at once.
    for (const Case& c : cases) {
        sent.push_back({make(NetRequest::GET, c.url), std::make_shared<RecordingHandler>()});
        sent.back().request->setHandler(sent.back().handler);
        // Taken before the request is queued, so the wait below has its future whatever the speed
        // of the transfer.
        done.push_back(sent.back().request->completion.get_future());
        queue->enqueue(sent.back().request);
    }
    for (size_t i = 0; i < sent.size(); ++i) {
        const Case& c = cases[i];
        const NetRequest::Response& response = sent[i].request->response;
        ASSERT_EQ(done[i].wait_for(120s), std::future_status::ready) << c.name;
        EXPECT_GE(std::chrono::steady_clock::now() - started, c.atLeast) << c.name;
        // The handler sees TimedOut, while the response ends as Failed with its stalled flag set.
        // A caller that wants to know about a stall afterwards has to read the flag.
        EXPECT_EQ(sent[i].handler->statuses,
                  std::vector<NetRequest::Status>{c.stalls ? NetRequest::TimedOut : NetRequest::Success})
            << c.name;
        EXPECT_EQ(response.status, c.stalls ? NetRequest::Failed : NetRequest::Success) << c.name;
        EXPECT_EQ(response.stalled, c.stalls) << c.name;
        EXPECT_EQ(response.errorText, c.stalls ? "No byte moved for 15 s" : "") << c.name;
        // The bytes that came before the stall stay delivered: 1000 of the 100000 announced, and
        // none where the handshake never finished.
        EXPECT_EQ(sent[i].handler->buffer, c.body) << c.name;
        // One line for each stalled transfer, tied to its own address, and none for the late but
        // whole one.
        EXPECT_EQ(log.count("NetQueue: Action stalled, no byte moved for 15 s: " + c.url), c.stalls ? 1u : 0u)
            << c.name;
    }
    // Closed only after the waits. Closing it earlier would reset the connection that is still
    // waiting for an answer, and the case would fail with an error instead of a stall.
    close(silent);
}

TEST_F(CurlQueue, AServiceAnswerPastTheCapStopsTheTransfer) {
    const std::string cap = std::to_string(orvane::net::kMaxServiceAnswerBytes);
    const std::string past = std::to_string(orvane::net::kMaxServiceAnswerBytes + 1);
    const TestServer::Tls tls = trustedTls();
    // Two bodies that differ by one byte: the first fills the cap exactly, the second passes it by
    // one.
    TestServer server(R"({"/cap": {"size": )" + cap + R"(}, "/past": {"size": )" + past + "}}", &tls);
    ASSERT_TRUE(server.running());
    auto atCap = send(make(NetRequest::GET, server.url("/cap")));
    EXPECT_EQ(atCap.request->response.status, NetRequest::Success);
    // The cap itself is still allowed; only a byte beyond it stops the transfer.
    EXPECT_EQ(atCap.handler->buffer.size(), orvane::net::kMaxServiceAnswerBytes);

    testsupport::LogCapture log;
    auto pastCap = send(make(NetRequest::GET, server.url("/past")));
    EXPECT_EQ(pastCap.request->response.status, NetRequest::Failed);
    // How much arrives before the stop depends on how libcurl cuts the data into chunks, so only
    // the upper limit is fixed.
    EXPECT_LE(pastCap.handler->buffer.size(), orvane::net::kMaxServiceAnswerBytes);
    EXPECT_TRUE(log.contains("Answer exceeds " + cap + " bytes; transfer stopped: " + server.url("/past")));
}

TEST_F(CurlQueue, HttpErrorStatusesFailWithoutErrorText) {
    const TestServer::Tls tls = trustedTls();
    // The list under /e holds one answer for each request in turn: first 404, then 399.
    TestServer server(R"({"/e": [{"status": 404, "body": "nope"}, {"status": 399}]})", &tls);
    ASSERT_TRUE(server.running());
    auto missing = send(make(NetRequest::GET, server.url("/e")));
    EXPECT_EQ(missing.request->response.status, NetRequest::Failed);
    EXPECT_EQ(missing.request->response.responseCode, 404);
    // The transfer itself went well, so libcurl has no error to report. For such a failure the
    // caller must look at the response code.
    EXPECT_TRUE(missing.request->response.errorText.empty());
    auto odd = send(make(NetRequest::GET, server.url("/e")));
    EXPECT_EQ(odd.request->response.status, NetRequest::Success);
    EXPECT_EQ(odd.request->response.responseCode, 399);
}

TEST_F(CurlQueue, RetriesOnTheHandlersWord) {
    const TestServer::Tls tls = trustedTls();
    TestServer server(R"({"/r": [{"status": 503}, {"status": 503}, {"body": "third"}]})", &tls);
    ASSERT_TRUE(server.running());
    auto handler = std::make_shared<RecordingHandler>();
    // The handler asks for another attempt twice, which matches the two 503 answers. The third
    // attempt gets the body and ends the request as a success.
    handler->answers = {NetHandler::Retry, NetHandler::Retry};
    auto sent = send(make(NetRequest::GET, server.url("/r")), handler);
    EXPECT_EQ(sent.request->response.status, NetRequest::Success);
    // The completion comes once, after the last attempt, though the server has seen three
    // requests.
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(handler->buffer, "third");
}

TEST_F(CurlQueue, NeverRunsMoreThanSixTransfersAtOnce) {
    const TestServer::Tls tls = trustedTls();
    TestServer server(R"({"/slow": {"delay": 0.3, "body": "x"}})", &tls);
    ASSERT_TRUE(server.running());
    std::vector<std::future<void>> done;
    std::vector<std::shared_ptr<NetRequest>> requests;
    // Fourteen requests are more than two full rounds of six. The delay of 0.3 s keeps them open
    // long enough to overlap.
    for (int i = 0; i < 14; ++i) {
        auto request = make(NetRequest::GET, server.url("/slow?" + std::to_string(i)));
        request->setHandler(std::make_shared<NetHandler>());
        done.push_back(request->completion.get_future());
        requests.push_back(request);
        queue->enqueue(request);
    }
    // The requests are kept in a vector of their own, in the same order as the futures, so that
    // each status can be read after its completion.
    for (size_t i = 0; i < done.size(); ++i) {
        ASSERT_EQ(done[i].wait_for(30s), std::future_status::ready);
        EXPECT_EQ(requests[i]->response.status, NetRequest::Success);
    }
    EXPECT_LE(server.stat("max_concurrent"), 6);
    // Without this lower limit the check above would also pass if the queue ran its transfers one
    // after another.
    EXPECT_GE(server.stat("max_concurrent"), 2);
    EXPECT_EQ(server.stat("requests"), 14);
}

// ---- child processes: no network, loading, a queue started before the load ------------------

std::string probe() {
    return NET_TEST_PROBE;
}

TEST(CurlNoNetwork, RequestsFailWithoutAnyInterfaceButLoopback) {
    const std::string reason = harness::namespaceUnavailableReason();
    // Skips only when a namespace can't be made and the test isn't already running in one.
    if (!reason.empty() && !harness::insideNamespace()) GTEST_SKIP() << reason;
    // netns_run.sh nests a fresh namespace even when called from inside one.
    testsupport::RunOptions options;
    options.env = {{"TUNDREL_HARNESS_NS", std::nullopt}};
    // Lets the child's error output through, so that a failure inside it can be seen in the test
    // log.
    options.passErr = true;
    const testsupport::CommandResult run = testsupport::capture(
        {harness::harnessDir() + "/netns_run.sh", "--no-veth", "--", probe(), "nonetwork", "http://127.0.0.1:9/"},
        options);
    const std::string& out = run.out;
    ASSERT_EQ(run.status, 0) << out;
    // The probe's first request must fail quickly and with this text, though its address is on
    // loopback. The second must end the same way, so a first failure neither blocks the queue nor
    // changes its answer.
    EXPECT_NE(out.find("first ready=1 status=4 code=0 error=No network connection available fast=1"), std::string::npos)
        << out;
    EXPECT_NE(out.find("second ready=1 status=4 code=0 error=No network connection available fast=1"),
              std::string::npos)
        << out;
}

// Runs in a child process because the order matters: the queue has to start while libcurl is not
// loaded yet, and a library once loaded in this process would spoil that.
TEST(CurlLateLoad, AQueueStartedBeforeTheLoadFailsRequestsAtOnce) {
    testsupport::RunOptions options;
    options.passErr = true;
    const testsupport::CommandResult run =
        testsupport::capture({probe(), "beforeload", "http://127.0.0.1:9/"}, options);
    const std::string& out = run.out;
    ASSERT_EQ(run.status, 0) << out;
    EXPECT_NE(out.find("unloaded ready=1 status=2 code=0 error=Transfer could not be set up fast=1"), std::string::npos)
        << out;
    EXPECT_NE(out.find("loaded=1"), std::string::npos) << out;
    // Loading later does not repair the queue. The transfer can now be set up, so the text differs
    // from the first one, but it cannot be added to the session of a queue that started without
    // the library. It still fails at once and does not hang.
    EXPECT_NE(out.find("loaded_late ready=1 status=2 code=0 error=Transfer could not be added to the session fast=1"),
              std::string::npos)
        << out;
}

std::string realLibcurl() {
    // The first "libcurl.so.4 (...x86-64) => /path" line of ldconfig -p.
    std::istringstream listing(testsupport::capture({"ldconfig", "-p"}).out);
    for (std::string line; std::getline(listing, line);) {
        // The blank after the name keeps out longer names that begin the same way, such as one
        // with more version numbers.
        const std::size_t name = line.find("libcurl.so.4 ");
        const std::size_t arrow = line.rfind(" => ");
        // The architecture must stand between the name and the arrow. If it is not found, find()
        // gives npos, which is larger than any arrow position, so the line is passed over. The
        // path begins four characters after the arrow's start.
        if (name != std::string::npos && arrow != std::string::npos && line.find("x86-64", name) < arrow)
            return line.substr(arrow + 4);
    }
    // An empty result makes the loader test skip itself, because one of its cases needs the real
    // library.
    return {};
}

TEST(CurlLoader, LoadsByNameInOrderAndFailsSoftly) {
    const std::string real = realLibcurl();
    if (real.empty()) GTEST_SKIP() << "no libcurl.so.4 on this system";
    // so4 and so3 say what lies under the two names. The expected text is only the beginning of
    // the probe's output.
    struct Case {
        const char* name;
        const char* so4;
        const char* so3;
        const char* expected;
    };
    // "junk" is a file that is not a library; "real" the system's libcurl.
    const Case cases[] = {
        {"only the fallback name", "junk", "real", "first=1 second=1\n"},
        {"a missing function", STUB_MISSING_WAIT, "junk", "first=0 second=0\n"},
        {"no library", "junk", "junk", "first=0 second=0\n"},
        {"loaded twice, initialised once", STUB_FULL, "junk", "stub curl_global_init\nfirst=1 second=1\n"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        // Puts a text file under the name for "junk", and otherwise a link to the system's libcurl
        // or to one of the stub libraries.
        auto place = [&](const char* what, const std::string& name) {
            const std::string target = dir / name;
            const std::string source = std::string(what) == "real" ? real : what;
            if (std::string(what) == "junk")
                dir.write(name, "not a library\n");
            else
                ASSERT_EQ(symlink(source.c_str(), target.c_str()), 0);
        };
        // All three names are filled in each case. A name left out would be searched for in the
        // system's directories, and the real libcurl found there would turn an expected failure
        // into a success.
        place(c.so4, "libcurl.so.4");
        place(c.so3, "libcurl.so.3");
        place("junk", "libcurl.so");
        testsupport::RunOptions options;
        // The dynamic loader reads this variable when a process starts, so it has to be set for a
        // child and could not be changed for the test program itself.
        options.env = {{"LD_LIBRARY_PATH", dir.path()}};
        options.passErr = true;
        const testsupport::CommandResult run = testsupport::capture({probe(), "load"}, options);
        const std::string& out = run.out;
        ASSERT_EQ(run.status, 0) << c.name << out;
        // The probe loads twice. For the full stub its initialisation line may appear once only,
        // before both results, so a second load must not initialise again.
        EXPECT_EQ(out.rfind(c.expected, 0), 0u) << c.name << "\n" << out;
        // After a failed load the functions must still be callable. They give null handles and
        // error codes, 1 for the multi functions and 2 for the easy ones, and do not crash on an
        // absent library. The library lacking one function is treated the same way: it is refused
        // as a whole and not used in part.
        if (std::string(c.expected).find("first=0") != std::string::npos) {
            EXPECT_NE(out.find("perform=1 running=0\nperform_null=1\nwait=1 fds=-1\ninfo=null left=0\n"
                               "fdset=1 maxfd=-1\nmulti_init=null easy_init=null\n"
                               "cleanup=1 add=1 remove=1 timeout=1\nsetopt=2 getinfo=2 easy_perform=2\n"
                               "slist=null version=null\n"),
                      std::string::npos)
                << c.name << "\n"
                << out;
        }
    }
}

}  // namespace
