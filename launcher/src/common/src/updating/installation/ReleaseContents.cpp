/*
 * Compares paths by component count first, then from the last component backwards, so b/c sorts
 * before a/z; equal counts let one bound end both iterators.
 */
#include "updating/installation/ReleaseContents.h"

namespace updating {

bool PathLess::operator()(const orvane::filesystem::path& a, const orvane::filesystem::path& b) const {
    if (a.components.size() != b.components.size()) return a.components.size() < b.components.size();
    for (auto x = a.components.rbegin(), y = b.components.rbegin(); x != a.components.rend(); ++x, ++y) {
        const int order = x->compare(*y);
        if (order != 0) return order < 0;
    }
    return a.root.compare(b.root) < 0;
}

}  // namespace updating
