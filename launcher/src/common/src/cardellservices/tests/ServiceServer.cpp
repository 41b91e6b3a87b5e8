/*
 * Builds the JSON that scripts the local HTTPS server and picks apart the raw requests that server
 * recorded, so tests can check what was sent. A test joins discoveryAnswer and answer values into
 * one script, starts serveServices with it, runs the client code, then asks for counts, bodies or
 * headers. Those three questions share one filter over the recorded requests, so an index means
 * the same request in each of them.
 */
#include "ServiceServer.h"

#include "cardellservices/Discovery.h"
#include "cardellservices/Service.h"

#include "net/CurlNetQueue.h"
#include "utils/reflection/Json.h"

namespace servicetest {

using io::cardellservices::Environment;
using io::cardellservices::Service;

namespace {

// The prod/stage hosts, mapped to 127.0.0.1 for every program that links this file.
const harness::NamespaceHosts hosts{"discovery.cardell.invalid", "discovery-stage.cardell.invalid",
                                    "auth.cardell.invalid", "auth-stage.cardell.invalid"};

// The start line must be followed by a space or a question mark, so "POST /a" finds "POST /a
// HTTP/1.1" and "POST /a?x=1" but not "POST /ab HTTP/1.1".
std::vector<std::string> matching(const harness::TestServer& server, const std::string& startLine) {
    std::vector<std::string> found;
    for (const std::string& request : server.requests())
        if (request.rfind(startLine + " ", 0) == 0 || request.rfind(startLine + "?", 0) == 0) found.push_back(request);
    return found;
}

}  // namespace

std::string discoveryPath(Environment environment) {
    const std::string address = io::cardellservices::impl::discoveryAddress(environment).value_or("");
    const auto hostEnd = address.find('/', std::string("https://").size());
    return hostEnd == std::string::npos ? "" : address.substr(hostEnd);
}

std::string discoveryAnswer() {
    Json::Value environments(Json::objectValue);
    // The bound is the highest Service value listed, so a service numbered 6 would be absent from
    // the answer until it is raised.
    for (int i = 0; i <= 5; ++i) {
        const std::string name(io::cardellservices::serviceName(static_cast<Service>(i)));
        environments[name]["prod"]["serviceUri"] = kAuthOrigin;
        environments[name]["stage"]["serviceUri"] = kStageAuthOrigin;
    }
    Json::Value document;
    document["result"]["serviceEnvironments"] = environments;
    return reflection::json::writeJson(document);
}

std::string script(const std::map<std::string, Json::Value>& answers) {
    Json::Value document(Json::objectValue);
    for (const auto& [path, value] : answers)
        document[path] = value;
    return reflection::json::writeJson(document);
}

Json::Value answer(const std::string& body, int status) {
    Json::Value value;
    value["status"] = status;
    value["body"] = body;
    return value;
}

int countRequests(const harness::TestServer& server, const std::string& startLine) {
    return static_cast<int>(matching(server, startLine).size());
}

std::string requestBody(const harness::TestServer& server, const std::string& startLine, int n) {
    const auto found = matching(server, startLine);
    // Counts from zero, and n must not be negative because only the upper end is checked here.
    if (n >= static_cast<int>(found.size())) return "";
    const std::string& request = found[static_cast<size_t>(n)];
    // The first blank line ends the headers, so a body that has blank lines of its own is returned
    // whole.
    const auto end = request.find("\r\n\r\n");
    return end == std::string::npos ? "" : request.substr(end + 4);
}

std::optional<std::string> requestHeader(const harness::TestServer& server, const std::string& startLine,
                                         const std::string& name, int n) {
    const auto found = matching(server, startLine);
    if (n >= static_cast<int>(found.size())) return std::nullopt;
    const std::string& request = found[static_cast<size_t>(n)];
    // Cutting off the body first keeps text inside it from passing for a header.
    const std::string head = request.substr(0, request.find("\r\n\r\n"));
    // The leading line break ties the name to the start of a line, so "Type" does not match inside
    // "Content-Type". The comparison is case-sensitive.
    const std::string key = "\r\n" + name + ":";
    const auto at = head.find(key);
    if (at == std::string::npos) return std::nullopt;
    const auto begin = at + key.size();
    // The last header has no line break after it in head; find then gives npos and substr stops at
    // the end of the string.
    std::string value = head.substr(begin, head.find("\r\n", begin) - begin);
    if (!value.empty() && value.front() == ' ') value.erase(0, 1);
    return value;
}

std::unique_ptr<harness::TestServer> ServiceTest::serveServices(const std::string& scriptJson) {
    const harness::TestServer::Tls tls = trustedTls();
    // The port is fixed at 443 because kAuthOrigin and kStageAuthOrigin name none, which for https
    // means 443.
    auto server = std::make_unique<harness::TestServer>(scriptJson, &tls, harness::kServerLifetimeSeconds, 443);
    EXPECT_TRUE(server->running());
    return server;
}

}  // namespace servicetest

namespace servicetest {
// The result does not keep the queue alive; the fixture has to outlast any call that uses it.
std::weak_ptr<orvane::net::NetQueue> ServiceTest::weakQueue() const {
    return queue;
}
}  // namespace servicetest
