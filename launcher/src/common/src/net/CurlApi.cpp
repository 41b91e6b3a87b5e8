/*
 * Binds libcurl at run time and puts a guarded wrapper in front of the bound functions.
 * loadCurlLibrary fills the function table and then publishes the library handle; the wrappers
 * test that handle on each call and either forward or give a failure value. A session count is
 * kept beside it, and the exit handler leaves the library loaded while a session is open. Load
 * first and open sessions afterwards, because a wrapper called earlier only fails.
 */
#include "net/CurlApi.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

#include "net/CurlNetQueue.h"
#include "utils/support/ThreadAnnotations.h"

namespace orvane::net {

namespace {

// Null means not loaded. Atomic because the wrappers read it without taking the mutex.
std::atomic<void*> curlLibraryHandle = nullptr;
util::Mutex curlLibraryMutex;
// Workers whose session (multi handle) is alive, and so may be inside libcurl.
std::atomic<int> openSessions = 0;

// Filled under the mutex before the handle is published, and read by the wrappers only once they
// saw the handle, so it needs no lock of its own. easy_setopt and easy_getinfo keep their `...`,
// since calling a variadic function through a fixed signature is undefined.
struct Functions {
    CURLcode (*global_init)(long);
    void (*global_cleanup)();
    CURL* (*easy_init)();
    void (*easy_reset)(CURL*);
    void (*easy_cleanup)(CURL*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_wait)(CURLM*, struct curl_waitfd*, unsigned int, int, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_timeout)(CURLM*, long*);
    CURLMcode (*multi_fdset)(CURLM*, fd_set*, fd_set*, fd_set*, int*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    struct curl_slist* (*slist_append)(struct curl_slist*, const char*);
    void (*slist_free_all)(struct curl_slist*);
    curl_version_info_data* (*version_info)(CURLversion);
} fn;

template <typename Pointer>
bool bind(void* handle, Pointer& pointer, const char* name) {
    // The pointer type comes from the table field and dlsym knows no signatures, so a field that
    // does not match the named function is not noticed here.
    pointer = reinterpret_cast<Pointer>(dlsym(handle, name));
    return pointer != nullptr;
}

// A worker that still runs at exit (the crash reporter's is never stopped) may be inside
// libcurl: the library is then left loaded, since unmapping it under the worker would crash.
void unloadCurlLibrary() {
    if (curlLibraryHandle.load() == nullptr || openSessions.load() > 0) return;
    // The handle goes to null before the cleanup, so a wrapper called later during exit gives its
    // failure value instead of jumping into unmapped code.
    void* handle = curlLibraryHandle.exchange(nullptr);
    fn.global_cleanup();
    dlclose(handle);
}

bool loaded() {
    // The sequentially consistent load pairs with the store at the end of loadCurlLibrary: whoever
    // sees the handle also sees the filled table.
    return curlLibraryHandle != nullptr;
}

}  // namespace

bool loadCurlLibrary() {
    util::MutexLock lock(curlLibraryMutex);
    if (curlLibraryHandle != nullptr) return true;

    void* handle = nullptr;
    // Only a name that does not open leads to the next one. A library that opens but lacks a
    // symbol ends the attempt with false.
    for (const char* name : {"libcurl.so.4", "libcurl.so.3", "libcurl.so"}) {
        handle = dlopen(name, RTLD_LAZY);
        if (handle != nullptr) break;
    }
    if (handle == nullptr) return false;

    // Every symbol is looked up (in this order) even after a missing one.
    bool all = true;
    all &= bind(handle, fn.global_init, "curl_global_init");
    all &= bind(handle, fn.global_cleanup, "curl_global_cleanup");
    all &= bind(handle, fn.easy_init, "curl_easy_init");
    all &= bind(handle, fn.easy_reset, "curl_easy_reset");
    all &= bind(handle, fn.easy_cleanup, "curl_easy_cleanup");
    all &= bind(handle, fn.multi_init, "curl_multi_init");
    all &= bind(handle, fn.multi_cleanup, "curl_multi_cleanup");
    all &= bind(handle, fn.multi_perform, "curl_multi_perform");
    all &= bind(handle, fn.multi_wait, "curl_multi_wait");
    all &= bind(handle, fn.multi_info_read, "curl_multi_info_read");
    all &= bind(handle, fn.multi_add_handle, "curl_multi_add_handle");
    all &= bind(handle, fn.multi_remove_handle, "curl_multi_remove_handle");
    all &= bind(handle, fn.multi_timeout, "curl_multi_timeout");
    all &= bind(handle, fn.multi_fdset, "curl_multi_fdset");
    all &= bind(handle, fn.easy_setopt, "curl_easy_setopt");
    all &= bind(handle, fn.easy_perform, "curl_easy_perform");
    all &= bind(handle, fn.easy_getinfo, "curl_easy_getinfo");
    all &= bind(handle, fn.slist_append, "curl_slist_append");
    all &= bind(handle, fn.slist_free_all, "curl_slist_free_all");
    all &= bind(handle, fn.version_info, "curl_version_info");

    // The && keeps curl_global_init from being called through a null pointer when a symbol is
    // missing.
    if (all && fn.global_init(CURL_GLOBAL_ALL) == CURLE_OK) {
        // Stored last, since from here on the wrappers of other threads forward. The early return
        // above keeps a second call from registering the exit handler again.
        curlLibraryHandle = handle;
        std::atexit(unloadCurlLibrary);
        return true;
    }
    // The published handle is still null, so the stale table entries are not used and a later call
    // may try again.
    dlclose(handle);
    return false;
}

bool isCurlLibraryLoaded() {
    return loaded();
}

void curlSessionOpened() {
    // CurlSession counts itself before it creates its multi handle, so the library counts as in
    // use during that call too.
    ++openSessions;
}

void curlSessionClosed() {
    --openSessions;
}

bool CurlNetQueue::initialize() {
    return loadCurlLibrary();
}

namespace curlapi {

CURLM* curl_multi_init() {
    return loaded() ? fn.multi_init() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return loaded() ? fn.multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* runningHandles) {
    if (loaded()) return fn.multi_perform(multi, runningHandles);
    // Zeroed so the caller does not read an unset count. CURLM_BAD_HANDLE also ends a loop that
    // repeats on CURLM_CALL_MULTI_PERFORM.
    if (runningHandles != nullptr) *runningHandles = 0;
    return CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wait(CURLM* multi, struct curl_waitfd extraFds[], unsigned int extraNfds, int timeoutMs,
                          int* numFds) {
    if (loaded()) return fn.multi_wait(multi, extraFds, extraNfds, timeoutMs, numFds);
    if (numFds != nullptr) *numFds = -1;
    return CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* msgsInQueue) {
    if (loaded()) return fn.multi_info_read(multi, msgsInQueue);
    if (msgsInQueue != nullptr) *msgsInQueue = 0;
    // Null reads as "no more messages" and so ends a loop that drains the queue.
    return nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
    return loaded() ? fn.multi_add_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
    return loaded() ? fn.multi_remove_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_timeout(CURLM* multi, long* timeoutMs) {
    return loaded() ? fn.multi_timeout(multi, timeoutMs) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_fdset(CURLM* multi, fd_set* readFds, fd_set* writeFds, fd_set* excFds, int* maxFd) {
    if (loaded()) return fn.multi_fdset(multi, readFds, writeFds, excFds, maxFd);
    // -1 is libcurl's own value for "no descriptor set".
    if (maxFd != nullptr) *maxFd = -1;
    return CURLM_BAD_HANDLE;
}

CURL* curl_easy_init() {
    return loaded() ? fn.easy_init() : nullptr;
}

void curl_easy_reset(CURL* easy) {
    if (loaded()) fn.easy_reset(easy);
}

void curl_easy_cleanup(CURL* easy) {
    if (loaded()) fn.easy_cleanup(easy);
}

CURLcode curl_easy_perform(CURL* easy) {
    return loaded() ? fn.easy_perform(easy) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, const char* text) {
    // libcurl reads the variadic argument by the option's type, so the caller must pick the
    // overload that fits: an option that takes a long must not get a pointer.
    return loaded() ? fn.easy_setopt(easy, option, text) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, long value) {
    return loaded() ? fn.easy_setopt(easy, option, value) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, void* data) {
    return loaded() ? fn.easy_setopt(easy, option, data) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, curl_write_callback callback) {
    return loaded() ? fn.easy_setopt(easy, option, callback) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, curl_xferinfo_callback callback) {
    return loaded() ? fn.easy_setopt(easy, option, callback) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, curl_seek_callback callback) {
    return loaded() ? fn.easy_setopt(easy, option, callback) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, long* value) {
    return loaded() ? fn.easy_getinfo(easy, info, value) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, char** value) {
    return loaded() ? fn.easy_getinfo(easy, info, value) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, struct curl_tlssessioninfo** value) {
    return loaded() ? fn.easy_getinfo(easy, info, value) : CURLE_FAILED_INIT;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    return loaded() ? fn.slist_append(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
    if (loaded()) fn.slist_free_all(list);
}

curl_version_info_data* curl_version_info(CURLversion age) {
    // Callers must check for null before they read version_num.
    return loaded() ? fn.version_info(age) : nullptr;
}

}  // namespace curlapi
}  // namespace orvane::net
