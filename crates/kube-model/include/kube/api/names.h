#pragma once
// The API server's rules for names, label keys and label values (as it checks them itself).
#include <cstddef>
#include <string_view>

namespace kube::api {

// At most 63 of [a-z0-9-], starting and ending with [a-z0-9]: namespaces, container and volume names.
constexpr bool is_dns1123_label(std::string_view s);
// Dot-separated DNS-1123 labels (each of any length), at most 253 characters in all: Deployment,
// ConfigMap and Secret names.
constexpr bool is_dns1123_subdomain(std::string_view s);
// A DNS-1123 label that starts with a letter: Service names.
constexpr bool is_dns1035_label(std::string_view s);
// At most 15 of [a-z0-9-] with at least one letter, no '-' at either end nor "--": container port names.
constexpr bool is_iana_service_name(std::string_view s);
// Empty, or at most 63 of [A-Za-z0-9-_.] starting and ending with [A-Za-z0-9].
constexpr bool is_label_value(std::string_view s);
// A label key: "[prefix/]name", prefix a DNS-1123 subdomain, name a non-empty label value.
constexpr bool is_label_key(std::string_view s);

// Implementation details follow.

namespace detail {

constexpr bool is_lower_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
constexpr bool is_alnum(char c) {
    return is_lower_alnum(c) || (c >= 'A' && c <= 'Z');
}

}  // namespace detail

namespace detail {

// [a-z0-9]([-a-z0-9]*[a-z0-9])?, of any length.
constexpr bool is_label_text(std::string_view s) {
    if (s.empty() || !is_lower_alnum(s.front()) || !is_lower_alnum(s.back())) return false;
    for (char c : s)
        if (!is_lower_alnum(c) && c != '-') return false;
    return true;
}

}  // namespace detail

constexpr bool is_dns1123_label(std::string_view s) {
    return s.size() <= 63 && detail::is_label_text(s);
}

constexpr bool is_dns1123_subdomain(std::string_view s) {
    if (s.empty() || s.size() > 253) return false;
    for (std::size_t start = 0;;) {
        const std::size_t dot = s.find('.', start);
        if (!detail::is_label_text(s.substr(start, dot == std::string_view::npos ? dot : dot - start))) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

constexpr bool is_dns1035_label(std::string_view s) {
    return is_dns1123_label(s) && s.front() >= 'a' && s.front() <= 'z';
}

constexpr bool is_iana_service_name(std::string_view s) {
    if (s.empty() || s.size() > 15 || s.front() == '-' || s.back() == '-') return false;
    if (s.find("--") != std::string_view::npos) return false;
    bool letter = false;
    for (char c : s) {
        if (!detail::is_lower_alnum(c) && c != '-') return false;
        letter = letter || (c >= 'a' && c <= 'z');
    }
    return letter;
}

constexpr bool is_label_value(std::string_view s) {
    if (s.empty()) return true;
    if (s.size() > 63 || !detail::is_alnum(s.front()) || !detail::is_alnum(s.back())) return false;
    for (char c : s)
        if (!detail::is_alnum(c) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

constexpr bool is_label_key(std::string_view s) {
    const std::size_t slash = s.find('/');
    std::string_view name = s;
    if (slash != std::string_view::npos) {
        if (!is_dns1123_subdomain(s.substr(0, slash))) return false;
        name = s.substr(slash + 1);
    }
    return !name.empty() && is_label_value(name);
}

}  // namespace kube::api
