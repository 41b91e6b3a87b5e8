/*
 * Builds the records that describe single update steps and turns them into text. The named
 * constructors all go through one helper, which fills in the fields, and they pass empty or false
 * for whatever their type does not use. Nothing here touches the file system: a record only says
 * what is to be done.
 */
#include "updating/installation/UpdateOperation.h"

#include <ostream>
#include <utility>

namespace updating {

namespace {

UpdateOperation make(OperationType type, orvane::filesystem::path from, orvane::filesystem::path to, bool executable,
                     std::string sha1, std::uint64_t size) {
    UpdateOperation operation;
    operation.type = type;
    operation.from = std::move(from);
    operation.to = std::move(to);
    operation.executable = executable;
    operation.sha1 = std::move(sha1);
    operation.size = size;
    return operation;
}

}  // namespace

UpdateOperation UpdateOperation::copyFile(path from, path to, bool executable, std::string sha1, std::uint64_t size) {
    return make(OperationType::CopyFile, std::move(from), std::move(to), executable, std::move(sha1), size);
}

// The caller gives the size because a removed link is counted as kEntrySize and a removed file as
// its own bytes.
UpdateOperation UpdateOperation::deleteFile(path to, std::uint64_t size) {
    return make(OperationType::DeleteFile, {}, std::move(to), false, {}, size);
}

// Here `from` is the path that gets created and `to` is only the text stored in it, so code
// looking for the path an operation changes must check the type first.
UpdateOperation UpdateOperation::mklink(path link, path target) {
    return make(OperationType::Mklink, std::move(link), std::move(target), false, {}, kEntrySize);
}

UpdateOperation UpdateOperation::mkdir(path to) {
    return make(OperationType::Mkdir, {}, std::move(to), false, {}, kEntrySize);
}

UpdateOperation UpdateOperation::rmdir(path to) {
    return make(OperationType::Rmdir, {}, std::move(to), false, {}, kEntrySize);
}

UpdateOperation UpdateOperation::setPermissions(path to, bool executable) {
    return make(OperationType::SetPermissions, {}, std::move(to), executable, {}, kEntrySize);
}

UpdateOperation UpdateOperation::decompress(path from, path to, bool executable, std::string sha1, std::uint64_t size) {
    return make(OperationType::Decompress, std::move(from), std::move(to), executable, std::move(sha1), size);
}

const char* toString(OperationType type) {
    switch (type) {
    case OperationType::CopyFile:
        return "CopyFile";
    case OperationType::DeleteFile:
        return "DeleteFile";
    case OperationType::Mklink:
        return "Mklink";
    case OperationType::Mkdir:
        return "Mkdir";
    case OperationType::Rmdir:
        return "Rmdir";
    case OperationType::SetPermissions:
        return "SetPermissions";
    case OperationType::Decompress:
        return "Decompress";
    }
    // Reached only by a number outside the enumerators, such as 7 cast to OperationType. The
    // switch has no default, so a compiler can warn when a new enumerator lacks a case.
    return "INVALID";
}

std::ostream& operator<<(std::ostream& out, const UpdateOperation& operation) {
    out << toString(operation.type);
    // Types that leave `from` empty print one path. A link prints both, as in "Mklink current ->
    // lib".
    if (!operation.from.empty()) out << ' ' << operation.from.string() << " ->";
    out << ' ' << operation.to.string();
    if (operation.executable) out << " +x";
    return out;
}

}  // namespace updating
