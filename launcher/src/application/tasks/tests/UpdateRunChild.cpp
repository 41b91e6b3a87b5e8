// Runs one piece of an update run in a process of its own, for the tests that kill it or bound
// its memory:
//
//   update_run_child apply <target> <staging> <entries file> <kill at>
//       applyUpdate with the entries (one a line: component, version, address, SHA-1, version
//       file, separated by tabs); the process SIGKILLs itself right before its <kill at>-th change
//       to the file system (0: never). Prints "changes <n>" and exits with the result's number.
//   update_run_child decompress <from> <to> <size> <sha1> <MiB>
//       one Decompress operation with the address space limited to what the process already
//       maps plus <MiB>; exits 0 when it succeeded, 1 otherwise.
#include "application/tasks/Updating.h"
#include "filesystem/posix_filesystem.h"
#include "net/CurlNetQueue.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = orvane::filesystem;

// The process-wide filesystem, counting every call that changes something.
class KillingFilesystem : public fs::posix_filesystem {
public:
    explicit KillingFilesystem(long killAt) : killAt_(killAt) {}

    long changes() const { return changes_.load(); }

    bool create_directory(const fs::path& p, std::error_code& ec, bool exist_ok) override {
        change();
        return posix_filesystem::create_directory(p, ec, exist_ok);
    }
    bool remove_directory(const fs::path& p, std::error_code& ec) override {
        change();
        return posix_filesystem::remove_directory(p, ec);
    }
    bool rename(const fs::path& from, const fs::path& to, std::error_code& ec) override {
        change();
        return posix_filesystem::rename(from, to, ec);
    }
    bool rename_exclusive(const fs::path& from, const fs::path& to, std::error_code& ec) override {
        change();
        return posix_filesystem::rename_exclusive(from, to, ec);
    }
    bool create_symlink(const fs::path& link, const fs::path& target, std::error_code& ec) override {
        change();
        return posix_filesystem::create_symlink(link, target, ec);
    }
    bool set_executable(const fs::path& p, bool executable, std::error_code& ec) override {
        change();
        return posix_filesystem::set_executable(p, executable, ec);
    }
    fs::file_handle open_file(const fs::path& p, const char* mode, std::error_code& ec) override {
        if (std::string(mode).find_first_of("wa+") != std::string::npos) change();
        return posix_filesystem::open_file(p, mode, ec);
    }
    bool write(fs::file_handle& file, const void* data, std::size_t count, std::error_code& ec) override {
        change();
        return posix_filesystem::write(file, data, count, ec);
    }
    bool remove(const fs::path& p, std::error_code& ec) override {
        change();
        return posix_filesystem::remove(p, ec);
    }

private:
    void change() {
        if (++changes_ == killAt_) ::kill(::getpid(), SIGKILL);
    }

    const long killAt_;
    std::atomic<long> changes_{0};
};

std::vector<UpdateEntry> readEntries(const std::string& file) {
    std::vector<UpdateEntry> entries;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string component, versionFile;
        UpdateEntry entry;
        std::getline(fields, component, '\t');
        std::getline(fields, entry.version, '\t');
        std::getline(fields, entry.manifestUrl, '\t');
        std::getline(fields, entry.manifestSha1, '\t');
        std::getline(fields, versionFile, '\t');
        entry.componentName = component;
        entry.component = component == "bootstrap" ? UpdateEntry::Component::Bootstrap : UpdateEntry::Component::Core;
        entry.versionFile = fs::path(versionFile);
        entry.valid = true;
        entries.push_back(entry);
    }
    return entries;
}

int apply(char** argv) {
    auto* filesystem = new KillingFilesystem(std::stol(argv[5]));
    fs::set_filesystem(filesystem);
    if (!orvane::net::CurlNetQueue::initialize()) return 100;
    auto queue = std::make_shared<orvane::net::CurlNetQueue>("UpdateRunChild/1.0");
    queue->start();
    const UpdateResult result = applyUpdate(queue, readEntries(argv[4]), fs::path(argv[2]), fs::path(argv[3]), {});
    queue->shutdown();
    std::cout << "changes " << filesystem->changes() << std::endl;
    return static_cast<int>(result);
}

// Bytes the process maps now.
rlim_t mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

int decompress(char** argv) {
    const auto operation = updating::UpdateOperation::decompress(fs::path(argv[2]), fs::path(argv[3]).components.back(),
                                                                 false, argv[5], std::stoull(argv[4]));
    const rlimit limit{mappedBytes() + (static_cast<rlim_t>(std::stoul(argv[6])) << 20), RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    return executeOperation(operation, fs::path(argv[3]).parent_path()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "apply" && argc == 6) return apply(argv);
    if (mode == "decompress" && argc == 7) return decompress(argv);
    std::cerr << "usage: update_run_child apply <target> <staging> <entries> <kill at>\n"
                 "       update_run_child decompress <from> <to> <size> <sha1> <MiB>\n";
    return 64;
}
