#pragma once
// Thread-safety contracts that clang checks (-Wthread-safety); on other compilers they vanish.
//
//     util::Mutex mutex_;
//     std::vector<Item> items_ GUARDED_BY(mutex_);
//     void drainLocked() REQUIRES(mutex_);
//
// std::mutex carries no capability attribute in libstdc++, so guarded members use util::Mutex
// (a std::mutex with the attribute), locked by util::MutexLock for a scope, or by
// util::UniqueLock where a std::condition_variable_any waits on it. The one raw std::mutex left is
// LogSystem::mutex, whose type is part of the layout shared with the core component (LogSystem.h).
#include <mutex>

#if defined(__clang__)
#define TUNDREL_THREAD_ATTR(x) __attribute__((x))
#else
#define TUNDREL_THREAD_ATTR(x)
#endif

#define CAPABILITY(x) TUNDREL_THREAD_ATTR(capability(x))
#define SCOPED_CAPABILITY TUNDREL_THREAD_ATTR(scoped_lockable)
#define GUARDED_BY(x) TUNDREL_THREAD_ATTR(guarded_by(x))
#define PT_GUARDED_BY(x) TUNDREL_THREAD_ATTR(pt_guarded_by(x))
#define REQUIRES(...) TUNDREL_THREAD_ATTR(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TUNDREL_THREAD_ATTR(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TUNDREL_THREAD_ATTR(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TUNDREL_THREAD_ATTR(release_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS TUNDREL_THREAD_ATTR(no_thread_safety_analysis)

namespace util {

// A std::mutex the analysis knows as a capability; also a standard Lockable.
class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TUNDREL_THREAD_ATTR(try_acquire_capability(true)) { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
};

// Holds a util::Mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

// Holds a util::Mutex for its scope; can be released and taken again, so a
// std::condition_variable_any can wait on it.
class SCOPED_CAPABILITY UniqueLock {
public:
    explicit UniqueLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~UniqueLock() RELEASE() {
        if (owned_) mutex_.unlock();
    }
    void lock() ACQUIRE() {
        mutex_.lock();
        owned_ = true;
    }
    void unlock() RELEASE() {
        mutex_.unlock();
        owned_ = false;
    }
    UniqueLock(const UniqueLock&) = delete;
    UniqueLock& operator=(const UniqueLock&) = delete;

private:
    Mutex& mutex_;
    bool owned_ = true;
};

}  // namespace util
