#pragma once
// A test service on 127.0.0.1:443 inside the harness's namespace, reached through the
// compiled-in discovery origins (their hosts, and the auth host that the test answers name, are
// mapped to 127.0.0.1 and covered by the namespace's test certificate).
//
//     auto server = serveServices(script({{discoveryPath(Environment::Prod), discoveryAnswer()}}));
#include "cardellservices/Environment.h"

#include "LoopbackQueue.h"

#include <json/value.h>

#include <map>
#include <memory>
#include <string>

namespace orvane::net {
class NetQueue;
}

namespace servicetest {

inline const char* const kAuthOrigin = "https://auth.cardell.invalid";
inline const char* const kStageAuthOrigin = "https://auth-stage.cardell.invalid";

// The path of the compiled-in discovery address of Prod or Stage.
std::string discoveryPath(io::cardellservices::Environment environment);
// A discovery answer listing every service in prod and stage at kAuthOrigin / kStageAuthOrigin.
std::string discoveryAnswer();
// A test_server.py script: path -> answer (an object of its answer form, or a list of them).
std::string script(const std::map<std::string, Json::Value>& answers);
// {"status": status, "body": body}
Json::Value answer(const std::string& body, int status = 200);

// Requests received whose first line starts with `startLine` ("POST /api/v1/build/launcher").
int countRequests(const harness::TestServer& server, const std::string& startLine);
// The body of the n-th such request; empty when there is none.
std::string requestBody(const harness::TestServer& server, const std::string& startLine, int n = 0);
// The value of header `name` in the n-th such request, if it was sent.
std::optional<std::string> requestHeader(const harness::TestServer& server, const std::string& startLine,
                                         const std::string& name, int n = 0);

class ServiceTest : public harness::LoopbackQueueTest {
protected:
    // The HTTPS test service on port 443.
    std::unique_ptr<harness::TestServer> serveServices(const std::string& scriptJson);
    // The started queue as the services hold it.
    std::weak_ptr<orvane::net::NetQueue> weakQueue() const;
};

}  // namespace servicetest
