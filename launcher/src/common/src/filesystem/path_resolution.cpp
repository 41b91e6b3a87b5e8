/*
 * Turns paths into comparable form by asking the file tree behind base_filesystem. canonical()
 * replaces links one at a time and does the real work. weakly_canonical() splits off the missing
 * end of a path and hands it the rest. relative() and is_prefix_of() bring both arguments into
 * that form first, then compare component by component.
 */
#include "filesystem/path_resolution.h"

#include <cerrno>

namespace orvane::filesystem {

namespace {

void append(path& p, std::vector<std::string>::const_iterator first, std::vector<std::string>::const_iterator last) {
    p.components.insert(p.components.end(), first, last);
}

}  // namespace

path canonical(base_filesystem& fs, const path& p, std::error_code& ec) {
    path form = p;
    if (p.root.empty()) {
        form = fs.canonical(p, ec);
        if (ec) return {};
    }

    // Existence is settled before the walk: symlink_status() can report a missing entry without an
    // error, as posix_filesystem does, so the loop alone would accept it.
    std::error_code query_ec;
    file_status st = fs.status(form, query_ec);
    if (query_ec) {
        ec = query_ec;
        return {};
    }
    if (is_missing(st)) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return {};
    }

    // Each restart replaces one link by its target, in the order the system resolved them.
    for (int restarts = 0;; ++restarts) {
        path result;
        result.root = form.root;
        bool restarted = false;
        for (std::size_t i = 0; i < form.components.size() && !restarted; ++i) {
            const std::string& c = form.components[i];
            if (c == ".") continue;
            if (c == "..") {
                // The parts in result are already free of links, so dropping the last one is the
                // real parent. At the root there is nothing to drop and ".." stays there.
                if (!result.components.empty()) result.components.pop_back();
                continue;
            }
            result.components.push_back(c);
            std::error_code link_ec;
            st = fs.symlink_status(result, link_ec);
            if (link_ec) {
                ec = link_ec;
                return {};
            }
            if (st.type != file_type::symlink) continue;

            path target = fs.read_symlink(result, ec);
            if (ec) return {};
            // Forty links may be replaced; meeting one more gives ELOOP.
            if (restarts == max_symlink_restarts) {
                ec = std::error_code(ELOOP, std::generic_category());
                return {};
            }
            // The target is joined to the link's parent. With /a/link/x and link pointing to ../b,
            // next becomes /a/../b/x, and the following pass gives /b/x.
            result.components.pop_back();
            path next = result;
            next /= target;
            append(next, form.components.begin() + static_cast<std::ptrdiff_t>(i + 1), form.components.end());
            form = std::move(next);
            restarted = true;
        }
        if (!restarted) {
            ec.clear();
            return result;
        }
    }
}

path weakly_canonical(base_filesystem& fs, const path& p, std::error_code& ec) {
    path head = p;
    std::vector<std::string> tail;
    while (!head.components.empty()) {
        std::error_code query_ec;
        file_status st = fs.status(head, query_ec);
        if (query_ec) {
            ec = query_ec;
            return {};
        }
        if (!is_missing(st)) break;
        // Parts come off the end, so each goes in front to keep their order: with only /a present,
        // /a/new/x leaves head /a and tail new, x.
        tail.insert(tail.begin(), head.components.back());
        head.components.pop_back();
    }
    if (head.components.empty()) {
        ec.clear();
        return p.lexically_normal();
    }

    std::error_code canonical_ec;
    head = canonical(fs, head, canonical_ec);
    if (canonical_ec) {
        ec = canonical_ec;
        return {};
    }
    ec.clear();
    if (tail.empty()) return head;
    bool dotted = false;
    for (const std::string& c : tail)
        dotted = dotted || c == "." || c == "..";
    append(head, tail.begin(), tail.end());
    // ".." in the missing part can only be resolved as text: /a/new/../y becomes /a/y.
    return dotted ? head.lexically_normal() : head;
}

path absolute(base_filesystem& fs, const path& p, const path& base, std::error_code& ec) {
    if (!p.root.empty()) return p;
    // Only base is resolved; p is joined as given and need not exist.
    path result = fs.canonical(base, ec);
    result /= p;
    return result;
}

path relative(base_filesystem& fs, const path& p, const path& base, std::error_code& ec) {
    ec.clear();
    path from = weakly_canonical(fs, p, ec);
    if (ec) return p;
    path to = weakly_canonical(fs, base, ec);
    if (ec) return p;
    if (from.root != to.root) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return p;
    }
    // For /a/b/c against /a/d, same is 1: one "../" leaves d, then b and c follow.
    std::size_t same = 0;
    while (same < from.components.size() && same < to.components.size() && from.components[same] == to.components[same])
        ++same;
    std::string ups;
    for (std::size_t i = same; i < to.components.size(); ++i)
        ups += "../";
    path result(ups);
    append(result, from.components.begin() + static_cast<std::ptrdiff_t>(same), from.components.end());
    return result;
}

bool is_prefix_of(base_filesystem& fs, const path& prefix, const path& p, std::error_code& ec) {
    path outer = weakly_canonical(fs, prefix, ec);
    if (ec) return false;
    path inner = weakly_canonical(fs, p, ec);
    if (ec) return false;
    // Whole components are compared, so /ab is not below /a, while equal paths count as a prefix.
    if (outer.root != inner.root || inner.components.size() < outer.components.size()) return false;
    for (std::size_t i = 0; i < outer.components.size(); ++i)
        if (outer.components[i] != inner.components[i]) return false;
    return true;
}

}  // namespace orvane::filesystem
