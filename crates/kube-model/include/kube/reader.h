#pragma once
// Reading declared records from JSON text.
//
// Object form: keys match exactly; unknown keys are skipped with their values; a known key
// given twice is an error (also after a null); null leaves an optional value absent and is a
// type error anywhere else; a missing key takes its default or, without one, is an error.
// Array form (Style::Record only): the elements are the fields in declaration order; a short
// array gives the remaining fields their defaults up to the first field without one, which
// fails with "invalid length <index>, expected struct <Name> with <N> elements"; an array longer
// than the record gives the same report with its own length.
// Integers: any JSON integer within the member's range; 1.0 and 1e3 are not integers.
// The first error ends the read; no partly read record is returned.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "kube/fields.h"
#include "kube/json_node.h"
#include "kube/result.h"

namespace kube::mapping {

template <class T>
Result<T> from_json(std::string_view text);

template <class T>
Result<T> from_node(const json::Node& node);

// Implementation details follow.

namespace detail {

// Where a value sits in the document, for error reports ("spec.listeners[1].tls").
struct Path {
    const Path* parent = nullptr;
    std::string_view key;
    std::size_t index = 0;
    bool is_index = false;
};

inline std::string to_string(const Path* p) {
    if (p == nullptr) return {};
    std::string head = to_string(p->parent);
    if (p->is_index) return head + "[" + std::to_string(p->index) + "]";
    return head.empty() ? std::string(p->key) : head + "." + std::string(p->key);
}

inline Error make_error(ErrorKind kind, std::string key, std::string message, const Path* at) {
    std::string where = to_string(at);
    if (!where.empty()) message += " at " + where;
    return Error{kind, std::move(key), std::move(message)};
}

inline std::string describe_value(const json::Node& n) {
    using K = json::Node::Kind;
    switch (n.kind) {
    case K::Null:
        return "null";
    case K::Boolean:
        return n.boolean ? "boolean `true`" : "boolean `false`";
    case K::Integer:
        return "integer `" + std::to_string(n.integer) + "`";
    case K::Unsigned:
        return "integer `" + std::to_string(n.unsigned_) + "`";
    case K::Float:
        return "floating point `" + nlohmann::json(n.floating).dump() + "`";
    case K::String:
        return "string " + nlohmann::json(n.text).dump();
    case K::Array:
        return "sequence";
    case K::Object:
        return "map";
    }
    return "value";
}

inline Error type_error(const json::Node& n, std::string_view expected, const Path* at) {
    return make_error(ErrorKind::Type, {}, "invalid type: " + describe_value(n) + ", expected " + std::string(expected),
                      at);
}

template <class I>
std::string integer_name() {
    return (std::is_signed_v<I> ? "i" : "u") + std::to_string(sizeof(I) * 8);
}

template <class T>
std::optional<Error> read_value(const json::Node& n, T& out, const Path* at);

template <class T>
std::optional<Error> read_record(const json::Node& n, T& out, const Path* at) {
    using K = json::Node::Kind;
    constexpr auto desc = description<T>();
    T value{};
    std::optional<Error> error;

    if (n.kind == K::Object) {
        bool seen[desc.size] = {};
        for (const json::Member& member : n.members) {
            const std::string& key = member.key;  // named, not bound: lambdas capture no bindings
            for_each_field(desc, [&](const auto& field, std::size_t i) {
                if (error || key != field.key) return;
                if (seen[i]) {
                    error = make_error(ErrorKind::Duplicate, key, "duplicate field `" + key + "`", at);
                    return;
                }
                seen[i] = true;
                Path here{at, field.key};
                error = read_value(member.value, value.*field.member, &here);
            });
            if (error) return error;
        }
        for_each_field(desc, [&](const auto& field, std::size_t i) {
            if (error || seen[i]) return;
            if constexpr (std::decay_t<decltype(field)>::has_default)
                value.*field.member = field.default_value();
            else
                error = make_error(ErrorKind::Missing, std::string(field.key),
                                   "missing field `" + std::string(field.key) + "`", at);
        });
    } else if (n.kind == K::Array && desc.style == Style::Record) {
        if (n.items.size() > desc.size)
            return make_error(ErrorKind::Length, {},
                              "invalid length " + std::to_string(n.items.size()) + ", expected " + expectation<T>(),
                              at);
        for_each_field(desc, [&](const auto& field, std::size_t i) {
            if (error) return;
            if (i < n.items.size()) {
                Path here{at, field.key};  // reported under the field's key, as in the object form
                error = read_value(n.items[i], value.*field.member, &here);
                return;
            }
            if constexpr (std::decay_t<decltype(field)>::has_default) {
                if (field.default_in_array) {
                    value.*field.member = field.default_value();
                    return;
                }
            }
            error = make_error(ErrorKind::Length, {},
                               "invalid length " + std::to_string(i) + ", expected " + expectation<T>(), at);
        });
    } else {
        return type_error(n, "struct " + std::string(desc.name), at);
    }
    if (!error) out = std::move(value);
    return error;
}

template <class T>
std::optional<Error> read_value(const json::Node& n, T& out, const Path* at) {
    using K = json::Node::Kind;
    if constexpr (std::is_same_v<T, std::string>) {
        if (n.kind != K::String) return type_error(n, "a string", at);
        out = n.text;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (n.kind != K::Boolean) return type_error(n, "a boolean", at);
        out = n.boolean;
    } else if constexpr (std::is_integral_v<T>) {
        using L = std::numeric_limits<T>;
        if (n.kind == K::Integer) {
            if (n.integer < static_cast<std::int64_t>(L::min()))  // Kind::Integer is always negative
                return make_error(ErrorKind::Type, {},
                                  "invalid value: " + describe_value(n) + ", expected " + integer_name<T>(), at);
            out = static_cast<T>(n.integer);
        } else if (n.kind == K::Unsigned) {
            if (n.unsigned_ > static_cast<std::uint64_t>(L::max()))
                return make_error(ErrorKind::Type, {},
                                  "invalid value: " + describe_value(n) + ", expected " + integer_name<T>(), at);
            out = static_cast<T>(n.unsigned_);
        } else {
            return type_error(n, integer_name<T>(), at);
        }
    } else if constexpr (is_optional<T>::value) {
        if (n.kind == K::Null) {
            out.reset();
            return std::nullopt;
        }
        typename T::value_type inner{};
        if (auto e = read_value(n, inner, at)) return e;
        out = std::move(inner);
    } else if constexpr (is_vector<T>::value) {
        if (n.kind != K::Array) return type_error(n, "a sequence", at);
        T items;
        items.reserve(n.items.size());
        for (std::size_t i = 0; i < n.items.size(); ++i) {
            Path here{at, {}, i, true};
            if (auto e = read_value(n.items[i], items.emplace_back(), &here)) return e;
        }
        out = std::move(items);
    } else if constexpr (is_string_map<T>::value) {
        if (n.kind != K::Object) return type_error(n, "a map", at);
        T entries;
        for (const auto& [key, child] : n.members) {
            if (entries.count(key)) return make_error(ErrorKind::Duplicate, key, "duplicate key `" + key + "`", at);
            Path here{at, key};
            if (auto e = read_value(child, entries[key], &here)) return e;
        }
        out = std::move(entries);
    } else {
        static_assert(Described<T>, "no JSON mapping for this type");
        return read_record(n, out, at);
    }
    return std::nullopt;
}

}  // namespace detail

template <class T>
Result<T> from_node(const json::Node& node) {
    T value{};
    if (auto e = detail::read_value(node, value, nullptr)) return std::move(*e);
    return value;
}

template <class T>
Result<T> from_json(std::string_view text) {
    std::string syntax;
    std::optional<json::Node> node = json::parse(text, syntax);
    if (!node) return Error{ErrorKind::Syntax, {}, std::move(syntax)};
    return from_node<T>(*node);
}

}  // namespace kube::mapping
