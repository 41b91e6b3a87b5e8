#pragma once
// updating::UpdateOperation: one file-system step of an update. Paths are relative to the
// component folder except the staging file `from` of CopyFile and Decompress, used unchanged.
//
//   type            from          to                 executable  sha1     size
//   CopyFile     0  staging file  file written       yes         content  content bytes
//   DeleteFile   1                path removed                            file bytes, 4096 for a link
//   Mklink       2  the link      its target text                         4096
//   Mkdir        3                folder made                             4096
//   Rmdir        4                folder removed                          4096
//   SetPermissions 5              file                yes                 4096
//   Decompress   6  staging file  file written       yes         content  content bytes
//
// Any other type value is refused when the operations are applied.
#include "filesystem/path.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace updating {

enum class OperationType : std::int32_t {
    CopyFile = 0,
    DeleteFile = 1,
    Mklink = 2,
    Mkdir = 3,
    Rmdir = 4,
    SetPermissions = 5,
    Decompress = 6,
};

struct UpdateOperation {
    using path = orvane::filesystem::path;
    static constexpr std::uint64_t kEntrySize = 4096;  // the size of an operation on no content

    // One constructor per type; fields not taken stay empty or false.
    static UpdateOperation copyFile(path from, path to, bool executable, std::string sha1, std::uint64_t size);
    static UpdateOperation deleteFile(path to, std::uint64_t size);
    static UpdateOperation mklink(path link, path target);
    static UpdateOperation mkdir(path to);
    static UpdateOperation rmdir(path to);
    static UpdateOperation setPermissions(path to, bool executable);
    static UpdateOperation decompress(path from, path to, bool executable, std::string sha1, std::uint64_t size);

    OperationType type = OperationType::CopyFile;
    path from;
    path to;
    std::string sha1;
    bool executable = false;
    std::uint64_t size = 0;

    // type, from, to and executable; sha1 and size take no part.
    friend bool operator==(const UpdateOperation& a, const UpdateOperation& b) {
        return a.type == b.type && a.from.compare(b.from) == 0 && a.to.compare(b.to) == 0 &&
               a.executable == b.executable;
    }
};

// "CopyFile", ... ; "INVALID" for any other value.
const char* toString(OperationType type);
// "Mkdir a/b", "CopyFile /staging/<sha1> -> bin/tool +x", for test messages and logs.
std::ostream& operator<<(std::ostream& out, const UpdateOperation& operation);

}  // namespace updating
