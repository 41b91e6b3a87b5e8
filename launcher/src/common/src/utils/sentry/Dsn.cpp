/*
 * Derives a project's addresses once, at construction; later changes to the parts do not update
 * them.
 */
#include "utils/sentry/Dsn.h"

#include <utility>

namespace sentry {

Dsn::Dsn(std::string key, std::string hostName, std::string project)
    : scheme("https"), publicKey(std::move(key)), host(std::move(hostName)), projectId(std::move(project)) {
    // Uses the members because the parameters were moved from.
    baseUrl = scheme + "://" + host;
    storeUrl = baseUrl + "/api/" + projectId + "/store/";
    valid = !scheme.empty() && !publicKey.empty() && !host.empty() && !projectId.empty();
}

}  // namespace sentry
