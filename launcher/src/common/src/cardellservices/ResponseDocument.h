#pragma once
// The shared steps of reading a service answer: the document read and judged under one error
// context, type-guarded member and text access (jsoncpp throws on a lookup or conversion of the
// wrong kind, which must never reach a request-queue worker), and the element-by-element read
// of a list of reflected records.
#include "utils/reflection/Json.h"
#include "utils/sentry/JsonErrors.h"

#include <json/value.h>

#include <optional>
#include <string>
#include <vector>

namespace io::cardellservices::impl {

// Errors of one check that are reported with breadcrumbs; the rest are only logged.
inline constexpr int kMaxReportedJsonErrors = 16;

// The parsed text, or nothing when the reader failed (its errors logged under logTypeName).
[[nodiscard]] std::optional<Json::Value> readDocument(const std::string& text, reflection::json::ErrorContext& context,
                                                      const std::string& logTypeName);

// The member `key` of an object; null for a missing key and for a value that is no object.
[[nodiscard]] const Json::Value* member(const Json::Value& value, const char* key);

// The value as jsoncpp's asString gives it (a string, "" for null, a number or boolean as its
// JSON text); nothing for an array or an object.
[[nodiscard]] std::optional<std::string> textOf(const Json::Value& value);

// The values of an array in order; nothing for any other kind.
[[nodiscard]] std::optional<std::vector<const Json::Value*>> arrayItems(const Json::Value& value);

// Reads each item (which must be an object) into a new Element and judges the context after
// each; false at the first item that is no object or that leaves a counted error. `out` is
// replaced only on success.
template <class Element>
[[nodiscard]] bool readElements(const std::vector<const Json::Value*>& items, reflection::json::ErrorContext& context,
                                const std::string& logTypeName, std::vector<Element>& out) {
    std::vector<Element> elements;
    elements.reserve(items.size());
    for (const Json::Value* item : items) {
        if (!item->isObject()) return false;
        Element element;
        reflection::json::fromJson(reflection::typeOf<Element>(), &element, *item, context);
        if (!sentry::reportJsonErrors(context, logTypeName, kMaxReportedJsonErrors)) return false;
        elements.push_back(std::move(element));
    }
    out = std::move(elements);
    return true;
}

}  // namespace io::cardellservices::impl
