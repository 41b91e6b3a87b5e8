#pragma once
// orvane::filesystem::path: a parsed path, a root plus a list of components. Never touches the disk.
//
// Invariants kept by every parser: no component is empty, no component is "."; ".." is an
// ordinary component (only lexically_normal removes it). The empty path has no root and no
// components.
//
// Text forms:
//   native    "/" separates, an absolute path starts with "/"          (handed to system calls)
//   portable  the root is its own first segment: "///proc/self/exe"  (stable keys, fixed paths)
//   windows   drive letter or two backslashes as root, "\" separates  (never used on Linux)
//
//   text           parser    root   components   native   portable
//   ""             any       ""     -            .        ""
//   "//a///b/"     native    "/"    a, b         /a/b     ///a/b
//   "a/./b/../c"   native    ""     a, b, .., c  a/b/../c a/b/../c
//   "/C/x"         portable  "C"    x            /x       /C/x
//
// Joining (/=): a right-hand path with a root replaces this one; otherwise its components are
// appended ("x" /= "../y" gives x/../y). Names that come from outside (a manifest) are joined
// with join_checked instead, which refuses anything that could leave the base folder.
#include <iosfwd>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::filesystem {

class path {
public:
    std::vector<std::string> components;
    // "" relative; "/" absolute native; otherwise a root name (portable or windows).
    std::string root;

    path() = default;
    // Parses native text.
    path(const std::string& native);
    path(const char* native);

    static path from_portable_string(const std::string& text);
    static path from_windows_string(const std::string& text);
    // Each wchar_t is taken as one UTF-16 unit; invalid UTF-16 throws utfcpp's exception.
    static path from_wstring(const std::wstring& text);
    static path from_portable_wstring(const std::wstring& text);
    static path from_windows_wstring(const std::wstring& text);

    // Native form: any non-empty root prints "/"; the empty path prints ".".
    std::string string() const;
    // Portable form: "/" + root + "/" + components; the empty path prints "".
    std::string portable_string() const;
    std::string windows_string() const;

    // -1, 0 or 1: roots first, then components pairwise (unsigned bytes), shorter first.
    int compare(const path& other) const;

    // Of the last component (or of the root when there are none): from the last '.' on,
    // unless there is none or it is the first character ("a.tar.gz" -> ".gz", ".bashrc" -> "").
    std::string extension() const;
    // The name without extension() ("a.tar.gz" -> "a.tar", ".bashrc" -> ".bashrc").
    std::string stem() const;

    // Drops ".", collapses "x/.." pairs, and drops leading ".." of a rooted path:
    // a/b/../../c -> c, a/../.. -> .., /../x -> /x, /a/.. -> /.
    path lexically_normal() const;

    // The same root without the last component.
    path parent_path() const;
    // No root and no components.
    bool empty() const { return root.empty() && components.empty(); }
    // True when the root or a component holds a NUL byte: no system call can name such a path
    // (the text would end at the NUL).
    bool holds_nul() const;

    path& operator/=(const path& other);

    friend bool operator==(const path& a, const path& b) { return a.compare(b) == 0; }
    friend bool operator<(const path& a, const path& b) { return a.compare(b) < 0; }
};

// A copy of p with `name` (native text) joined by the rules of /=.
path operator/(const path& p, const std::string& name);

// Writes the native form, in single quotes when it contains a space.
std::ostream& operator<<(std::ostream& out, const path& p);

// Joins a name from outside (a manifest) below `base`. Refuses, with std::errc::invalid_argument
// and an empty result, a name that is empty (no components), rooted, holds a NUL byte or has any
// ".." component, so the result always lies inside `base`. Clears ec on success.
[[nodiscard]] path join_checked(const path& base, const std::string& name, std::error_code& ec);

}  // namespace orvane::filesystem
