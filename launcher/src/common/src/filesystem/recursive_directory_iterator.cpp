#include "filesystem/recursive_directory_iterator.h"

namespace orvane::filesystem {

recursive_directory_iterator::recursive_directory_iterator(const path& root, std::error_code& ec)
    : ec_(&ec), directory_(root) {
    push_level(root);
}

recursive_directory_iterator& recursive_directory_iterator::operator++() {
    increment();
    return *this;
}

void recursive_directory_iterator::increment() {
    if (at_end()) return;
    // A step after a reported failure goes on with the next entry.
    ec_->clear();
    if (descend_pending_) {
        descend_pending_ = false;
        push_level(todo_->levels.back().entry);
        return;
    }
    if (advance() || *ec_) return;
    pop_level();
}

void recursive_directory_iterator::push_level(const path& dir) {
    std::unique_ptr<base_directory> opened = get_filesystem().open_directory(dir, *ec_);
    if (*ec_ || !opened) return;
    directory_ = dir;
    path placeholder = dir;
    placeholder.components.push_back("NULL");
    if (!todo_) todo_ = std::make_shared<rdi_todo>();
    // A deque keeps `dir` (possibly the back level's entry) valid while a level is added.
    todo_->levels.push_back(level{std::move(opened), std::move(placeholder)});
    if (!advance() && !*ec_) pop_level();
}

bool recursive_directory_iterator::advance() {
    level& back = todo_->levels.back();
    std::string name;
    bool found = back.directory->next(*ec_, name);
    if (*ec_) {
        end_walk();
        return false;
    }
    if (!found) return false;
    back.entry = back.entry.parent_path() / name;
    file_status st = get_filesystem().symlink_status(back.entry, *ec_);
    if (*ec_) {
        end_walk();
        return false;
    }
    if (st.type == file_type::directory) descend_pending_ = true;
    return true;
}

void recursive_directory_iterator::pop_level() {
    while (todo_ && todo_->levels.back().directory->at_end()) {
        todo_->levels.pop_back();
        if (todo_->levels.empty()) {
            end_walk();
            return;
        }
        if (!advance() && *ec_) return;
    }
}

void recursive_directory_iterator::end_walk() {
    // Copies share the levels: emptying them ends the walk for every copy.
    todo_->levels.clear();
    todo_.reset();
    descend_pending_ = false;
}

}  // namespace orvane::filesystem
