/*
 * Turns the text of a hosted-server or subscription answer into a typed response. Each parser
 * reads the document, finds the list inside it and reads that list element by element, all under
 * one error context. The first step that fails ends the parse, and the caller then gets the
 * failure record instead of a partly filled response. An empty list is a success with no entries,
 * so callers tell the two apart by the error member and not by the size of the list.
 */
#include "cardellservices/DorrimResponses.h"

#include "cardellservices/FailureRecord.h"
#include "cardellservices/ResponseDocument.h"

#include "utils/support/StringUtils.h"

namespace io::cardellservices {

namespace {

const std::string kDorrimLogTypeName = "CardellDorrimResponse";

// A document whose member `key` is an array of records read into `out`.
template <class Element>
bool readListAt(const std::string& text, const char* contextName, const char* key, std::vector<Element>& out) {
    // The lambda keeps only the pointer, so contextName has to stay valid as long as the context
    // does; the callers pass string literals.
    reflection::json::ErrorContext context([contextName] { return std::string(contextName); });
    const auto document = impl::readDocument(text, context, kDorrimLogTypeName);
    if (!document) return false;
    // The list and its items are pointers into the document, which therefore has to stay alive
    // until readElements has returned.
    const Json::Value* list = impl::member(*document, key);
    const auto items = list ? impl::arrayItems(*list) : std::nullopt;
    return items && impl::readElements(*items, context, kDorrimLogTypeName, out);
}

}  // namespace

DorrimInvitesResponse DorrimInvitesResponse::fromRawResponse(const std::string& text) {
    DorrimInvitesResponse response;
    if (!readListAt(text, "cardellservices::get_dorrim_invites_response", "invites", response.invites))
        return impl::failureRecord<DorrimInvitesResponse, ServiceError::InvalidDorrimResponse>();
    return response;
}

DorrimActivePlayersResponse DorrimActivePlayersResponse::fromRawResponse(const std::string& text) {
    DorrimActivePlayersResponse response;
    if (!readListAt(text, "cardellservices::get_dorrim_world_response", "servers", response.servers))
        return impl::failureRecord<DorrimActivePlayersResponse, ServiceError::InvalidDorrimResponse>();
    return response;
}

DorrimWorldsResponse DorrimWorldsResponse::fromRawResponse(const std::string& text) {
    // Only the function's address is kept here, so the record is not built until a failing exit
    // calls it.
    const auto failure = impl::failureRecord<DorrimWorldsResponse, ServiceError::InvalidDorrimResponse>;
    reflection::json::ErrorContext context([] { return std::string("cardellservices::get_dorrim_world_response"); });
    const auto document = impl::readDocument(text, context, kDorrimLogTypeName);
    if (!document) return failure();
    std::optional<std::vector<const Json::Value*>> items;
    // A "servers" member decides the shape as soon as it exists: {"servers": 5, "id": "a",
    // "owner": "b"} fails because 5 is no array, and is not retried as a single world. Without
    // "servers", {"id": "a", "owner": "b"} becomes a list of one item that points at the document
    // itself. With neither shape, items stays empty and the parse fails below.
    if (const Json::Value* servers = impl::member(*document, "servers"))
        items = impl::arrayItems(*servers);
    else if (impl::member(*document, "id") && impl::member(*document, "owner"))
        items.emplace(1, &*document);
    DorrimWorldsResponse response;
    if (!items || !impl::readElements(*items, context, kDorrimLogTypeName, response.servers)) return failure();
    return response;
}

DorrimSubscriptionsResponse DorrimSubscriptionsResponse::fromRawResponse(const std::string& text) {
    const auto failure = impl::failureRecord<DorrimSubscriptionsResponse, ServiceError::InvalidSubscriptionResponse>;
    reflection::json::ErrorContext context(
        [] { return std::string("cardellservices::get_dorrim_subscription_response"); });
    const auto document = impl::readDocument(text, context, "CardellDorrimSubscriptionResponse");
    if (!document) return failure();
    const Json::Value* result = impl::member(*document, "result");
    // A null result is a failure just like a missing one, while {"result": {"subscriptions": []}}
    // succeeds with no subscriptions.
    if (!result || result->isNull()) return failure();
    const Json::Value* list = impl::member(*result, "subscriptions");
    const auto items = list ? impl::arrayItems(*list) : std::nullopt;
    DorrimSubscriptionsResponse response;
    if (!items || !impl::readElements(*items, context, kDorrimLogTypeName, response.subscriptions)) return failure();
    return response;
}

bool isTrueString(const std::string& text) {
    return util::iequals(text, "true");
}

}  // namespace io::cardellservices
