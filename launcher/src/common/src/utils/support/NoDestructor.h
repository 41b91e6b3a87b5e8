#pragma once
// util::NoDestructor<T>: a T in static storage that is built once and never destroyed.
//
//     util::PathSanitizer& instance() {
//         static util::NoDestructor<util::PathSanitizer> sanitizer;
//         return *sanitizer;
//     }
//
// For process-wide objects that threads still running at exit may reach: with no destructor
// there is no exit-time teardown for such a thread to race. What the object holds stays
// reachable, so leak checkers do not report it.
//
// What runs past main: the crash reporter's queue worker (never stopped; it logs, scrubs and
// reads type records until the process ends), a request queue's worker completing a request,
// and any thread that logs. What therefore is never destroyed: the log system (its handle, kept
// lines and file sink), the string and path sanitizers, the crash-report client, the type
// records and the JSON reader settings, the answer caches of the hosted-server, payments and
// sign-in clients, and libcurl's mapping (never unloaded).
#include <new>
#include <utility>

namespace util {

template <class T>
class NoDestructor {
public:
    template <class... Args>
    explicit NoDestructor(Args&&... args) {
        new (storage_) T(std::forward<Args>(args)...);
    }
    NoDestructor(const NoDestructor&) = delete;
    NoDestructor& operator=(const NoDestructor&) = delete;
    ~NoDestructor() = default;

    T& operator*() { return *get(); }
    T* operator->() { return get(); }
    T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace util
