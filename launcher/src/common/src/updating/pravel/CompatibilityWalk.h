#pragma once
// The compatibility walk: the component name under which a component is looked up in the
// releases manifest. From the highest variant down, the first one the system can run (its name
// is not empty) that the manifest lists (exact key); else the name of variant 0, listed or not.
// An unsupported variant and an unlisted one each leave a Warning breadcrumb.
#include "updating/pravel/ComponentVariants.h"
#include "updating/shared/ReleaseModel.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace UpdateTools {

template <class Variant>
struct HighestVariant;
template <>
struct HighestVariant<BootstrapComponentVersion> {
    static constexpr std::uint32_t value = 0;
};
template <>
struct HighestVariant<CoreComponentVersion> {
    static constexpr std::uint32_t value = 1;
};

namespace detail {
void warnVariantNotSupported(std::uint32_t variant);
void warnVariantNotListed(std::string_view name);
}  // namespace detail

template <class Variant>
std::string_view findCompatibleComponent(const updating::remote::Releases& releases,
                                         const std::function<std::string_view(Variant)>& nameOf) {
    for (std::uint32_t v = HighestVariant<Variant>::value + 1; v-- > 0;) {
        const std::string_view name = nameOf(static_cast<Variant>(v));
        if (name.empty()) {
            detail::warnVariantNotSupported(v);
            continue;
        }
        if (releases.find(std::string(name)) != releases.end()) return name;
        detail::warnVariantNotListed(name);
    }
    return nameOf(static_cast<Variant>(0));
}

// The walk bound to one component kind.
[[nodiscard]] std::string_view selectBootstrapComponent(const updating::remote::Releases& releases);
[[nodiscard]] std::string_view selectCoreComponent(const updating::remote::Releases& releases);
[[nodiscard]] std::string_view selectNoComponent(const updating::remote::Releases& releases);

}  // namespace UpdateTools
