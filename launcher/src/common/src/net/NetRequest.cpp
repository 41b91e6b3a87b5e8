/*
 * Holds what one request sends and turns it into the texts a transport needs: host, header lines,
 * cookies and pinned keys. The host is taken from the address at construction. Before a start the
 * queue asks getProtocolLineFault whether a control character forbids sending; during and after
 * the transfer the response, the elapsed time and the completion are kept here. Texts meant for
 * the log leave out the body and the values of credential headers.
 */
#include "net/NetRequest.h"

#include <algorithm>
#include <chrono>
#include <cctype>

#include "net/NetHandler.h"

namespace orvane::net {

namespace {

bool hasLineBreakOrNul(const std::string& text) {
    // The explicit length of 3 makes the NUL part of the set; without it the view would end before
    // the NUL.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

bool containsNoCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t j = 0;
        // Only `text` is folded, so `word` must be given in lower case. The cast is needed because
        // tolower is undefined for negative char values.
        while (j < word.size() && std::tolower(static_cast<unsigned char>(text[i + j])) == word[j])
            ++j;
        if (j == word.size()) return true;
    }
    return false;
}

// Header names whose values are credentials and never go to a log.
bool isCredentialHeader(std::string_view name) {
    // Matches anywhere in the name, in any case: "Proxy-Authorization" is caught by "auth" and
    // "X-Api-Key" by "key". A harmless name that contains one of the words is redacted too.
    for (std::string_view word : {"auth", "cookie", "token", "secret", "key", "session", "password"}) {
        if (containsNoCase(name, word)) return true;
    }
    return false;
}

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

bool hasControl(std::string_view text, bool tabAllowed = false) {
    return std::any_of(text.begin(), text.end(),
                       [tabAllowed](char c) { return isControl(c) && !(tabAllowed && c == '\t'); });
}

int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string extractHost(std::string_view url) {
    std::string_view authority;
    for (std::string_view scheme : {"http://", "https://"}) {
        if (url.starts_with(scheme)) authority = url.substr(scheme.size());
    }
    // Cut before the search for '@', so that an '@' in the path, query or fragment cannot shift
    // the host.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view host = authority;
    std::string_view port;
    // An IPv6 host contains colons, so its end is the bracket and not the first ':'. The brackets
    // are not part of the result.
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return {};
        host = authority.substr(1, close - 1);
        port = authority.substr(close + 1);
    } else if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon);
    }
    if (!port.empty()) {
        // Refuses text between the bracket and the port, as in "[::1]x". A lone ':' passes, and
        // the size of the number is not checked here.
        if (port.front() != ':') return {};
        port.remove_prefix(1);
        if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
    }
    if (host.empty() || hasControl(host) || host.find(' ') != std::string_view::npos) return {};
    return std::string(host);
}

const char* methodText(NetRequest::Method method) {
    switch (method) {
    case NetRequest::GET:
        return "GET";
    case NetRequest::POST:
        return "POST";
    case NetRequest::PUT:
        return "PUT";
    case NetRequest::DELETE:
        return "DELETE";
    }
    return "UNKNOWN";
}

NetRequest::NetRequest(const Method& method, const std::string& url, const std::string& userAgent)
    : url(url), host(extractHost(url)), userAgent(userAgent), method(method) {}

void NetRequest::setHandler(const std::shared_ptr<NetHandler>& newHandler) {
    handler = newHandler;
}

std::shared_ptr<NetHandler> NetRequest::getHandler() const {
    return handler;
}

std::string_view NetRequest::getHost() const {
    return host;
}

// The view points into the request, so it must not outlive it.
std::string_view NetRequest::getLogName() const {
    return logHostOnly ? std::string_view(host) : std::string_view(url);
}

std::string NetRequest::getPinnedKeysString() const {
    std::string text;
    for (const auto& hash : pinnedKeyHashes) {
        if (!text.empty()) text += ';';
        // The form libcurl expects for pinned public keys: two hashes A and B give
        // "sha256//A;sha256//B", and no hashes give an empty string.
        text += "sha256//" + hash;
    }
    return text;
}

int64_t NetRequest::getResumeOffset() const {
    return resumeOffset;
}

std::vector<std::string> NetRequest::getHeaderLines() const {
    std::vector<std::string> lines;
    for (const auto& [name, value] : headers) {
        // An entry with an empty value would become "Name:", which libcurl takes as an order to
        // remove that header.
        if (name.empty() || value.empty() || hasLineBreakOrNul(name) || hasLineBreakOrNul(value)) continue;
        lines.push_back(name + ":" + value);
    }
    return lines;
}

std::map<std::string, std::string> NetRequest::getHeaders() const {
    return headers;
}

std::string NetRequest::getProtocolLineFault() const {
    if (hasControl(url)) return "control character in the address";
    if (hasControl(host)) return "control character in the host";
    for (const auto& [name, value] : headers) {
        // The name is tested before the value because the next message quotes it, and that message
        // goes to the log and the error text.
        if (hasControl(name)) return "control character in a header name";
        // A tab is allowed within a header value, unlike in names, cookies and the address.
        if (hasControl(value, true)) return "control character in the value of header " + name;
    }
    for (const auto& [name, value] : cookies) {
        if (hasControl(name)) return "control character in a cookie name";
        if (hasControl(value)) return "control character in the value of cookie " + name;
    }
    return {};
}

std::string NetRequest::getCookieString() const {
    std::string text;
    for (const auto& [name, value] : cookies) {
        if (!text.empty()) text += ' ';
        // Two cookies a=1 and b=2 give "a=1; b=2;".
        text += name + "=" + value + ";";
    }
    return text;
}

void NetRequest::setPrimaryIp(const std::string& ip) {
    primaryIp = ip;
}

int64_t NetRequest::getElapsedMs() const {
    if (!trackElapsedTime) return 0;
    // Nanoseconds to whole milliseconds, rounded towards zero: 1,999,999 ns give 1. Both times
    // come from the system clock, so setting that clock during a transfer changes the result.
    return (nowNanoseconds() - startTime) / 1000000;
}

std::string NetRequest::getDebugDetails() const {
    std::string text = "NetQueue: Action debug details (" + std::string(getLogName()) + "):\n";
    text += "\tMethod: " + std::string(methodText(method)) + "\n";
    text += "\tHeaders: \n";
    for (const auto& [name, value] : headers) {
        if (name.empty() || value.empty()) continue;
        text += "\t\t" + name + ":" + (isCredentialHeader(name) ? std::string("<redacted>") : value) + "\n";
    }
    text += "\tBody: (" + std::to_string(body.size()) + " bytes)";
    return text;
}

void NetRequest::complete() {
    // A promise can be fulfilled once and throws on a second attempt, so a request must reach this
    // through one finishAction call.
    completion.set_value();
}

}  // namespace orvane::net
