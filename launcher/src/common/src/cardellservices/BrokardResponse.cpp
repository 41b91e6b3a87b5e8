/*
 * Converts build information between its JSON text and the record, both for the service's answer
 * and for the text kept by the cache. Reading parses the text, fills the reflected object and then
 * normalises address and query. An address that was completed once is left alone when it is read
 * back from the cache.
 */
#include "cardellservices/BrokardResponse.h"

#include "cardellservices/BrokardResponseObject.h"
#include "cardellservices/FailureRecord.h"
#include "cardellservices/ResponseDocument.h"

namespace io::cardellservices {

namespace {

// The address ends with the build name: unchanged when it already does, else joined by one '/'.
std::string downloadAddress(const std::string& address, const std::string& buildName) {
    // For build name "beta", "base/x" and "base/x/" both become "base/x/beta", and "base/x/beta"
    // stays. An empty build name also leaves the address unchanged.
    if (buildName.size() <= address.size() && address.ends_with(buildName)) return address;
    std::string joined = address;
    if (joined.empty() || joined.back() != '/') joined += '/';
    return joined + buildName;
}

}  // namespace

std::optional<std::string> stripQueryPrefix(const std::optional<std::string>& value) {
    // A lone "?" becomes a present but empty string, not an absent one.
    if (value && !value->empty() && value->front() == '?') return value->substr(1);
    return value;
}

BrokardResponse BrokardResponse::fromRawResponse(const std::string& text) {
    const auto failure = impl::failureRecord<BrokardResponse, ServiceError::InvalidBrokardResponse>;
    if (text.empty()) return failure();
    const std::string logTypeName = "CardellBrokardResponse";
    reflection::json::ErrorContext context([] { return std::string("cardellservices::get_brokard_response"); });
    const auto document = impl::readDocument(text, context, logTypeName);
    if (!document) return failure();
    BrokardResponseObject object;
    reflection::json::fromJson(reflection::typeOf<BrokardResponseObject>(), &object, *document, context);
    if (!sentry::reportJsonErrors(context, logTypeName, impl::kMaxReportedJsonErrors)) return failure();

    const BrokardResponseResult& result = object.result;
    BrokardResponse response;
    response.buildName = result.buildName;
    // An absent address stays absent instead of turning into "/" and the build name.
    if (result.downloadUrl) response.downloadUrl = downloadAddress(*result.downloadUrl, result.buildName);
    response.sas = stripQueryPrefix(result.sas);
    return response;
}

// The error is not written, so a failure record would read back as a good answer; shouldCache
// keeps such records out of the file.
std::string BrokardResponse::toRawResponse() const {
    BrokardResponseObject object;
    object.result.buildName = buildName;
    object.result.downloadUrl = downloadUrl;
    object.result.sas = sas;
    return reflection::json::writeJson(reflection::json::write(object));
}

}  // namespace io::cardellservices
