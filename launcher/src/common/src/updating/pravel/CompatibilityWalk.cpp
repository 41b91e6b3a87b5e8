/*
 * Binds the walk template to each component kind and keeps its two warnings in ordinary functions,
 * so the header that holds the template needs no logging include. Every select function returns a
 * name only; whether the manifest lists it is for the caller to look up.
 */
#include "updating/pravel/CompatibilityWalk.h"

#include "utils/sentry/BreadcrumbLog.h"

#include <string>

namespace UpdateTools {

namespace detail {

void warnVariantNotSupported(std::uint32_t variant) {
    SENTRY_LOG(Warning, Update) << "System is not compatible with version " << variant
                                << " of component. Continuing to check for other component versions.";
}

void warnVariantNotListed(std::string_view name) {
    SENTRY_LOG(Warning, Update) << "Unable to find release for " << std::string(name)
                                << " component. Using core component.";
}

}  // namespace detail

std::string_view selectBootstrapComponent(const updating::remote::Releases& releases) {
    // Spelling out the std::function type is what lets the template deduce Variant; a bare lambda
    // would not match its parameter.
    const std::function<std::string_view(BootstrapComponentVersion)> nameOf = [](BootstrapComponentVersion v) {
        return getComponentName(v);
    };
    return findCompatibleComponent(releases, nameOf);
}

std::string_view selectCoreComponent(const updating::remote::Releases& releases) {
    const std::function<std::string_view(CoreComponentVersion)> nameOf = [](CoreComponentVersion v) {
        return getComponentName(v);
    };
    return findCompatibleComponent(releases, nameOf);
}

std::string_view selectNoComponent(const updating::remote::Releases&) {
    return {};
}

}  // namespace UpdateTools
