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

// Every folder between target and `relative` (exclusive) must be a real folder or not exist yet.
bool parentsAreFolders(const fs::path& target, const fs::path& relative, std::error_code& ec) {
    auto& filesystem = fs::get_filesystem();
    fs::path at = target;
    for (std::size_t i = 0; i + 1 < relative.components.size(); ++i) {
        at /= fs::path(relative.components[i]);
        const fs::file_status status = filesystem.symlink_status(at, ec);
        if (ec) return false;
        if (fs::is_missing(status)) return true;
        if (status.type != fs::file_type::directory) {
            ec = std::make_error_code(status.type == fs::file_type::symlink ? std::errc::too_many_symbolic_link_levels
                                                                            : std::errc::not_a_directory);
            return false;
        }
    }
    return true;
}

class StagedSha1Check : public fs::copy_check {
public:
    explicit StagedSha1Check(const UpdateOperation& operation) : operation_(operation) {}

    void absorb(const char* data, std::size_t size) override {
        hash_.update(reinterpret_cast<const uint8_t*>(data), size);
    }
    bool accept(std::error_code& ec) override {
        const std::string sha1 = hash_.final();
        if (sha1 == operation_.sha1) return true;
        SENTRY_LOG(Error, Update) << "Staged file " << operation_.from << " has SHA-1 " << sha1 << ", expected "
                                  << operation_.sha1;
        ec = std::error_code(EBADMSG, std::generic_category());
        return false;
    }

private:
    const UpdateOperation& operation_;
    util::SHA1 hash_;
};

// Blocks this large keep the reads and writes of a copy few; written whole, they bypass the
// stream's buffer.
constexpr std::size_t kInstallBlock = std::size_t{1} << 20;

}  // namespace

std::optional<fs::path> relativeTo(const fs::path& folder, const fs::path& file) {
    const fs::path base = folder.lexically_normal();
    const fs::path inner = file.lexically_normal();
    if (base.root != inner.root || inner.components.size() <= base.components.size()) return std::nullopt;
    for (std::size_t i = 0; i < base.components.size(); ++i)
        if (base.components[i] != inner.components[i]) return std::nullopt;
    fs::path rest;
    rest.components.assign(inner.components.begin() + static_cast<std::ptrdiff_t>(base.components.size()),
                           inner.components.end());
    return rest;
}

bool overlaps(const fs::path& a, const fs::path& b) {
    return a.lexically_normal() == b.lexically_normal() || relativeTo(a, b) || relativeTo(b, a);
}

fs::path insideTarget(const fs::path& target, const fs::path& name, std::error_code& ec) {
    // join_checked refuses a rooted or empty name, a NUL byte and any "..".
    fs::path joined = fs::join_checked(target, name.components.empty() ? std::string() : name.string(), ec);
    if (ec) return {};
    if (!parentsAreFolders(target, name, ec)) return {};
    return joined;
}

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
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(ec.value()));
    SENTRY_LOG(Error, Update) << "Update failed for: " << name.string() << ", Error: 0x" << hex << " - "
                              << ec.category().name() << ": " << ec.message();
}
