#pragma once
// Field declarations: each record lists its fields once, and the reader, the writer and the
// schema generator all walk that one list.
//
//   struct Listener { std::string address; bool tls = false; };
//   constexpr auto describe(const Listener*) {       // found by argument-dependent lookup
//     using namespace kube::mapping;
//     return record<Listener>("Listener", required("address", &Listener::address),
//                                         defaulted("tls", &Listener::tls));
//   }
//
// A field is `required` (no default: missing is an error, the schema lists it as required) or
// `defaulted` (missing takes the default: M{} or what a given function returns, called afresh
// each time). `std::optional` members are optional values: null reads as absent.
//
// Two styles:
// - Style::Record, the custom resources' records: snake_case keys, absent optional values
//   written as null, the array form accepted.
// - Style::ApiObject, the Kubernetes API's own objects: absent optional values and empty lists
//   and maps left out when written, objects only. Their schema is a bare object: the API
//   server validates them itself.
//
// A resource (a type with static `kind` and `version`, optionally `group`) is written with
// "apiVersion" and "kind" first; those keys are skipped on reading like any unknown key.
#include <concepts>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace kube::mapping {

enum class Style { Record, ApiObject };

struct NoDefault {};
struct ValueDefault {};

template <class Owner, class M, class D>
struct Field {
    using owner_type = Owner;
    using member_type = M;

    std::string_view key;
    M Owner::*member;
    D make_default;
    bool default_in_array = true;   // a short array gives this field its default
    bool omit_when_absent = false;  // written only when present (any style)

    static constexpr bool has_default = !std::is_same_v<D, NoDefault>;

    M default_value() const requires has_default {
        if constexpr (std::is_same_v<D, ValueDefault>)
            return M{};
        else
            return make_default();
    }
    // In the array form this field must be given (a null there still reads as absent).
    constexpr Field needed_in_array() const {
        Field f = *this;
        f.default_in_array = false;
        return f;
    }
    // An absent value leaves the key out instead of writing null.
    constexpr Field omitted_when_absent() const {
        Field f = *this;
        f.omit_when_absent = true;
        return f;
    }
};

template <class O, class M>
constexpr auto required(std::string_view key, M O::*member) {
    return Field<O, M, NoDefault>{key, member, {}};
}
template <class O, class M>
constexpr auto defaulted(std::string_view key, M O::*member) {
    return Field<O, M, ValueDefault>{key, member, {}};
}
template <class O, class M, class F>
requires std::is_invocable_r_v<M, F>
constexpr auto defaulted(std::string_view key, M O::*member, F make_default) {
    return Field<O, M, F>{key, member, make_default};
}

template <class T, class... Fs>
struct RecordDesc {
    std::string_view name;
    Style style;
    std::tuple<Fs...> fields;
    static constexpr std::size_t size = sizeof...(Fs);
};

template <class T, class... Fs>
requires(std::is_same_v<typename Fs::owner_type, T>&&...) constexpr auto record(std::string_view name, Fs... fields) {
    return RecordDesc<T, Fs...>{name, Style::Record, {fields...}};
}
template <class T, class... Fs>
requires(std::is_same_v<typename Fs::owner_type, T>&&...) constexpr auto api_object(std::string_view name,
                                                                                    Fs... fields) {
    return RecordDesc<T, Fs...>{name, Style::ApiObject, {fields...}};
}

template <class T>
concept Described = requires {
    describe(static_cast<const T*>(nullptr));
};

template <Described T>
constexpr auto description() {
    return describe(static_cast<const T*>(nullptr));
}

// Calls fn(field, index) for each field in declaration order.
template <class Desc, class Fn>
constexpr void for_each_field(const Desc& desc, Fn&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (fn(std::get<I>(desc.fields), I), ...);
    }
    (std::make_index_sequence<Desc::size>{});
}

template <class T>
concept Resource = requires {
    { T::kind } -> std::convertible_to<std::string_view>;
    { T::version } -> std::convertible_to<std::string_view>;
};

// "group/version", or the version alone for the core group.
template <Resource T>
std::string api_version() {
    if constexpr (requires { T::group; }) {
        std::string_view group = T::group;
        if (!group.empty()) return std::string(group) + "/" + std::string(T::version);
    }
    return std::string(T::version);
}

template <class T>
struct is_optional : std::false_type {};
template <class U>
struct is_optional<std::optional<U>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class U>
struct is_vector<std::vector<U>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class U>
struct is_string_map<std::map<std::string, U>> : std::true_type {};

// "struct Listener with 3 elements", "struct RouteSpec with 1 element".
template <Described T>
std::string expectation() {
    constexpr auto desc = description<T>();
    return "struct " + std::string(desc.name) + " with " + std::to_string(desc.size) +
           (desc.size == 1 ? " element" : " elements");
}

}  // namespace kube::mapping
