/*
 * Prints package entry types by their reflected names and registers the records of the update
 * service's documents with the reflection registry, once per process.
 */
#include "updating/shared/ReleaseModel.h"

#include <mutex>

namespace updating::remote {

std::string_view toString(PackageEntryType type) {
    return reflection::detail::_getEnumTypeInfo<PackageEntryType>()->nameOf(static_cast<std::int64_t>(type));
}

std::ostream& operator<<(std::ostream& out, PackageEntryType type) {
    return out << toString(type);
}

void registerTypes() {
    static std::once_flag once;
    // A caller that arrives while another thread is registering waits here until that run has
    // finished, so it never returns to a half-filled registry.
    std::call_once(once, [] {
        // A first construction registers the fields of each structure.
        [[maybe_unused]] const Downloadable downloadable;
        reflection::typeOf<Downloadable>();
        [[maybe_unused]] const PackageEntry entry;
        reflection::typeOf<PackageEntry>();
        [[maybe_unused]] const ReleasePackage package;
        reflection::typeOf<ReleasePackage>();
        [[maybe_unused]] const Availability availability;
        reflection::typeOf<Availability>();
        [[maybe_unused]] const ReleaseVersion version;
        reflection::typeOf<ReleaseVersion>();
        [[maybe_unused]] const Release release;
        reflection::typeOf<Release>();
        // A map has no fields of its own, so no object is constructed first; its value type was
        // registered just above.
        reflection::typeOf<Releases>();
    });
}

}  // namespace updating::remote
