#pragma once
// orvane::filesystem::recursive_directory_iterator: a depth-first, pre-order walk below a root
// directory through get_filesystem(). Yields every entry (the root itself excepted) in the order
// the directories give them; enters real subdirectories only, never a symbolic link.
//
// Every filesystem call reports into the caller's error_code, which must outlive the iterator.
// A failure to read a name or to query an entry ends the walk (end iterator, error in ec); a
// subdirectory that cannot be opened leaves the iterator on its entry with the error in ec.
// Check ec after every step. Copies share the walk (an input iterator).
#include "filesystem/base_filesystem.h"

#include <deque>
#include <memory>

namespace orvane::filesystem {

class recursive_directory_iterator {
public:
    struct level {
        std::unique_ptr<base_directory> directory;
        path entry;
    };
    struct rdi_todo {
        std::deque<level> levels;  // the root at the front, the directory being read at the back
    };

    // The end iterator.
    recursive_directory_iterator() = default;
    // On the first entry of root, or the end iterator (empty or unreadable root, error in ec).
    recursive_directory_iterator(const path& root, std::error_code& ec);

    const path& operator*() const { return todo_->levels.back().entry; }
    const path* operator->() const { return &todo_->levels.back().entry; }
    recursive_directory_iterator& operator++();
    void increment();

    // A copy also sees the end once any copy has walked past the last entry.
    bool at_end() const { return !todo_ || todo_->levels.empty(); }
    // Equal when both are at the end, or when both share the same walk.
    friend bool operator==(const recursive_directory_iterator& a, const recursive_directory_iterator& b) {
        return a.at_end() ? b.at_end() : a.todo_ == b.todo_;
    }

    // The directory most recently opened: the root right after construction.
    const path& directory() const { return directory_; }

private:
    void push_level(const path& dir);
    bool advance();
    void pop_level();
    void end_walk();

    std::error_code* ec_ = nullptr;
    std::shared_ptr<rdi_todo> todo_;
    path directory_;
    bool descend_pending_ = false;
};

}  // namespace orvane::filesystem
