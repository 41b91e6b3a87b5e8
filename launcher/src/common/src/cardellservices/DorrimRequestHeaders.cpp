/*
 * Writes a caller's credentials into a request that is being built. Each header set holds constant
 * copies of its values, and its applyTo passes them through setHeader, the one place that checks
 * them. Applying a set to a null request does nothing.
 */
#include "cardellservices/DorrimRequestHeaders.h"

#include "net/NetRequest.h"
#include "utils/sentry/BreadcrumbLog.h"

#include <string_view>

namespace io::cardellservices {

namespace {

// Stores value under name, replacing an earlier one; a value that would break the header line
// is refused and only its header's name is logged (the values are credentials).
void setHeader(orvane::net::NetRequest& request, const std::string& name, const std::string& value) {
    // The explicit length 3 is needed: built from the literal alone, the view would end at the NUL
    // and search only for CR and LF.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        // Without the erase, an older value under this name would be sent in place of the refused
        // one.
        request.headers.erase(name);
        SENTRY_LOG(Error, CardellServices)
            << "DorrimRequestHeaders: left out header \"" << name << "\": its value holds a line break or NUL";
        return;
    }
    request.headers[name] = value;
}

}  // namespace

DorrimRequestHeaders::DorrimRequestHeaders(const std::string& token, const std::string& clientVersion, Service service)
    : token(token), clientVersion(clientVersion), service(service) {}

std::string DorrimRequestHeaders::clientIdentification() const {
    return "TundrelLauncher" + clientVersion;
}

ThessenDorrimRequestHeaders::ThessenDorrimRequestHeaders(const std::string& token, const std::string& clientVersion)
    : DorrimRequestHeaders(token, clientVersion, Service::DorrimThessen) {}

void ThessenDorrimRequestHeaders::applyTo(const std::shared_ptr<orvane::net::NetRequest>& request) const {
    if (!request) return;
    setHeader(*request, "Authorization", token);
    setHeader(*request, "Client-Version", clientIdentification());
}

KeshDorrimRequestHeaders::KeshDorrimRequestHeaders(const std::string& token, const std::string& clientVersion,
                                                   const std::string& user)
    : DorrimRequestHeaders(token, clientVersion, Service::DorrimKesh), user(user) {}

// The three values share one header, so a line break in any of them drops the whole cookie. Token
// "T", user "u1" and version "1.2" give
// "sid=token:T:u1;user=u1;version=launcher-TundrelLauncher1.2;".
void KeshDorrimRequestHeaders::applyTo(const std::shared_ptr<orvane::net::NetRequest>& request) const {
    if (!request) return;
    setHeader(*request, "Cookie",
              "sid=token:" + token + ":" + user + ";" + "user=" + user + ";" + "version=launcher-" +
                  clientIdentification() + ";");
}

DorrimPaymentsRequestHeaders::DorrimPaymentsRequestHeaders(const std::string& token, const std::string& clientVersion,
                                                           const std::string& extra, const std::string& authorization)
    : DorrimRequestHeaders(token, clientVersion, Service::DorrimKesh), extra(extra), authorization(authorization) {}

// The two headers are checked separately, so refusing one still lets the other be sent.
void DorrimPaymentsRequestHeaders::applyTo(const std::shared_ptr<orvane::net::NetRequest>& request) const {
    if (!request) return;
    setHeader(*request, "X-OrvaneAuth", token);
    setHeader(*request, "Authorization", authorization);
}

}  // namespace io::cardellservices
