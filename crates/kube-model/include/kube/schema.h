#pragma once
// OpenAPI v3 schema of a declared record, shaped as a Kubernetes structural schema: every node
// has a "type", nested records are written in place (no "$ref", no definitions, no "$schema"),
// optional values carry "nullable": true, "required" lists exactly the fields without a default,
// and "default" holds the default as the record's writer writes it (left out where the writer
// leaves the field out). Integers carry the bounds of their C++ type. A resource's "apiVersion"
// and "kind" are not described: the reader skips them whatever they hold, and the API server
// checks them itself.
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "kube/fields.h"
#include "kube/writer.h"

namespace kube::mapping {

template <class T>
nlohmann::ordered_json schema_of();

// Implementation details follow.

template <class T>
nlohmann::ordered_json schema_of() {
    using J = nlohmann::ordered_json;
    if constexpr (std::is_same_v<T, std::string>) {
        return J{{"type", "string"}};
    } else if constexpr (std::is_same_v<T, bool>) {
        return J{{"type", "boolean"}};
    } else if constexpr (std::is_integral_v<T>) {
        J s{{"type", "integer"}};
        if constexpr (std::is_signed_v<T> && (sizeof(T) == 4 || sizeof(T) == 8))
            s["format"] = sizeof(T) == 4 ? "int32" : "int64";
        s["minimum"] = std::numeric_limits<T>::min();
        s["maximum"] = std::numeric_limits<T>::max();
        return s;
    } else if constexpr (is_optional<T>::value) {
        J s = schema_of<typename T::value_type>();
        s["nullable"] = true;
        return s;
    } else if constexpr (is_vector<T>::value) {
        return J{{"type", "array"}, {"items", schema_of<typename T::value_type>()}};
    } else if constexpr (is_string_map<T>::value) {
        return J{{"type", "object"}, {"additionalProperties", schema_of<typename T::mapped_type>()}};
    } else {
        static_assert(Described<T>, "no JSON mapping for this type");
        constexpr auto desc = description<T>();
        if constexpr (desc.style == Style::ApiObject) {
            return J{{"type", "object"}};  // the API server's own object: it validates it itself
        } else {
            J properties = J::object();
            J required = J::array();
            for_each_field(desc, [&](const auto& field, std::size_t) {
                using M = typename std::decay_t<decltype(field)>::member_type;
                J property = schema_of<M>();
                if constexpr (std::decay_t<decltype(field)>::has_default) {
                    M fallback = field.default_value();
                    if (!leaves_out(field, desc.style, fallback)) property["default"] = to_value(fallback);
                } else {
                    required.push_back(std::string(field.key));
                }
                properties[std::string(field.key)] = std::move(property);
            });
            J s{{"type", "object"}, {"properties", std::move(properties)}};
            if (!required.empty()) s["required"] = std::move(required);
            return s;
        }
    }
}

}  // namespace kube::mapping
