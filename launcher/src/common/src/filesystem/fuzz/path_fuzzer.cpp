// Parses the input in each text form and checks what the path type promises: every parser keeps
// its invariants (no empty or "." component), the portable form reads back as the same path
// (the native form too, for a path without a root name), and join_checked either refuses the
// input or yields a path inside the base free of "..", "." and NUL components. Aborts otherwise.
#include "filesystem/path.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

namespace fs = orvane::filesystem;

void require(bool property) {
    if (!property) std::abort();
}

bool plain_component(const std::string& c) {
    return !c.empty() && c != "." && c != ".." && c.find('\0') == std::string::npos;
}

void check_parsed(const fs::path& p) {
    for (const std::string& c : p.components)
        require(!c.empty() && c != ".");
    require(fs::path::from_portable_string(p.portable_string()) == p);
    if (p.root.empty() || p.root == "/") require(fs::path(p.string()) == p);
}

bool begins_with(const fs::path& p, const fs::path& base) {
    if (p.root != base.root || p.components.size() < base.components.size()) return false;
    for (std::size_t i = 0; i < base.components.size(); ++i)
        if (p.components[i] != base.components[i]) return false;
    return true;
}

void check_join(const std::string& name) {
    static const fs::path base("/srv/game");
    std::error_code ec;
    const fs::path joined = fs::join_checked(base, name, ec);
    if (ec) {
        require(ec == std::errc::invalid_argument && joined.empty());
        return;
    }
    require(begins_with(joined, base) && joined.components.size() > base.components.size());
    for (std::size_t i = base.components.size(); i < joined.components.size(); ++i)
        require(plain_component(joined.components[i]));
    require(begins_with(joined.lexically_normal(), base));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_parsed(fs::path(text));
    check_parsed(fs::path::from_portable_string(text));
    check_parsed(fs::path::from_windows_string(text));
    check_join(text);
    return 0;
}
