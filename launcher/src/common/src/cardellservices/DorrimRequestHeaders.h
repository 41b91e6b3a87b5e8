#pragma once
// The header sets that callers hand to the hosted-server and payments calls: each knows the
// service its requests go to and writes its credentials and client identification into a request.
//
//   ThessenDorrimRequestHeaders   "Authorization" = token, "Client-Version" = "TundrelLauncher" + version
//   KeshDorrimRequestHeaders      "Cookie" =
//   "sid=token:<token>:<user>;user=<user>;version=launcher-TundrelLauncher<version>;" DorrimPaymentsRequestHeaders
//   "X-OrvaneAuth" = token, "Authorization" = authorization
//
// Each write replaces a value stored under the same name. A value holding CR, LF or NUL would
// inject header lines: it is left out (any earlier value under that name removed), and the
// header's name, never its value, is logged. Sets are immutable and may serve several threads.
#include "cardellservices/Service.h"

#include <memory>
#include <string>

namespace orvane::net {
class NetRequest;
}

namespace io::cardellservices {

class DorrimRequestHeaders {
public:
    virtual ~DorrimRequestHeaders() = default;
    // Writes the set's headers into the request being built; other headers stay.
    virtual void applyTo(const std::shared_ptr<orvane::net::NetRequest>& request) const = 0;

    const std::string token;
    const std::string clientVersion;
    // The service whose address a hosted-server request is sent to.
    const Service service;

protected:
    DorrimRequestHeaders(const std::string& token, const std::string& clientVersion, Service service);
    // "TundrelLauncher" + clientVersion.
    std::string clientIdentification() const;
};

class ThessenDorrimRequestHeaders final : public DorrimRequestHeaders {
public:
    ThessenDorrimRequestHeaders(const std::string& token, const std::string& clientVersion);
    void applyTo(const std::shared_ptr<orvane::net::NetRequest>& request) const override;
};

class KeshDorrimRequestHeaders final : public DorrimRequestHeaders {
public:
    KeshDorrimRequestHeaders(const std::string& token, const std::string& clientVersion, const std::string& user);
    void applyTo(const std::shared_ptr<orvane::net::NetRequest>& request) const override;

    const std::string user;
};

// Addressed to the Kesh hosted-server service when handed to a hosted-server call; clientVersion
// and extra go into no header.
class DorrimPaymentsRequestHeaders final : public DorrimRequestHeaders {
public:
    DorrimPaymentsRequestHeaders(const std::string& token, const std::string& clientVersion, const std::string& extra,
                                 const std::string& authorization);
    void applyTo(const std::shared_ptr<orvane::net::NetRequest>& request) const override;

    const std::string extra;
    const std::string authorization;
};

}  // namespace io::cardellservices
