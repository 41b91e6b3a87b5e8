// Reads arbitrary bytes as the build-information cache file. Reading and looking up must return
// without throwing; a file read as usable has version 1, and an answer looked up from it holds
// no error (a damaged entry is a miss).
#include "cardellservices/BrokardResponseCache.h"
#include "fuzz_run_folder.h"
#include "utils/support/TempDirectory.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

io::cardellservices::impl::BrokardResponseCache& cache() {
    static const std::string& folder =
        fuzzsupport::runFolder(util::tempDirectoryFromEnvironment(), "cache_file_fuzzer");
    static io::cardellservices::impl::BrokardResponseCache instance(
        orvane::filesystem::path(folder + "/updateSourceCache.json"), std::chrono::hours(48));
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& instance = cache();
    std::ofstream(instance.cacheFilePath.string(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::error_code error;
    const auto file = instance.readFullCache(error);
    require(!error, "a written file reads");
    require(file.version == 1, "only version 1 is read");
    for (const auto& [name, entry] : file.cacheMap) {
        const auto found = instance.lookup(name);
        require(!found || found->error == io::cardellservices::ServiceError::None, "a damaged entry is a miss");
    }
    return 0;
}
