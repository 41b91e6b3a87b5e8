/*
 * Turns the text of a sign-in answer into a token or a failure record. The authorization header is
 * required; the expiry is optional, with a fallback.
 */
#include "cardellservices/TDTokenResponse.h"

#include "cardellservices/FailureRecord.h"
#include "cardellservices/Iso8601Timestamp.h"
#include "cardellservices/ResponseDocument.h"

namespace io::cardellservices {

TDTokenResponse TDTokenResponse::fromRawResponse(const std::string& text) {
    const auto failure = impl::failureRecord<TDTokenResponse, ServiceError::InvalidTokenResponse>;
    reflection::json::ErrorContext context([] { return std::string("cardellservices::auth_response"); });
    const auto document = impl::readDocument(text, context, "CardellAuthResponse");
    if (!document) return failure();
    const Json::Value* result = impl::member(*document, "result");
    if (!result) return failure();

    std::optional<std::string> header;
    if (const Json::Value* value = impl::member(*result, "authorizationHeader")) {
        header = impl::textOf(*value);
        if (!header) return failure();
    }
    std::optional<std::chrono::system_clock::time_point> expiry;
    // An expiry that is present but yields no text fails the whole answer, while text that is no
    // timestamp leaves expiry empty: "soon" still gives a token, valid for 24 hours.
    if (const Json::Value* value = impl::member(*result, "validUntil")) {
        const auto until = impl::textOf(*value);
        if (!until) return failure();
        expiry = parseIso8601Timestamp(*until);
    }
    // Reached without a header only when the member was missing; an unreadable one has already
    // failed above.
    if (!header) return failure();

    TDTokenResponse response;
    response.token = TDToken{*header, expiry.value_or(std::chrono::system_clock::now() + std::chrono::hours(24))};
    return response;
}

}  // namespace io::cardellservices
