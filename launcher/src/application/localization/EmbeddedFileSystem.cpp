/*
 * Answers name lookups from one map that every handle points to. The first getLocaleFileSystem
 * call has buildLocaleIndex fill it by way of indexFiles; exists and open then normalize the asked
 * name and search the map, which they only read.
 */
#include "application/localization/EmbeddedFileSystem.h"

#include "utils/support/NoDestructor.h"

#include <system_error>

namespace localization {

namespace detail {

std::string normalizeName(std::string name) {
    std::size_t lead = 0;
    while (lead < name.size() && name[lead] == '/')
        ++lead;
    name.erase(0, lead);
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    // Removing the first character of the first "//" until none is left keeps one slash of each
    // run; one pass from the left does the same.
    std::string out;
    out.reserve(name.size());
    // A slash is dropped when the last kept character is one too: "a///b" gives "a/b".
    for (const char c : name)
        if (c != '/' || out.empty() || out.back() != '/') out += c;
    return out;
}

void indexFiles(EmbeddedIndex& index, const GeneratedFile* files, std::size_t count) {
    auto* root = new EmbeddedEntry{EmbeddedEntry::Kind::Directory, {}, {}};
    index.emplace("", root);
    for (std::size_t i = 0; i < count; ++i) {
        const char* begin = reinterpret_cast<const char*>(files[i].data);
        // The entry points into files[i].data without copying, so that array must outlive the
        // index.
        auto* entry = new EmbeddedEntry{EmbeddedEntry::Kind::File, EmbeddedFile(begin, begin + files[i].size), {}};
        root->children.emplace_back(files[i].name);
        // Names go in unchanged while lookups are normalized, so a listed name with a leading
        // slash could never be found.
        index.emplace(files[i].name, entry);
    }
}

}  // namespace detail

bool EmbeddedFileSystem::exists(const std::string& name) const {
    return index_->count(detail::normalizeName(name)) != 0;
}

EmbeddedFile EmbeddedFileSystem::open(const std::string& name) const {
    const auto entry = index_->find(detail::normalizeName(name));
    // The root is found under "" but has no bytes, hence the check of its kind.
    if (entry == index_->end() || entry->second->kind != EmbeddedEntry::Kind::File)
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), name);
    return entry->second->file;
}

EmbeddedFileSystem getLocaleFileSystem() {
    static util::NoDestructor<EmbeddedIndex> index([] {
        EmbeddedIndex built;
        buildLocaleIndex(built);
        return built;
    }());
    // The handle holds only a pointer to the static map, so copies of it stay valid.
    return EmbeddedFileSystem(&*index);
}

}  // namespace localization
