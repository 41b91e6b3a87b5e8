/*
 * Checks the free functions that resolve paths through a filesystem given as their first argument:
 * canonical, weakly_canonical, relative, is_prefix_of and absolute. The fixture builds a small
 * tree with absolute, relative and chained links, and results are compared with fixed paths or
 * with what readlink and realpath print for the same input. One test passes a filesystem that
 * answers with links without end, to reach the restart limit. Where ec starts as stale(), a
 * success has to clear it.
 */
#include "filesystem/path_resolution.h"

#include "command.h"
#include "fs_test_helpers.h"
#include "filesystem/posix_filesystem.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

namespace {

using namespace fstest;

// A default error_code holds 0 in the system category, which is also what clear() leaves; a 0 in
// another category would compare unequal.
const std::error_code cleared;

// The first line a program prints.
std::string first_line(const std::vector<std::string>& argv) {
    // With no newline in the output, find gives npos and substr returns the whole text.
    const std::string out = testsupport::capture(argv).out;
    return out.substr(0, out.find('\n'));
}

class PathResolution : public ::testing::Test {
protected:
    void SetUp() override {
        // root/a/b/c, root/a/d, root/x/y, root/x/b; a/l -> <root>/x/y; rel -> a/b (relative)
        for (const char* d : {"a", "a/b", "a/b/c", "a/d", "x", "x/y", "x/b"})
            dir.mkdir(d);
        // The first link holds an absolute target, the next two relative ones. "chain" goes
        // through another link: rel leads to a/b, ".." from there is a, so chain ends at a/d and
        // not at a "d" beside rel.
        dir.link(dir.native("x/y"), "a/l");
        dir.link("a/b", "rel");
        dir.link("rel/../d", "chain");
        std::error_code ec;
        real = fsys.canonical(dir.at(), ec);  // the temporary folder may itself lie behind links
    }
    // Expected results are built on the resolved root with this, while inputs use dir.at(), which
    // may still contain links.
    fs::path at(const std::string& name) const { return real / name; }

    fs::posix_filesystem fsys;
    Folder dir;
    fs::path real;
};

TEST_F(PathResolution, CanonicalAgreesWithReadlink) {
    std::error_code ec = stale();
    // The portable form needs the extra slashes: "/proc/self" would take "proc" as the root. The
    // child process is asked about this process by number, because /proc/self would be the child
    // itself.
    fs::path exe = fs::canonical(fsys, fs::path::from_portable_string("///proc/self/exe"), ec);
    EXPECT_EQ(ec, cleared);
    EXPECT_EQ(exe.string(), first_line({"readlink", "-f", "/proc/" + std::to_string(::getpid()) + "/exe"}));

    // For example rel/../../x/y/.. goes to a/b, up to a, up to the root, down to x/y and up to x.
    // Dropping "rel/.." as text would climb one level too far.
    const char* cases[] = {"a/l/../b", "a/l", "rel/c", "chain", "a/./b/../d", "rel/../../x/y/..", "a/l/../../a"};
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        ec = stale();
        fs::path result = fs::canonical(fsys, dir.at(name), ec);
        EXPECT_EQ(ec, cleared);
        EXPECT_EQ(result.string(), first_line({"readlink", "-f", dir.native(name)}));
    }
    // /a/l/../b with l -> /x/y is /x/b: ".." after a link applies to the link's target.
    EXPECT_EQ(fs::canonical(fsys, dir.at("a/l/../b"), ec), at("x/b"));
}

TEST_F(PathResolution, CanonicalFailures) {
    std::error_code ec;
    EXPECT_TRUE(fs::canonical(fsys, dir.at("a/missing"), ec).empty());
    EXPECT_EQ(ec, errc(ENOENT));
    // Each link names the other, so the walk can never arrive at a real entry.
    dir.link("loop2", "loop1");
    dir.link("loop1", "loop2");
    EXPECT_TRUE(fs::canonical(fsys, dir.at("loop1"), ec).empty());
    EXPECT_EQ(ec, errc(ELOOP));

    // A relative input is made absolute by the interface first.
    fs::path before = fsys.current_path(ec);
    // The working directory belongs to the whole process, hence the restore at the end. From a,
    // "l/../b" passes through x/y and ends at x/b.
    ASSERT_TRUE(fsys.set_current_path(dir.at("a"), ec));
    fs::path relative_result = fs::canonical(fsys, "l/../b", ec);
    EXPECT_EQ(ec, cleared);
    EXPECT_EQ(relative_result, fsys.canonical("l/../b", ec));
    ASSERT_TRUE(fsys.set_current_path(before, ec));
}

// A tree that keeps answering with one more link, as one that changes under the walk could.
struct endless_links : fs::posix_filesystem {
    // Counts the links read, so that the test can see where the walk gave up.
    int reads = 0;
    fs::file_status status(const fs::path&, std::error_code& ec) override {
        ec.clear();
        return {fs::file_type::directory, 1};
    }
    fs::file_status symlink_status(const fs::path&, std::error_code& ec) override {
        ec.clear();
        return {fs::file_type::symlink, 1};
    }
    fs::path read_symlink(const fs::path&, std::error_code& ec) override {
        ++reads;
        ec.clear();
        // A relative target keeps the walk in the same folder, at a name that reads as a link
        // again.
        return "next";
    }
};

TEST_F(PathResolution, CanonicalBoundsItsRestarts) {
    endless_links links;
    std::error_code ec;
    EXPECT_TRUE(fs::canonical(links, "/start", ec).empty());
    EXPECT_EQ(ec, errc(ELOOP));
    // The limit is noticed on the link after the last permitted restart, so one more link is read
    // than restarts are allowed.
    EXPECT_EQ(links.reads, fs::max_symlink_restarts + 1);
}

TEST_F(PathResolution, WeaklyCanonical) {
    struct Case {
        fs::path in;
        fs::path out;
    };
    // Links in the existing part are resolved and the missing rest is kept: a/l/new/file becomes
    // x/y/new/file. A ".." after a missing name simply cancels it. A relative input whose first
    // name does not exist stays relative.
    const Case cases[] = {
        {dir.at("a/missing/../b"), at("a/b")}, {dir.at("a/l/new/file"), at("x/y/new/file")}, {dir.at("a/b"), at("a/b")},
        {"no_such_first/../x/./y", "x/y"},     {"/no_such_first/z", "/no_such_first/z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.string());
        std::error_code ec = stale();
        EXPECT_EQ(fs::weakly_canonical(fsys, c.in, ec), c.out);
        EXPECT_EQ(ec, cleared);
    }
}

TEST_F(PathResolution, AFailingStatusQueryEndsTheResolution) {
    RUN_UNPRIVILEGED();
    dir.mkdir("locked");
    dir.mkdir("locked/inside");
    ::chmod(dir.native("locked").c_str(), 0);
    // The last name does not exist, but behind a locked folder that cannot be known, so the answer
    // has to be EACCES and not "missing".
    const fs::path blocked = dir.at("locked/inside/missing");
    std::error_code ec;
    EXPECT_TRUE(fs::canonical(fsys, blocked, ec).empty());
    EXPECT_EQ(ec, errc(EACCES));
    ec.clear();
    EXPECT_TRUE(fs::weakly_canonical(fsys, blocked, ec).empty());
    EXPECT_EQ(ec, errc(EACCES));
    ec.clear();
    // On failure relative hands the input back unchanged, where the two functions above return an
    // empty path.
    EXPECT_EQ(fs::relative(fsys, blocked, dir.at("a"), ec), blocked);
    EXPECT_EQ(ec, errc(EACCES));
    ec.clear();
    EXPECT_FALSE(fs::is_prefix_of(fsys, dir.at("a"), blocked, ec));
    EXPECT_EQ(ec, errc(EACCES));
    ::chmod(dir.native("locked").c_str(), 0755);
}

TEST_F(PathResolution, RelativeAgreesWithRealpath) {
    // realpath runs with -m below because some of these names do not exist. By hand, a/b/c against
    // a/d is ../b/c, and a against a/b/c is "../..".
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/c", "a/d"},
        {"a/b", "a/b"},
        {"a", "a/b/c"},
        {"a/l", "x"},
        {"rel/c", "a"},
        {"x/y/new", "a/d"},
        {"a/missing/../b", "x/b"},
        {"", "a/b/c"},
        {"chain", "x/y"},
        {"a/b/c/new1/new2", "a/b/c"},
    };
    for (const auto& [p, base] : cases) {
        SCOPED_TRACE(std::string(p) + " against " + base);
        std::error_code ec = stale();
        fs::path result = fs::relative(fsys, dir.at(p), dir.at(base), ec);
        EXPECT_EQ(ec, cleared);
        EXPECT_EQ(result.string(), first_line({"realpath", "-m", "--relative-to=" + dir.native(base), dir.native(p)}));
    }
    std::error_code ec;
    // Equal paths give an empty path. The comparison above cannot show that, since an empty path
    // prints as ".", just what realpath prints.
    EXPECT_TRUE(fs::relative(fsys, dir.at("a/b"), dir.at("a/b"), ec).empty());
    EXPECT_EQ(fs::relative(fsys, "no_such_rel/x", dir.at("a"), ec).string(), "no_such_rel/x");
    EXPECT_EQ(ec, errc(ENOENT));
}

TEST_F(PathResolution, IsPrefixOfAndAbsolute) {
    struct Case {
        std::string prefix, p;
        bool expected;
    };
    // Whole components are compared after resolution: a is no prefix of ab, x/y holds a/l/sub
    // because l leads to x/y, and a/missing/../../x has left a by the time it is compared.
    const Case cases[] = {
        {"a", "a/b", true}, {"a/b", "a", false},      {"a", "a", true},
        {"a", "ab", false}, {"x/y", "a/l/sub", true}, {"a", "a/missing/../../x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix + " over " + c.p);
        std::error_code ec = stale();
        EXPECT_EQ(fs::is_prefix_of(fsys, dir.at(c.prefix), dir.at(c.p), ec), c.expected);
        EXPECT_EQ(ec, cleared);
    }

    std::error_code ec = stale();
    EXPECT_EQ(fs::absolute(fsys, "/rooted/x", dir.at("a"), ec).string(), "/rooted/x");
    EXPECT_EQ(ec, stale());  // untouched
    // The base is resolved before the join: a/l/.. is x, which gives x/b/c.
    EXPECT_EQ(fs::absolute(fsys, "b/c", dir.at("a/l/.."), ec), at("x/b/c"));
    EXPECT_EQ(ec, cleared);
    // An unusable base leaves the input relative and reports the error, so the result may be taken
    // as absolute only after looking at ec.
    EXPECT_EQ(fs::absolute(fsys, "b/c", dir.at("missing"), ec).string(), "b/c");
    EXPECT_EQ(ec, errc(ENOENT));
}

}  // namespace
