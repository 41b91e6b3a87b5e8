#include "utils/sha1/ReadAhead.h"

#include "utils/support/ThreadAnnotations.h"

#include <array>
#include <condition_variable>
#include <string>
#include <system_error>
#include <thread>

namespace util::sha1 {
namespace {

using orvane::filesystem::base_filesystem;
using orvane::filesystem::file_handle;

// One chunk. Its fields belong to whoever claimed the slot for reading until it is published
// (ready_), then to the consumer until it hands the slot back (free_).
struct Slot {
    std::string data;
    bool ok = true;
    std::error_code error;
};

// A ring of chunks between a reader thread and the consuming caller. Slot 0 holds the first
// chunk, read by the caller before the reader starts on slot 1. One read runs at a time, and
// chunks are claimed and published in file order; a consumer that finds nothing ready while no
// read runs (the reader not yet scheduled) reads the next chunk itself rather than wait.
class Ring {
public:
    // 4 MiB ahead at most: a few milliseconds of hashing, longer than a busy system's wakeup.
    static constexpr size_t kSlots = 16;

    Ring(base_filesystem& fs, file_handle& file, size_t chunkSize) : fs_(fs), file_(file), chunkSize_(chunkSize) {}

    Slot& slot(size_t index) { return slots_[index % kSlots]; }

    // Reader thread: reads ahead until end of file, a failure or cancel().
    void produce() {
        util::UniqueLock lock(mutex_);
        for (;;) {
            while (!cancelled_ && !ended_ && (reading_ || free_ == 0))
                changed_.wait(lock);
            if (cancelled_ || ended_) return;
            readNext();
        }
    }

    // Consumer: hands its slot back and returns once the next one is published.
    void next() {
        util::UniqueLock lock(mutex_);
        // The reader is woken once half the ring is free, so it reads in bursts.
        if (++free_ == kSlots / 2) changed_.notify_all();
        while (ready_ == 0) {
            if (!reading_ && !ended_)
                readNext();
            else
                changed_.wait(lock);
        }
        --ready_;
    }

    void cancel() {
        {
            util::MutexLock lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
    }

private:
    // Claims the next free slot, reads into it with the mutex released and publishes it.
    void readNext() REQUIRES(mutex_) {
        reading_ = true;
        --free_;
        Slot& s = slot(next_++);
        mutex_.unlock();
        s.ok = fs_.read(file_, s.data, chunkSize_, s.error);
        const bool last = !s.ok || s.data.empty();
        mutex_.lock();
        reading_ = false;
        ended_ = last;
        ++ready_;
        changed_.notify_all();
    }

    base_filesystem& fs_;
    file_handle& file_;
    const size_t chunkSize_;
    std::array<Slot, kSlots> slots_;
    util::Mutex mutex_;
    std::condition_variable_any changed_;
    size_t next_ GUARDED_BY(mutex_) = 1;           // index of the next chunk to read
    size_t free_ GUARDED_BY(mutex_) = kSlots - 1;  // slots that may be claimed
    size_t ready_ GUARDED_BY(mutex_) = 0;          // slots published and not yet consumed
    bool reading_ GUARDED_BY(mutex_) = false;      // a read runs
    bool ended_ GUARDED_BY(mutex_) = false;        // the last chunk (end or failure) was read
    bool cancelled_ GUARDED_BY(mutex_) = false;
};

// Stops and joins the reader however the consumer leaves.
class ReaderThread {
public:
    ReaderThread(Ring& ring, std::thread thread) : ring_(ring), thread_(std::move(thread)) {}
    ~ReaderThread() {
        ring_.cancel();
        thread_.join();
    }
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;

private:
    Ring& ring_;
    std::thread thread_;
};

// Consumes what buffer holds, then reads and consumes chunks on this thread to the end.
bool readHere(base_filesystem& fs, file_handle& file, std::string& buffer, size_t chunkSize,
              const ChunkConsumer& consume, std::error_code& ec) {
    for (;;) {
        if (!buffer.empty()) consume(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size());
        if (!fs.read(file, buffer, chunkSize, ec)) return false;
        if (buffer.empty()) return true;
    }
}

}  // namespace

bool readAhead(base_filesystem& fs, file_handle& file, size_t chunkSize, const ChunkConsumer& consume,
               std::error_code& ec) {
    Ring ring(fs, file, chunkSize);
    Slot& first = ring.slot(0);
    if (!fs.read(file, first.data, chunkSize, ec)) return false;
    // A file shorter than one chunk needs no second thread.
    if (first.data.size() < chunkSize) return readHere(fs, file, first.data, chunkSize, consume, ec);
    std::thread thread;
    try {
        thread = std::thread([&ring] { ring.produce(); });
    } catch (const std::system_error&) {
        return readHere(fs, file, first.data, chunkSize, consume, ec);
    }
    ReaderThread reader(ring, std::move(thread));
    for (size_t index = 0;; ++index) {
        Slot& s = ring.slot(index);
        if (index > 0) {
            ring.next();
            if (!s.ok) {
                ec = s.error;
                return false;
            }
            if (s.data.empty()) return true;
        }
        consume(reinterpret_cast<const uint8_t*>(s.data.data()), s.data.size());
    }
}

}  // namespace util::sha1
