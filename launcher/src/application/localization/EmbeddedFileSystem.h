#pragma once
// The locale files compiled into the program: 155 read-only JSON texts named "<code>.json", found
// through an index built once (on the first getLocaleFileSystem call) and kept for the process.
// No locale file is ever read from disk: a name is only a key into this table.
//
// Lookup: a copy of the name loses its leading "/", its trailing "/" and one character of each
// "//", then must equal an index key byte for byte (case-sensitive). The root folder is the empty
// name; every file is entered under its bare file name.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace localization {

// One file's bytes, exactly, in read-only data (no terminating NUL inside the range).
class EmbeddedFile {
public:
    EmbeddedFile() = default;
    EmbeddedFile(const char* begin, const char* end) : begin_(begin), end_(end) {}
    const char* begin() const { return begin_; }
    const char* end() const { return end_; }

private:
    const char* begin_ = nullptr;
    const char* end_ = nullptr;
};

// One index entry: a file (its bytes) or a directory (the names entered below it).
struct EmbeddedEntry {
    enum class Kind { File, Directory };
    Kind kind = Kind::Directory;
    EmbeddedFile file;
    std::vector<std::string> children;
};

using EmbeddedIndex = std::map<std::string, const EmbeddedEntry*>;

class EmbeddedFileSystem {
public:
    explicit EmbeddedFileSystem(const EmbeddedIndex* index) : index_(index) {}

    // True when the normalized name has an entry, file or directory.
    [[nodiscard]] bool exists(const std::string& name) const;
    // The file's bytes. Throws std::system_error (std::errc::no_such_file_or_directory) with the
    // name as given as its message when the normalized name has no entry or names the directory.
    EmbeddedFile open(const std::string& name) const;

private:
    const EmbeddedIndex* index_;
};

// The handle on the process-wide index of the locale files (built once, thread-safe).
EmbeddedFileSystem getLocaleFileSystem();

// Generated from the locale source table: enters the root directory and every locale file.
void buildLocaleIndex(EmbeddedIndex& index);

namespace detail {

// One file of the generated list.
struct GeneratedFile {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// Enters the root directory under "" and each file under its name; the entries live as long as
// the process.
void indexFiles(EmbeddedIndex& index, const GeneratedFile* files, std::size_t count);

// The lookup form of a name (see the top of this file).
std::string normalizeName(std::string name);

}  // namespace detail
}  // namespace localization
