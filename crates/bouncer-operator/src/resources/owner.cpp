/*
 * Checks a bouncer's name, namespace and uid in that order, the first failure deciding the error's
 * key, and turns the metadata into the owner reference that both builders attach to their object.
 */
#include "resources/owner.h"

#include <string>

#include "kube/api/names.h"

namespace bouncer_operator::resources {

namespace {

kube::Error invalid(std::string key, std::string message) {
    return kube::Error{kube::ErrorKind::Invalid, std::move(key), std::move(message)};
}

}  // namespace

kube::Result<kube::api::OwnerReference> owner_reference(const types::SojuBouncer& bouncer) {
    const kube::api::ObjectMeta& meta = bouncer.metadata;
    if (!meta.name) return invalid("metadata.name", "the bouncer has no metadata.name to name its objects");
    // "irc.example" fails here for its dot and "1bouncer" for its leading digit.
    if (!kube::api::is_dns1035_label(*meta.name))
        return invalid("metadata.name",
                       "the bouncer's name \"" + *meta.name +
                           "\" is not a DNS-1035 label (at most 63 of a-z, 0-9 and '-', "
                           "starting with a letter, not ending with '-'), as its Service's name must be");
    // An absent namespace passes, but one that is set to "" does not.
    if (meta.namespace_ && !kube::api::is_dns1123_label(*meta.namespace_))
        return invalid("metadata.namespace",
                       "the bouncer's namespace \"" + *meta.namespace_ + "\" is not a DNS-1123 label");
    // The name is known to be set by now, so an empty result is put down to the uid.
    std::optional<kube::api::OwnerReference> reference = kube::api::controller_reference(bouncer);
    if (!reference) return invalid("metadata.uid", "the bouncer has no metadata.uid for its objects' owner reference");
    return *std::move(reference);
}

}  // namespace bouncer_operator::resources
