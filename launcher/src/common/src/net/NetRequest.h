#pragma once
// One HTTP exchange: what is sent, who receives the answer, and the outcome.
//
// Built on the caller's thread, handed to a NetQueue as a shared pointer, then owned by the
// queue's worker until `completion` is made ready; the caller reads `response` only after that.
// `abortRequested` is the one member other threads may write while a transfer runs.
#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::net {

class NetHandler;

// Host part of an "http://" or "https://" address: scheme, optional userinfo ending in '@' (may
// be empty; the last '@' before the path counts), host or "[IPv6]" (given without brackets),
// optional ":digits" port, then '/', '?', '#' or the end. Empty when the address is not of that
// form or the host is empty or holds a control character or space. Linear, without recursion.
std::string extractHost(std::string_view url);

class NetRequest {
public:
    enum Method : int32_t { GET = 0, POST = 1, PUT = 2, DELETE = 3 };

    enum Status : int32_t {
        None = 0,
        Success = 1,
        Failed = 2,
        TimedOut = 3,
        NoNetwork = 4,
        DnsFailure = 5,
        Aborted = 6,
    };

    // The outcome; a retry resets it as a whole to these defaults.
    struct Response {
        Status status = None;
        int32_t responseCode = -100;
        std::string errorText;
        std::map<std::string, std::string> responseHeaders;
        int64_t elapsedMs = 0;
        bool tlsConnectFailed = false;
        // The attempt moved no byte for the transport's stall time (the handler sees TimedOut).
        bool stalled = false;
    };

    NetRequest(const Method& method, const std::string& url, const std::string& userAgent);
    NetRequest(const NetRequest&) = delete;
    NetRequest& operator=(const NetRequest&) = delete;

    void setHandler(const std::shared_ptr<NetHandler>& newHandler);
    std::shared_ptr<NetHandler> getHandler() const;

    std::string_view getHost() const;
    // `host` when `logHostOnly`, else `url`. Log lines name the request by this.
    std::string_view getLogName() const;
    // "sha256//h1;sha256//h2"; empty without pins.
    std::string getPinnedKeysString() const;
    int64_t getResumeOffset() const;
    // "name:value" per header in name order. Entries with an empty name or value, and entries
    // holding CR, LF or NUL (which would inject header lines), are left out.
    std::vector<std::string> getHeaderLines() const;
    std::map<std::string, std::string> getHeaders() const;
    // Why the request must not be sent: a control character in the address, the host (also the
    // cookies' domain), a header name, a header value (a tab excepted), a cookie name or value,
    // where it would end or split a protocol line. Empty when it may be sent.
    std::string getProtocolLineFault() const;
    // "a=1; b=2;" in name order.
    std::string getCookieString() const;
    void setPrimaryIp(const std::string& ip);
    // 0 unless `trackElapsedTime`; else milliseconds since `startTime`.
    int64_t getElapsedMs() const;
    // Method, headers and body size for the log. Credential header values (Authorization,
    // cookies, anything naming a token, key, secret or auth) are masked; the body is given by
    // its length only.
    std::string getDebugDetails() const;
    // Makes `completion` ready. Called by the queue only, once.
    void complete();

    std::string url;
    std::string host;
    std::string primaryIp;
    std::string userAgent;
    std::string body;
    std::map<std::string, std::string> headers;
    Method method;
    std::atomic<int32_t> abortRequested{0};
    std::map<std::string, std::string> cookies;
    std::vector<std::string> pinnedKeyHashes;
    std::shared_ptr<NetHandler> handler;
    int64_t timeoutMs = 0;
    int64_t resumeOffset = 0;
    bool logHostOnly = false;
    bool trackElapsedTime = false;
    int64_t startTime = 0;
    bool verbose = false;
    Response response;
    std::promise<void> completion;
};

// Text of a method for the debug details: "GET", "POST", "PUT", "DELETE", else "UNKNOWN".
const char* methodText(NetRequest::Method method);

}  // namespace orvane::net
