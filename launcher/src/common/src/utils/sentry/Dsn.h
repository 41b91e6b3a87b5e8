#pragma once
// sentry::Dsn: where the crash-report events of one project go and how they are signed.
// The scheme is always "https"; the host may carry a port ("host:8443").

#include <string>

namespace sentry {

struct Dsn {
    Dsn() = default;
    Dsn(std::string publicKey, std::string host, std::string projectId);

    std::string scheme;
    std::string publicKey;
    std::string host;
    std::string projectId;
    std::string baseUrl;   // scheme "://" host
    std::string storeUrl;  // baseUrl "/api/" projectId "/store/"
    bool valid = false;    // scheme, key, host and project all non-empty
};

}  // namespace sentry
