/*
 * Parses a marketplace answer whose result is either one record or an array of records, bringing
 * both shapes to one list before the elements are read.
 */
#include "cardellservices/MarketplaceDorrimResponse.h"

#include "cardellservices/FailureRecord.h"
#include "cardellservices/ResponseDocument.h"

namespace io::cardellservices {

MarketplaceDorrimResponse MarketplaceDorrimResponse::fromRawResponse(const std::string& text) {
    const auto failure = impl::failureRecord<MarketplaceDorrimResponse, ServiceError::InvalidMarketplaceResponse>;
    const std::string logTypeName = "CardellMarketplaceDorrimResponse";
    reflection::json::ErrorContext context([] { return std::string("cardellservices::marketplace_dorrim_response"); });
    const auto document = impl::readDocument(text, context, logTypeName);
    if (!document) return failure();
    const Json::Value* result = impl::member(*document, "result");
    if (!result) return failure();
    std::optional<std::vector<const Json::Value*>> items;
    // {"result": {...}} becomes a list of one pointer into the document. Any other kind goes
    // through arrayItems, so [] succeeds with no entries, while null or a string fails.
    if (result->isObject())
        items.emplace(1, result);
    else
        items = impl::arrayItems(*result);
    MarketplaceDorrimResponse response;
    if (!items || !impl::readElements(*items, context, logTypeName, response.result)) return failure();
    return response;
}

}  // namespace io::cardellservices
