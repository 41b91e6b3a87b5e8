// Any locale text is only a key into the embedded table: loading never throws, never reads the
// disk, and finds a table only for a name that normalizes to an embedded "<code>.json".
#include "application/localization/EmbeddedFileSystem.h"
#include "application/localization/Localization.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string locale(reinterpret_cast<const char*>(data), size);
    const auto files = localization::getLocaleFileSystem();
    const bool embedded = files.exists(locale + ".json");
    const auto table = localization::loadTranslations(locale);
    if (!embedded && !table.empty()) std::abort();
    for (const auto& [id, text] : table)
        if (text.empty() || localization::translate(table, id).find("<game>") != std::string::npos) std::abort();
    // The normalized form is a fixed point and never starts or ends with a slash.
    const std::string normal = localization::detail::normalizeName(locale);
    if (localization::detail::normalizeName(normal) != normal) std::abort();
    if (!normal.empty() && (normal.front() == '/' || normal.back() == '/' || normal.find("//") != std::string::npos))
        std::abort();
    return 0;
}
