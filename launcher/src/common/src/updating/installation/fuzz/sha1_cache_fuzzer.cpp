// Arbitrary bytes as a SHA-1 cache file: the reader never crashes, keeps either every line or
// none, and what it keeps is 40 lower-case hex digits per entry and reads back unchanged from the
// text it writes.
#include "updating/installation/Sha1Cacher.h"
#include "utils/logging/LogSystem.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        logging::close();
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Sha1Cacher::Entries entries;
    std::error_code ec;
    Sha1Cacher::parseText(text, entries, ec);
    if (ec) {
        check(ec == std::make_error_code(std::io_errc::stream) && entries.empty());
        return 0;
    }
    for (const auto& [internal, entry] : entries) {
        check(entry.sha1.size() == 40);
        for (const char c : entry.sha1)
            check(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c));
    }
    Sha1Cacher::Entries again;
    Sha1Cacher::parseText(Sha1Cacher::format(entries), again, ec);
    check(!ec && again == entries);
    return 0;
}
