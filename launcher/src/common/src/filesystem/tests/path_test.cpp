/*
 * Checks the path type as a plain value, by text alone and without looking at the disk. A path is
 * a root string plus a list of components; parsers for native, portable and Windows text fill
 * them, and three printers turn them back into text. The tests are tables of inputs with expected
 * parts or printed forms, covering parsing, UTF-16 input, names, ordering, normalising and
 * joining. The last two cover joins that must stay inside a folder and the detection of NUL bytes.
 */
#include "filesystem/path.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utf8.h>

namespace fs = orvane::filesystem;

namespace {

// Selects the factory that parse() uses. Failure traces show it as a number: 0 native, 1 portable,
// 2 windows.
enum class Parser { native, portable, windows };

fs::path parse(Parser parser, const std::string& text) {
    switch (parser) {
    case Parser::native:
        return fs::path(text);
    case Parser::portable:
        return fs::path::from_portable_string(text);
    case Parser::windows:
        return fs::path::from_windows_string(text);
    }
    // Reached only with a value outside the enumerators; it gives the function a return on every
    // path.
    return {};
}

// root and components are the expected parsed parts, with an empty root for a relative path; the
// last three strings are the expected prints of that one path.
struct ParseCase {
    std::string text;
    Parser parser;
    std::string root;
    std::vector<std::string> components;
    std::string native, portable, windows;
};

// Two backslashes once the escapes are read: the root of a network share path.
const std::string unc = "\\\\";

TEST(Path, ParsesAndPrintsEachForm) {
    // Empty and "." components vanish in parsing, ".." stays. Portable text is a slash, the root,
    // then each component after a slash, so root "/" with proc prints as "///proc" and root "C"
    // with x as "/C/x". Native text shows no root but "/", so "/C/x" prints as "/x" and cannot be
    // read back to the same path.
    const ParseCase cases[] = {
        {"", Parser::native, "", {}, ".", "", "."},
        {"", Parser::portable, "", {}, ".", "", "."},
        {"", Parser::windows, "", {}, ".", "", "."},
        {".", Parser::native, "", {}, ".", "", "."},
        {"/", Parser::native, "/", {}, "/", "//", "/:"},
        {"//a///b/", Parser::native, "/", {"a", "b"}, "/a/b", "///a/b", "/:\\a\\b"},
        {"a/./b/../c", Parser::native, "", {"a", "b", "..", "c"}, "a/b/../c", "a/b/../c", "a\\b\\..\\c"},
        {"../x", Parser::native, "", {"..", "x"}, "../x", "../x", "..\\x"},
        {"///proc/self/exe",
         Parser::portable,
         "/",
         {"proc", "self", "exe"},
         "/proc/self/exe",
         "///proc/self/exe",
         "/:\\proc\\self\\exe"},
        {"//", Parser::portable, "/", {}, "/", "//", "/:"},
        {"/", Parser::portable, "/", {}, "/", "//", "/:"},
        {"/C/x", Parser::portable, "C", {"x"}, "/x", "/C/x", "C:\\x"},
        {"/C", Parser::portable, "C", {}, "/", "/C", "C:"},
        {"/proc/self", Parser::portable, "proc", {"self"}, "/self", "/proc/self", "proc:\\self"},
        {"C:\\a/b", Parser::windows, "C", {"a", "b"}, "/a/b", "/C/a/b", "C:\\a\\b"},
        {unc + "srv\\share",
         Parser::windows,
         unc,
         {"srv", "share"},
         "/srv/share",
         "/" + unc + "/srv/share",
         unc + "srv\\share"},
        {"\\a", Parser::windows, "", {"a"}, "a", "a", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input: [" + c.text + "] parser " + std::to_string(static_cast<int>(c.parser)));
        fs::path p = parse(c.parser, c.text);
        EXPECT_EQ(p.root, c.root);
        EXPECT_EQ(p.components, c.components);
        EXPECT_EQ(p.string(), c.native);
        EXPECT_EQ(p.portable_string(), c.portable);
        EXPECT_EQ(p.windows_string(), c.windows);
        // The portable text always restores the same path.
        EXPECT_EQ(fs::path::from_portable_string(p.portable_string()), p);
    }
}

TEST(Path, WideConstructorsConvertUtf16) {
    // U+00E9 and the surrogate pair of U+1F600.
    std::wstring wide = L"/d\u00e9/";
    // The two halves are added as separate units because wchar_t has 32 bits on Linux, where a
    // literal would hold U+1F600 as one unit instead of the pair the conversion expects.
    wide += static_cast<wchar_t>(0xD83D);
    wide += static_cast<wchar_t>(0xDE00);
    fs::path p = fs::path::from_wstring(wide);
    EXPECT_EQ(p.string(), "/d\xC3\xA9/\xF0\x9F\x98\x80");
    EXPECT_EQ(fs::path::from_portable_wstring(L"///a/b").string(), "/a/b");
    EXPECT_EQ(fs::path::from_windows_wstring(L"C:\\x").portable_string(), "/C/x");
    // Half a pair has no UTF-8 form; the conversion throws instead of putting in a replacement.
    std::wstring lone_surrogate(1, static_cast<wchar_t>(0xD83D));
    EXPECT_THROW(fs::path::from_wstring(lone_surrogate), utf8::exception);
}

TEST(Path, ExtensionAndStem) {
    struct Case {
        fs::path p;
        std::string extension, stem;
    };
    // Only the last component counts, so the dot in dir.d is ignored. A leading dot starts a name,
    // not an extension. ".." is split like any other name at its last dot, which differs from
    // std::filesystem, where it has no extension.
    const Case cases[] = {
        {"a.tar.gz", ".gz", "a.tar"}, {".bashrc", "", ".bashrc"},    {"a.", ".", "a"}, {"..", ".", "."}, {"/", "", "/"},
        {"dir.d/name", "", "name"},   {"/x/log.txt", ".txt", "log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p.string());
        EXPECT_EQ(c.p.extension(), c.extension);
        EXPECT_EQ(c.p.stem(), c.stem);
    }
}

TEST(Path, CompareOrdersRootsThenComponents) {
    struct Case {
        fs::path a, b;
        int expected;
    };
    // The root decides first, then the components one by one: b comes after a/z because b is
    // greater than a, whatever the length. The byte 0xC3 sorts after "z" (0x7A); as a signed char
    // it would be negative and sort before it.
    const Case cases[] = {
        {"a", "/a", -1},      {"a", "a/b", -1}, {"a/b", "a/c", -1},   {"a/c", "a/b", 1},
        {"/x", "/x", 0},      {"b", "a/z", 1},  {"\xC3\xA9", "z", 1},  // unsigned bytes
        {fs::path(), ".", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.portable_string() + " vs " + c.b.portable_string());
        EXPECT_EQ(c.a.compare(c.b), c.expected);
        // Swapping the sides must flip the sign exactly, or sorted containers of paths would
        // misbehave.
        EXPECT_EQ(c.b.compare(c.a), -c.expected);
        EXPECT_EQ(c.a < c.b, c.expected < 0);
        EXPECT_EQ(c.a == c.b, c.expected == 0);
    }
}

TEST(Path, LexicallyNormal) {
    struct Case {
        fs::path in;
        std::string out;
    };
    // A ".." removes the name before it. With none left it is kept in a relative path, so a/../..
    // gives "..", and dropped at the root, so /../x gives /x.
    const Case cases[] = {
        {"a/b/../../c", "c"}, {"a/../..", ".."},      {"a/../b/..", "."},       {"/../x", "/x"},
        {"../a/..", ".."},    {"/a/..", "/"},         {"a/b/c/../../d", "a/d"}, {"../../a", "../../a"},
        {"a/b/../..", "."},   {"/a/b/../../..", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.string());
        fs::path n = c.in.lexically_normal();
        EXPECT_EQ(n.string(), c.out);
        EXPECT_EQ(n.root, c.in.root);
    }
    // The "." in the table is only how an empty path prints; the result holds no component at all.
    EXPECT_TRUE(fs::path("a/../b/..").lexically_normal().empty());
}

TEST(Path, AppendAndJoin) {
    struct Case {
        fs::path left, right;
        std::string out;
    };
    // A right side with a root replaces the left one. ".." is appended as it stands and not
    // folded, since x may be a link.
    const Case cases[] = {
        {"a", "/b", "/b"},       {"/a", "b/c", "/a/b/c"}, {"a", fs::path(), "a"},
        {"x", "../y", "x/../y"}, {fs::path(), "a", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left.string() + " /= " + c.right.string());
        fs::path p = c.left;
        p /= c.right;
        EXPECT_EQ(p.string(), c.out);
        // An empty right side prints as ".", which parses back to an empty path, so this join also
        // leaves the left side as it was.
        EXPECT_EQ((c.left / c.right.string()).string(), c.right.empty() ? c.left.string() : c.out);
    }
    EXPECT_EQ((fs::path("/opt/app") / "lib/liblauncher.so").string(), "/opt/app/lib/liblauncher.so");
    EXPECT_EQ(fs::path("/a/b").parent_path().string(), "/a");
    EXPECT_EQ(fs::path("/").parent_path().string(), "/");
}

TEST(Path, StreamOutputQuotesSpaces) {
    struct Case {
        fs::path p;
        std::string out;
    };
    const Case cases[] = {{"/tmp/my dir", "'/tmp/my dir'"}, {fs::path(), "."}, {"/tmp/x", "/tmp/x"}};
    for (const auto& c : cases) {
        std::ostringstream text;
        text << c.p;
        EXPECT_EQ(text.str(), c.out);
    }
}

TEST(Path, CheckedJoinKeepsNamesInsideTheFolder) {
    const fs::path base("/install/core");
    struct Case {
        std::string name;
        std::string out;
    };
    // Dots inside a longer name are harmless: only a component that is exactly ".." is refused.
    const Case accepted[] = {
        {"lib/liblauncher.so", "/install/core/lib/liblauncher.so"},
        {"./a//b/", "/install/core/a/b"},
        {"..data/x..", "/install/core/..data/x.."},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.name);
        std::error_code ec = std::make_error_code(std::errc::io_error);
        EXPECT_EQ(fs::join_checked(base, c.name, ec).string(), c.out);
        EXPECT_FALSE(ec);
    }
    using namespace std::string_literals;
    // Refused are names that add nothing, rooted names, those with a ".." component even where the
    // result would stay inside, as in a/b/../c, and those holding a NUL. The s suffix keeps the
    // bytes after each NUL in the string.
    for (const std::string& name : {""s, "."s, "/"s, "/etc/passwd"s, "//etc"s, ".."s, "../x"s, "a/../../x"s, "a/.."s,
                                    "a/b/../c"s, "..\0"s, "a/..\0/b"s, "\0"s, "x\0y"s, "a/\0"s}) {
        SCOPED_TRACE(testing::PrintToString(name));
        std::error_code ec;
        EXPECT_TRUE(fs::join_checked(base, name, ec).empty());
        EXPECT_EQ(ec, std::errc::invalid_argument);
    }
}

TEST(Path, HoldsNul) {
    using namespace std::string_literals;
    EXPECT_FALSE(fs::path("/a/b").holds_nul());
    EXPECT_FALSE(fs::path().holds_nul());
    EXPECT_TRUE(fs::path("/a/..\0"s).holds_nul());
    // Here the NUL sits in the root, "C\0", so looking through the components alone would miss it.
    EXPECT_TRUE(fs::path::from_portable_string("/C\0/x"s).holds_nul());
}

}  // namespace
