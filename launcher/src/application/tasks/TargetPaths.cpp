/*
 * Ties a staged file to the SHA-1 its operation lists. isStagedName requires the file name to be
 * that hash; installStagedFile copies the file through a check object that hashes the data on its
 * way and has the last word on whether the copy is kept.
 */
#include "application/tasks/TargetPaths.h"

#include "filesystem/base_filesystem.h"
#include "filesystem/checked_copy.h"
#include "updating/shared/PackageSafety.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sha1/SHA1.h"

#include <cerrno>
#include <cstdio>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "Updating"

namespace fs = orvane::filesystem;
using updating::UpdateOperation;

namespace {

class StagedSha1Check : public fs::copy_check {
public:
    explicit StagedSha1Check(const UpdateOperation& operation) : operation_(operation) {}

    void absorb(const char* data, std::size_t size) override {
        hash_.update(reinterpret_cast<const uint8_t*>(data), size);
    }
    bool accept(std::error_code& ec) override {
        // Nothing resets the hash, so each copy needs a check object of its own, as
        // installStagedFile makes one.
        const std::string sha1 = hash_.final();
        if (sha1 == operation_.sha1) return true;
        SENTRY_LOG(Error, Update) << "Staged file " << operation_.from << " has SHA-1 " << sha1 << ", expected "
                                  << operation_.sha1;
        ec = std::error_code(EBADMSG, std::generic_category());
        return false;
    }

private:
    // Held by reference: the operation must outlive the check.
    const UpdateOperation& operation_;
    util::SHA1 hash_;
};

// Blocks this large keep the reads and writes of a copy few; written whole, they bypass the
// stream's buffer.
constexpr std::size_t kInstallBlock = std::size_t{1} << 20;

}  // namespace

bool isStagedName(const UpdateOperation& operation, std::error_code& ec) {
    if (!updating::remote::isSha1Text(operation.sha1) || operation.from.components.empty() ||
        operation.from.components.back() != operation.sha1) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    return true;
}

bool installStagedFile(const UpdateOperation& operation, const fs::path& to, std::error_code& ec) {
    auto& filesystem = fs::get_filesystem();
    // The link itself is queried, not what it points to, so a symbolic link is refused with
    // EINVAL; a missing file gives ENOENT.
    const fs::file_status status = filesystem.symlink_status(operation.from, ec);
    if (ec) return false;
    if (status.type != fs::file_type::regular) {
        ec = std::error_code(fs::is_missing(status) ? ENOENT : EINVAL, std::generic_category());
        return false;
    }
    StagedSha1Check check(operation);
    return fs::copy_file_checked(filesystem, operation.from, to, operation.executable, kInstallBlock, &check, ec);
}

void logStepFailure(const fs::path& name, const std::error_code& ec) {
    char hex[16];
    // The cast keeps negative values printable: 2 gives 00000002 and -1 gives ffffffff. Eight
    // digits and the closing NUL take 9 of the 16 bytes.
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(ec.value()));
    SENTRY_LOG(Error, Update) << "Update failed for: " << name.string() << ", Error: 0x" << hex << " - "
                              << ec.category().name() << ": " << ec.message();
}
