/*
 * Wraps dlopen, dlsym and dlclose in an owner whose null handle means empty. A failed load is
 * logged and gives an empty owner instead of an exception. Moves and close() swap the handle for
 * null as they take it, which keeps a second close from reaching dlclose.
 */
#include "utils/plugin/SharedLibrary.h"

#include "utils/logging/LogMessage.h"

#include <dlfcn.h>
#include <string>
#include <utility>

namespace {

// dlopen searches LD_LIBRARY_PATH, the cache and the system folders for a name without "/";
// such a name always means the file relative to the working directory here.
std::string loaderText(const std::string& native) {
    if (native.find('/') != std::string::npos) {
        return native;
    }
    return "./" + native;
}

}  // namespace

SharedLibrary::~SharedLibrary() {
    close();
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    // Without this test, assigning an owner to itself would close its library and leave it empty.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SharedLibrary SharedLibrary::load(const orvane::filesystem::path& file) {
    const std::string native = file.string();
    void* handle = ::dlopen(loaderText(native).c_str(), RTLD_LAZY);
    if (handle == nullptr) {
        // dlerror may return null, which must not be streamed as a C string.
        const char* error = ::dlerror();
        LOGGING_LOG(Error) << "Failed to load " << native << ": " << (error != nullptr ? error : "");
        return SharedLibrary();
    }
    return SharedLibrary(handle);
}

void* SharedLibrary::getSymbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return ::dlsym(handle_, name);
}

void SharedLibrary::close() {
    if (handle_ != nullptr) {
        ::dlclose(std::exchange(handle_, nullptr));
    }
}
