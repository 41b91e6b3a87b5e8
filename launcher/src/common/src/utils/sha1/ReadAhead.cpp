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

// One chunk. Its fields belong to the reader from claiming the slot until it is published
// (ready_), then to the consumer until it hands the slot back (free_).
struct Slot {
    std::string data;
    bool ok = true;
    std::error_code error;
};

// A ring of slots between one reader thread and the consuming caller. Slot 0 holds the first
// chunk, read by the caller before the reader starts on slot 1.
class Ring {
public:
    static constexpr size_t kSlots = 4;

    Ring(base_filesystem& fs, file_handle& file, size_t chunkSize) : fs_(fs), file_(file), chunkSize_(chunkSize) {}

    Slot& slot(size_t index) { return slots_[index % kSlots]; }

    // Reader thread: fills slots from index 1 on until end of file, a failure or cancel().
    void produce() {
        for (size_t index = 1;; ++index) {
            {
                util::UniqueLock lock(mutex_);
                while (free_ == 0 && !cancelled_)
                    changed_.wait(lock);
                if (cancelled_)
                    return;
                --free_;
            }
            Slot& s = slot(index);
            s.ok = fs_.read(file_, s.data, chunkSize_, s.error);
            const bool last = !s.ok || s.data.empty();
            {
                util::MutexLock lock(mutex_);
                ++ready_;
            }
            changed_.notify_all();
            if (last)
                return;
        }
    }

    // Consumer: hands its slot back and waits until the next one is published.
    void next() {
        util::UniqueLock lock(mutex_);
        // The reader is woken only once half the ring is free, so it reads in bursts.
        if (++free_ == kSlots / 2)
            changed_.notify_all();
        while (ready_ == 0)
            changed_.wait(lock);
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
    base_filesystem& fs_;
    file_handle& file_;
    const size_t chunkSize_;
    std::array<Slot, kSlots> slots_;
    util::Mutex mutex_;
    std::condition_variable_any changed_;
    size_t free_ GUARDED_BY(mutex_) = kSlots - 1;  // slots the reader may claim
    size_t ready_ GUARDED_BY(mutex_) = 0;          // slots published and not yet consumed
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
        if (!buffer.empty())
            consume(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size());
        if (!fs.read(file, buffer, chunkSize, ec))
            return false;
        if (buffer.empty())
            return true;
    }
}

} // namespace

bool readAhead(base_filesystem& fs, file_handle& file, size_t chunkSize, const ChunkConsumer& consume,
               std::error_code& ec) {
    Ring ring(fs, file, chunkSize);
    Slot& first = ring.slot(0);
    if (!fs.read(file, first.data, chunkSize, ec))
        return false;
    // A file shorter than one chunk needs no second thread.
    if (first.data.size() < chunkSize)
        return readHere(fs, file, first.data, chunkSize, consume, ec);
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
            if (s.data.empty())
                return true;
        }
        consume(reinterpret_cast<const uint8_t*>(s.data.data()), s.data.size());
    }
}

} // namespace util::sha1
