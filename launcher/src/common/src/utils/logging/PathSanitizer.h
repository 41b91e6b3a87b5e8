#pragma once
// util::PathSanitizer: turns a path into its short log text.
//
// A registered prefix is replaced by its alias (prefixes with more components are tried first).
// Any other path prints as "/" + "..." + "/" + its last component, relative or absolute:
//   /home/u/.local/launcher_log.txt  ->  /.../launcher_log.txt
//   logs/launcher_log.txt            ->  /.../launcher_log.txt
//   /                                ->  /
//   (empty path)                     ->  (empty text)
// Thread-safe (own mutex); never takes the string sanitizer's lock.
#include <map>
#include <string>

#include "filesystem/path.h"
#include "utils/support/ThreadAnnotations.h"

namespace util {

class PathSanitizer {
public:
    // The function-local static instance.
    static PathSanitizer& getInstance();

    // Registers `prefix` with `alias`, or replaces the alias of an equal prefix.
    void add(const orvane::filesystem::path& prefix, const std::string& alias) EXCLUDES(mutex_);

    // The log text of `p` (see above).
    std::string sanitize(const orvane::filesystem::path& p) EXCLUDES(mutex_);

private:
    struct Order {
        bool operator()(const orvane::filesystem::path& a, const orvane::filesystem::path& b) const;
    };
    util::Mutex mutex_;
    std::map<orvane::filesystem::path, std::string, Order> table_ GUARDED_BY(mutex_);
};

}  // namespace util
