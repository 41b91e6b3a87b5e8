// Reads arbitrary bytes as each kind of service answer. Every parser must return, with either
// success or its own failure value, and a failure record must hold nothing. A build-information
// record that was read must write a text that reads back to the same record (the access query
// only when it does not itself begin with '?', which a second read strips again; strings only
// when they are UTF-8, since the writer replaces other bytes).
#include "cardellservices/BeastpollsResponse.h"
#include "cardellservices/BrokardResponse.h"
#include "cardellservices/DorrimResponses.h"
#include "cardellservices/Iso8601Timestamp.h"
#include "cardellservices/MarketplaceDorrimResponse.h"
#include "cardellservices/TDTokenResponse.h"

#include <utf8.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace io::cardellservices;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// The error is None or the type's failure value; a failure holds no payload.
template <class Response>
void checkList(const Response& response, ServiceError failure, std::size_t entries, const char* name) {
    require(response.error == ServiceError::None || response.error == failure, name);
    if (response.error != ServiceError::None) require(entries == 0, name);
}

bool utf8Text(const std::optional<std::string>& text) {
    return !text || utf8::is_valid(text->begin(), text->end());
}

void checkBrokard(const std::string& text) {
    const auto first = BrokardResponse::fromRawResponse(text);
    checkList(first, ServiceError::InvalidBrokardResponse,
              first.buildName.size() + (first.downloadUrl ? 1 : 0) + (first.sas ? 1 : 0), "build information");
    if (first.error != ServiceError::None) return;
    const auto back = BrokardResponse::fromRawResponse(first.toRawResponse());
    require(back.error == ServiceError::None, "written build information reads back");
    if (!utf8Text(first.buildName) || !utf8Text(first.downloadUrl) || !utf8Text(first.sas)) return;
    require(back.buildName == first.buildName, "build name round trip");
    require(back.downloadUrl == first.downloadUrl, "download address round trip");
    if (!first.sas || !first.sas->starts_with('?')) require(back.sas == first.sas, "access query round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const auto votes = BeastpollsResponse::fromRawResponse(text);
    checkList(votes, ServiceError::InvalidBeastpollResponse, votes.result.size(), "votes");
    const auto marketplace = MarketplaceDorrimResponse::fromRawResponse(text);
    checkList(marketplace, ServiceError::InvalidMarketplaceResponse, marketplace.result.size(), "marketplace");
    const auto invites = DorrimInvitesResponse::fromRawResponse(text);
    checkList(invites, ServiceError::InvalidDorrimResponse, invites.invites.size(), "invites");
    const auto players = DorrimActivePlayersResponse::fromRawResponse(text);
    checkList(players, ServiceError::InvalidDorrimResponse, players.servers.size(), "live players");
    const auto worlds = DorrimWorldsResponse::fromRawResponse(text);
    checkList(worlds, ServiceError::InvalidDorrimResponse, worlds.servers.size(), "worlds");
    const auto subscriptions = DorrimSubscriptionsResponse::fromRawResponse(text);
    checkList(subscriptions, ServiceError::InvalidSubscriptionResponse, subscriptions.subscriptions.size(),
              "subscriptions");
    const auto token = TDTokenResponse::fromRawResponse(text);
    checkList(token, ServiceError::InvalidTokenResponse, (token.token ? 1 : 0) + (token.spare ? 1 : 0), "token");
    require(!token.spare, "token spare stays empty");
    if (token.error == ServiceError::None) require(token.token.has_value(), "token present on success");
    checkBrokard(text);
    // The bytes as an expiry text too: any result, no crash.
    (void)parseIso8601Timestamp(text);
    return 0;
}
