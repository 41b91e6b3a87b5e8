#pragma once
// Writing declared records as JSON, keys in declaration order.
//
// Style::Record: every field is written; an absent optional value is null, an empty list [].
// Style::ApiObject: absent optional values and empty lists and maps are left out.
// A field marked omitted_when_absent is left out when absent in either style.
// A resource starts with "apiVersion" and "kind".
// The writer refuses a text that is not UTF-8; the checked forms return that as an Error.
#include <string>

#include <nlohmann/json.hpp>

#include "kube/fields.h"
#include "kube/result.h"

namespace kube::mapping {

// The value tree, unchecked (texts are not checked for UTF-8 here).
template <class T>
nlohmann::ordered_json to_value(const T& value);

// The value tree, or the writer's refusal.
template <class T>
Result<nlohmann::ordered_json> to_json_value(const T& value);

// Compact JSON text (no insignificant white space), or the writer's refusal.
template <class T>
Result<std::string> to_json_text(const T& value);

// Whether the field holding `value` is left out when written.
template <class F, class M>
bool leaves_out(const F& field, Style style, const M& value);

// Implementation details follow.

template <class F, class M>
bool leaves_out(const F& field, Style style, const M& value) {
    if constexpr (is_optional<M>::value) {
        if (!value) return field.omit_when_absent || style == Style::ApiObject;
    } else if constexpr (is_vector<M>::value || is_string_map<M>::value) {
        if (value.empty()) return style == Style::ApiObject;
    }
    return false;
}

template <class T>
nlohmann::ordered_json to_value(const T& value) {
    using J = nlohmann::ordered_json;
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_integral_v<T>) {
        return J(value);
    } else if constexpr (is_optional<T>::value) {
        return value ? to_value(*value) : J(nullptr);
    } else if constexpr (is_vector<T>::value) {
        J out = J::array();
        for (const auto& item : value)
            out.push_back(to_value(item));
        return out;
    } else if constexpr (is_string_map<T>::value) {
        J out = J::object();
        for (const auto& [k, v] : value)
            out[k] = to_value(v);
        return out;
    } else {
        static_assert(Described<T>, "no JSON mapping for this type");
        constexpr auto desc = description<T>();
        J out = J::object();
        if constexpr (Resource<T>) {
            out["apiVersion"] = api_version<T>();
            out["kind"] = std::string(T::kind);
        }
        for_each_field(desc, [&](const auto& field, std::size_t) {
            const auto& member = value.*field.member;
            if (!leaves_out(field, desc.style, member)) out[std::string(field.key)] = to_value(member);
        });
        return out;
    }
}

template <class T>
Result<std::string> to_json_text(const T& value) {
    try {
        return to_value(value).dump();
    } catch (const nlohmann::json::exception& e) {
        return Error{ErrorKind::Write, {}, e.what()};
    }
}

template <class T>
Result<nlohmann::ordered_json> to_json_value(const T& value) {
    nlohmann::ordered_json tree = to_value(value);
    try {
        (void)tree.dump();  // the same check as the text form
    } catch (const nlohmann::json::exception& e) {
        return Error{ErrorKind::Write, {}, e.what()};
    }
    return tree;
}

}  // namespace kube::mapping
