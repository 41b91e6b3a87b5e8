#pragma once
// SharedLibrary: the move-only owner of one library opened with the dynamic loader.
//
// The library is closed (dlclose) exactly once: when its owner is destroyed, is assigned another
// owner's library, or close() is called. Moving hands the handle over and leaves the source empty.
#include "filesystem/path.h"

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // dlopen of the path's native text with RTLD_LAZY. A text without "/" is opened as "./" + text,
    // so the loader never searches the library path for it. On failure: one Error record
    // "Failed to load <native text>: <dlerror text>" and an empty owner.
    [[nodiscard]] static SharedLibrary load(const orvane::filesystem::path& file);

    // dlsym on the held handle; null when empty or not found.
    [[nodiscard]] void* getSymbol(const char* name) const;
    [[nodiscard]] bool isLoaded() const { return handle_ != nullptr; }
    // dlclose of the held handle; the owner becomes empty. Does nothing when empty.
    void close();

private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};
