/*
 * Gives the response parsers access to JSON that reports a wrong kind as an empty result, so they
 * can test each step and stop.
 */
#include "cardellservices/ResponseDocument.h"

namespace io::cardellservices::impl {

std::optional<Json::Value> readDocument(const std::string& text, reflection::json::ErrorContext& context,
                                        const std::string& logTypeName) {
    Json::Value document = reflection::json::parseJson(text, context);
    // The errors are judged before the value is handed out, because parseJson returns a value even
    // when the text was malformed.
    if (!sentry::reportJsonErrors(context, logTypeName, kMaxReportedJsonErrors)) return std::nullopt;
    return document;
}

const Json::Value* member(const Json::Value& value, const char* key) {
    if (!value.isObject()) return nullptr;
    // The result points into value and must not outlive it. A member that is present but null
    // gives a pointer to a null value, not a null pointer.
    return value.find(key, key + std::char_traits<char>::length(key));
}

std::optional<std::string> textOf(const Json::Value& value) {
    switch (value.type()) {
    case Json::nullValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::stringValue:
    case Json::booleanValue:
        return value.asString();
    case Json::arrayValue:
    case Json::objectValue:
        break;
    }
    return std::nullopt;
}

std::optional<std::vector<const Json::Value*>> arrayItems(const Json::Value& value) {
    if (!value.isArray()) return std::nullopt;
    std::vector<const Json::Value*> items;
    items.reserve(value.size());
    // The pointers refer to elements of value itself, so it must stay alive and unchanged while
    // the list is in use.
    for (Json::ArrayIndex i = 0; i < value.size(); ++i)
        items.push_back(&value[i]);
    return items;
}

}  // namespace io::cardellservices::impl
