/*
 * Turns path text into a root plus a list of components and back, and does all further work on
 * that list rather than on text. The parsers differ in how they recognise the root and in their
 * separators, then share one scanner that drops empty and "." components. Comparison, normalising
 * and joining rely on that split form. lexically_normal and join_checked treat ".." in opposite
 * ways: the first resolves it, the second refuses it, so a joined name needs no normalising to
 * stay below its base.
 */
#include "filesystem/path.h"

#include <ostream>
#include <utf8.h>

namespace orvane::filesystem {

namespace {

// Appends the components of text[pos..] split at any character of `separators`; empty and "."
// components are dropped.
void scanComponents(const std::string& text, std::size_t pos, const char* separators, std::vector<std::string>& out) {
    while (pos < text.size()) {
        // Skipping a whole run of separators is what keeps empty components out: "a//b/" gives a
        // and b, and the trailing slash ends the scan here.
        pos = text.find_first_not_of(separators, pos);
        if (pos == std::string::npos) return;
        std::size_t end = text.find_first_of(separators, pos);
        if (end == std::string::npos) end = text.size();
        std::string component = text.substr(pos, end - pos);
        if (component != ".") out.push_back(std::move(component));
        pos = end;
    }
}

std::string joinComponents(const std::vector<std::string>& components, char separator) {
    std::string out;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i) out += separator;
        out += components[i];
    }
    return out;
}

int compareBytes(const std::string& a, const std::string& b) {
    // The size of compare's result is unspecified, so it is reduced to its sign below.
    int result = a.compare(b);  // char_traits<char>::compare orders bytes as unsigned char
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

std::string toUtf8(const std::wstring& text) {
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t c : text)
        units.push_back(static_cast<char16_t>(static_cast<std::uint32_t>(c) & 0xFFFF));
    std::string out;
    utf8::utf16to8(units.begin(), units.end(), std::back_inserter(out));
    return out;
}

// Returns a reference into p, valid only while p lives and is unchanged.
const std::string& examinedName(const path& p) {
    return p.components.empty() ? p.root : p.components.back();
}

}  // namespace

path::path(const std::string& native) {
    if (native.empty()) return;
    std::size_t start = 0;
    if (native[0] == '/') {
        root = "/";
        start = 1;
    }
    scanComponents(native, start, "/", components);
}

path::path(const char* native) : path(std::string(native ? native : "")) {}

path path::from_portable_string(const std::string& text) {
    path p;
    if (text.empty()) return p;
    std::size_t start = 0;
    if (text[0] == '/') {
        // A second slash marks the native root: "//a" has root "/" and component a, whereas "/a"
        // has root a and no components.
        if (text.size() == 1 || text[1] == '/') {
            p.root = "/";
            start = 1;
        } else {
            std::size_t end = text.find('/', 1);
            if (end == std::string::npos) end = text.size();
            p.root = text.substr(1, end - 1);
            start = end;
        }
    }
    scanComponents(text, start, "/", p.components);
    return p;
}

path path::from_windows_string(const std::string& text) {
    path p;
    if (text.empty()) return p;
    std::size_t start = 0;
    // Only the colon is tested, so any first character passes as a drive. The root is kept without
    // the colon, and "C:x" parses the same as "C:\x".
    if (text.size() >= 2 && text[1] == ':') {
        p.root = text.substr(0, 1);
        start = 2;
    } else if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
        // The server and share names of a network path become ordinary components after this root.
        p.root = "\\\\";
        start = 2;
    }
    scanComponents(text, start, "/\\", p.components);
    return p;
}

path path::from_wstring(const std::wstring& text) {
    return path(toUtf8(text));
}
path path::from_portable_wstring(const std::wstring& text) {
    return from_portable_string(toUtf8(text));
}
path path::from_windows_wstring(const std::wstring& text) {
    return from_windows_string(toUtf8(text));
}

std::string path::string() const {
    if (!root.empty()) return "/" + joinComponents(components, '/');
    if (components.empty()) return ".";
    return joinComponents(components, '/');
}

std::string path::portable_string() const {
    std::string out;
    if (!root.empty()) {
        // For root "/" this gives "//", and the separator added before components makes "///a".
        // Alone, "//" reads back as the bare root.
        out = "/" + root;
        if (!components.empty()) out += '/';
    }
    return out + joinComponents(components, '/');
}

std::string path::windows_string() const {
    // This root already ends in a separator, so the components follow directly, without the colon
    // a drive needs.
    if (root == "\\\\") return root + joinComponents(components, '\\');
    if (!root.empty()) {
        std::string out = root + ":";
        if (!components.empty()) out += '\\';
        return out + joinComponents(components, '\\');
    }
    if (components.empty()) return ".";
    return joinComponents(components, '\\');
}

int path::compare(const path& other) const {
    if (int r = compareBytes(root, other.root)) return r;
    std::size_t n = std::min(components.size(), other.components.size());
    for (std::size_t i = 0; i < n; ++i)
        if (int r = compareBytes(components[i], other.components[i])) return r;
    if (components.size() == other.components.size()) return 0;
    return components.size() < other.components.size() ? -1 : 1;
}

std::string path::extension() const {
    const std::string& name = examinedName(*this);
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot);
}

std::string path::stem() const {
    const std::string& name = examinedName(*this);
    std::size_t dot = name.rfind('.');
    // The same test as in extension(), so stem() + extension() always gives back the whole name.
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

path path::lexically_normal() const {
    path out;
    out.root = root;
    for (const std::string& c : components)
        if (c != ".") out.components.push_back(c);
    auto& parts = out.components;
    // Starts at 1 because each step looks at the component before it. For a/b/../../c, i reaches 2
    // and erases b with the first "..", steps back to 1 and erases a with the second, leaving c.
    std::size_t i = 1;
    while (i < parts.size()) {
        // A ".." after another ".." has no name to cancel, so ../../x keeps both.
        if (parts[i] == ".." && parts[i - 1] != "..") {
            parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i - 1),
                        parts.begin() + static_cast<std::ptrdiff_t>(i + 1));
            // Look again at the predecessor's position; a ".." moved to the front stays there.
            i = i > 1 ? i - 1 : 1;
        } else {
            ++i;
        }
    }
    if (!out.root.empty()) {
        // After the loop any ".." left stands at the front. Nothing lies above a root, so a rooted
        // path drops them; a relative one needs them to climb.
        std::size_t leading = 0;
        while (leading < parts.size() && parts[leading] == "..")
            ++leading;
        parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(leading));
    }
    return out;
}

bool path::holds_nul() const {
    if (root.find('\0') != std::string::npos) return true;
    for (const std::string& c : components)
        if (c.find('\0') != std::string::npos) return true;
    return false;
}

path path::parent_path() const {
    path out = *this;
    // A path without components is its own parent, so code that climbs must stop there itself.
    if (!out.components.empty()) out.components.pop_back();
    return out;
}

path& path::operator/=(const path& other) {
    if (!other.root.empty()) {
        *this = other;
        return *this;
    }
    components.insert(components.end(), other.components.begin(), other.components.end());
    return *this;
}

path operator/(const path& p, const std::string& name) {
    path out = p;
    // The name is parsed, so "x/y" adds two components and "/x" replaces p altogether.
    out /= path(name);
    return out;
}

std::ostream& operator<<(std::ostream& out, const path& p) {
    std::string text = p.string();
    if (text.find(' ') != std::string::npos) return out << '\'' << text << '\'';
    return out << text;
}

path join_checked(const path& base, const std::string& name, std::error_code& ec) {
    // Parsing drops ".", so "." and "./" end up without components and are refused just like an
    // empty name, while "a/./b" is accepted as a/b.
    path relative(name);
    // A NUL would end the name at the system call: "..\0" would reach it as "..".
    bool refused = relative.components.empty() || !relative.root.empty() || relative.holds_nul();
    // Refused wherever it stands: even a/../b, which would stay inside, is rejected.
    for (const std::string& c : relative.components)
        refused = refused || c == "..";
    if (refused) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    ec.clear();
    // base is taken as it is, neither normalised nor checked; a ".." already in it stays in the
    // result.
    path out = base;
    out.components.insert(out.components.end(), relative.components.begin(), relative.components.end());
    return out;
}

}  // namespace orvane::filesystem
