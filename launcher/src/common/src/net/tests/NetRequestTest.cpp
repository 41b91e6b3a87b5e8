// Requests and the ready-made handlers.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "net/DownloadToPromiseHandler.h"
#include "net/NetRequest.h"

namespace {

using orvane::net::DownloadToPromiseHandler;
using orvane::net::DownloadToStringBufferHandler;
using orvane::net::extractHost;
using orvane::net::NetHandler;
using orvane::net::NetRequest;

// A request that has only been constructed, never queued, already knows its host, because the
// constructor takes it from the address. The outcome fields hold their defaults until something
// reports a result.
TEST(NetRequest, StartsWithDefaultOutcome) {
    NetRequest request(NetRequest::POST, "https://a.test/x", "agent");
    EXPECT_EQ(request.response.status, NetRequest::None);
    EXPECT_EQ(request.response.responseCode, -100);
    EXPECT_TRUE(request.response.errorText.empty());
    EXPECT_EQ(request.response.elapsedMs, 0);
    EXPECT_EQ(request.getHost(), "a.test");
    EXPECT_EQ(request.userAgent, "agent");
    EXPECT_EQ(request.abortRequested.load(), 0);
}

// The host is what remains of the text between the scheme and the first '/', '?' or '#', once user
// info and port are cut away. Anything malformed gives an empty host rather than a partial one.
// The scheme must be lower-case http or https.
TEST(NetRequest, ExtractsTheHost) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://user@host.test:8443/path?q", "host.test"},
        {"http://host.test", "host.test"},
        {"http://host.test:", "host.test"},
        {"http://host.test?q=/x", "host.test"},
        {"http://host.test#f", "host.test"},
        {"HTTPS://host.test/", ""},
        {"ftp://host.test/", ""},
        {"https://name:pw@host.test/", "host.test"},
        {"https://a@b@host.test/x@y", "host.test"},
        {"https://@h", "h"},
        {"https://@", ""},
        {"https:///path", ""},
        {"https://[::1]:8443/x", "::1"},
        {"https://u@[fe80::1]/", "fe80::1"},
        {"https://[::1/", ""},
        {"https://[::1]x/", ""},
        {"https://host.test:80a/", ""},
        {"https://ho st/", ""},
        {"https://host\r\n.test/", ""},
        {std::string("https://ho\0st/", 15), ""},
        {"not a url", ""},
        {"https://" + std::string(1 << 20, 'a') + "/", std::string(1 << 20, 'a')},
        {"https://" + std::string(1 << 20, 'u') + "@h.test/", "h.test"},
        {"https://h.test/" + std::string(1 << 20, '/'), "h.test"},
    };
    // A failure prints just the first 40 characters, so that the megabyte cases do not flood the
    // log.
    for (const auto& [url, host] : cases)
        EXPECT_EQ(extractHost(url), host) << url.substr(0, 40);
}

TEST(NetRequest, ConstructsFromAMegabyteAddress) {
    // One character per recursion level used to overflow the stack here.
    const std::string url = "https://" + std::string(1 << 20, 'x') + ".test/";
    NetRequest request(NetRequest::GET, url, "");
    // The 5 is the length of ".test"; the scheme and the closing slash are not part of the host.
    EXPECT_EQ(request.getHost().size(), (1u << 20) + 5);
}

// The three joined forms differ in their separators: pins have ';' between them and none at the
// end, cookies end each pair with ';', and headers stay separate lines.
TEST(NetRequest, JoinsPinsHeadersAndCookies) {
    NetRequest request(NetRequest::GET, "https://a.test/", "");
    EXPECT_EQ(request.getPinnedKeysString(), "");
    request.pinnedKeyHashes = {"AAA="};
    EXPECT_EQ(request.getPinnedKeysString(), "sha256//AAA=");
    request.pinnedKeyHashes.push_back("BBB=");
    EXPECT_EQ(request.getPinnedKeysString(), "sha256//AAA=;sha256//BBB=");

    // Lines come out ordered by name, whatever the order given here. "C" has no value and the last
    // entry has no name, so neither yields a line.
    request.headers = {{"B", "2"}, {"A", "1"}, {"C", ""}, {"", "x"}};
    EXPECT_EQ(request.getHeaderLines(), (std::vector<std::string>{"A:1", "B:2"}));

    request.cookies = {{"b", "2"}, {"a", "1"}};
    EXPECT_EQ(request.getCookieString(), "a=1; b=2;");
}

// A header with CR, LF or NUL in its name or value is dropped whole, not trimmed: a line break
// inside it would start a new header on the wire. The others are still sent.
TEST(NetRequest, RefusesHeaderLinesThatWouldInjectOthers) {
    NetRequest request(NetRequest::GET, "https://a.test/", "");
    request.headers = {{"Good", "v"},
                       {"Cr", "v\rX-Evil: 1"},
                       {"Lf", "v\nX-Evil: 1"},
                       {"Nul", std::string("v\0x", 3)},
                       {"Bad\nName", "v"}};
    EXPECT_EQ(request.getHeaderLines(), std::vector<std::string>{"Good:v"});
}

// The details show header names but replace sensitive values, and give just the size of the body.
// Header values that are not sensitive, such as the content type, stay readable.
TEST(NetRequest, DebugDetailsHideCredentialsAndBody) {
    NetRequest request(NetRequest::DELETE, "https://a.test/x", "");
    // The same secret text sits in four headers and in the body, so one search of the details
    // covers all five places.
    request.headers = {{"Authorization", "Bearer s3cret"},
                       {"Cookie", "sid=s3cret"},
                       {"x-OrvaneAuth", "s3cret"},
                       {"halvornPurchasingToken", "s3cret"},
                       {"Content-Type", "application/json"}};
    request.body = "{\"password\":\"s3cret\"}";
    const std::string details = request.getDebugDetails();
    EXPECT_EQ(details.find("s3cret"), std::string::npos) << details;
    EXPECT_NE(details.find("NetQueue: Action debug details (https://a.test/x):\n\tMethod: DELETE\n"),
              std::string::npos);
    EXPECT_NE(details.find("\t\tContent-Type:application/json\n"), std::string::npos);
    EXPECT_NE(details.find("\t\tAuthorization:<redacted>\n"), std::string::npos);
    // The body is 21 bytes long: 12 up to and including the colon, 8 for the quoted value and 1
    // for the closing brace.
    EXPECT_TRUE(details.ends_with("\tBody: (21 bytes)")) << details;
}

TEST(NetRequest, ElapsedTimeOnlyWhenTracked) {
    NetRequest request(NetRequest::GET, "http://a.test/", "");
    // A start time alone is not enough: with tracking off the result stays 0, and the same start
    // time counts once the flag is set.
    request.startTime = 1;
    EXPECT_EQ(request.getElapsedMs(), 0);
    request.trackElapsedTime = true;
    EXPECT_GT(request.getElapsedMs(), 0);
}

// The promise lives inside the request, so dropping the last owner before a result is set wakes a
// waiter with broken_promise instead of leaving it blocked for good.
TEST(NetRequest, DestroyedRequestBreaksThePromise) {
    auto request = std::make_shared<NetRequest>(NetRequest::GET, "http://a.test/", "");
    auto future = request->completion.get_future();
    request.reset();
    try {
        future.get();
        FAIL() << "no error";
    } catch (const std::future_error& error) {
        EXPECT_EQ(error.code(), std::future_errc::broken_promise);
    }
}

// Without an override, a handler accepts Success alone, turns the other statuses listed here into
// Failed, and lets data pass with Continue.
TEST(NetHandler, DefaultsAnswerByStatus) {
    NetHandler handler;
    NetRequest request(NetRequest::GET, "http://a.test/", "");
    for (auto status : {NetRequest::None, NetRequest::Failed, NetRequest::TimedOut, NetRequest::NoNetwork,
                        NetRequest::DnsFailure, NetRequest::Aborted}) {
        request.response.status = status;
        EXPECT_EQ(handler.onComplete(&request), NetHandler::Failed) << status;
    }
    request.response.status = NetRequest::Success;
    EXPECT_EQ(handler.onComplete(&request), NetHandler::Done);
    EXPECT_EQ(handler.onData(&request, "x", 1), NetHandler::Continue);
}

TEST(NetHandler, BuffersKeepEveryByteAndFeedThePromise) {
    DownloadToPromiseHandler<size_t> handler;
    // The completion function gets the promise and the collected body, and its return value
    // becomes the answer of onComplete().
    handler.completionFunction = [](std::promise<size_t>& promise, NetRequest*, std::string& body) {
        promise.set_value(body.size());
        return NetHandler::Done;
    };
    NetRequest request(NetRequest::GET, "http://a.test/", "");
    // The length decides how much is kept, not a terminator: 3 + 0 + 2 bytes arrive, the NUL among
    // them, and 5 are expected. An empty chunk changes nothing.
    handler.onData(&request, "a\0b", 3);
    handler.onData(&request, "", 0);
    handler.onData(&request, "cd", 2);
    EXPECT_EQ(handler.getBuffer(), std::string("a\0bcd", 5));
    auto future = handler.promise.get_future();
    EXPECT_EQ(handler.onComplete(&request), NetHandler::Done);
    // This get() would block forever if onComplete() had not fulfilled the promise.
    EXPECT_EQ(future.get(), 5u);
}

// A chunk that would pass the cap is refused whole and answered with Abort; nothing of it is
// stored, and what came before stays. With a cap of 10 and chunks of 6 and 6, the second would
// make 12, so the buffer keeps 6.
TEST(NetHandler, BufferStopsAtTheCap) {
    struct Case {
        const char* name;
        std::vector<size_t> chunks;
        std::vector<NetHandler::WriteAction> answers;
        size_t kept;
    };
    const size_t cap = 10;
    const Case cases[] = {
        {"up to the cap", {4, 6}, {NetHandler::Continue, NetHandler::Continue}, 10},
        {"one byte past", {10, 1, 1}, {NetHandler::Continue, NetHandler::Abort, NetHandler::Abort}, 10},
        {"one chunk past", {11}, {NetHandler::Abort}, 0},
        {"straddling", {6, 6}, {NetHandler::Continue, NetHandler::Abort}, 6},
    };
    NetRequest request(NetRequest::GET, "https://a.test/", "");
    for (const Case& c : cases) {
        // The buffer grows across calls, so each case needs a fresh handler.
        DownloadToStringBufferHandler handler;
        handler.maxBytes = cap;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            const std::string chunk(c.chunks[i], 'x');
            EXPECT_EQ(handler.onData(&request, chunk.data(), chunk.size()), c.answers[i]) << c.name << " " << i;
        }
        EXPECT_EQ(handler.getBuffer().size(), c.kept) << c.name;
    }
    // The default cap is 16 * 1048576 = 16777216 bytes.
    EXPECT_EQ(DownloadToStringBufferHandler().maxBytes, size_t{16} << 20);
}

}  // namespace
