/*
 * Turns the text of a vote event into a list of strings, all or nothing. The text must parse, hold
 * a "result" array and have only strings in it; the first check that fails ends the reading.
 */
#include "cardellservices/BeastpollsResponse.h"

#include "cardellservices/FailureRecord.h"
#include "cardellservices/ResponseDocument.h"

namespace io::cardellservices {

BeastpollsResponse BeastpollsResponse::fromRawResponse(const std::string& text) {
    const auto failure = impl::failureRecord<BeastpollsResponse, ServiceError::InvalidBeastpollResponse>;
    reflection::json::ErrorContext context([] { return std::string("cardellservices::get_vote_response"); });
    const auto document = impl::readDocument(text, context, "CardellVoteResponse");
    if (!document) return failure();
    const Json::Value* result = impl::member(*document, "result");
    const auto items = result ? impl::arrayItems(*result) : std::nullopt;
    if (!items) return failure();
    BeastpollsResponse response;
    // ["a", 3] gives the failure record, not a list with "a" alone. An empty array passes and
    // leaves an empty list without error.
    for (const Json::Value* item : *items) {
        if (!item->isString()) return failure();
        response.result.push_back(item->asString());
    }
    return response;
}

}  // namespace io::cardellservices
