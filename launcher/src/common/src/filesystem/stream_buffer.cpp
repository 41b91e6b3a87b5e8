#include "filesystem/stream_buffer.h"

#include "utils/support/NoDestructor.h"
#include "utils/support/ThreadAnnotations.h"

#include <new>
#include <unordered_map>

namespace orvane::filesystem {

namespace {

// stdio never frees a buffer it was given: it lives here, by stream, until the stream is closed.
struct buffers {
    util::Mutex mutex;
    std::unordered_map<std::FILE*, std::unique_ptr<char[]>> by_stream GUARDED_BY(mutex);
};

buffers& registry() {
    // Never destroyed: streams may still be closed by exit-time destructors.
    static util::NoDestructor<buffers> instance;
    return *instance;
}

}  // namespace

void attach_stream_buffer(std::FILE* stream) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[stream_buffer_size]);
    if (!buffer || std::setvbuf(stream, buffer.get(), _IOFBF, stream_buffer_size) != 0) return;
    buffers& all = registry();
    util::MutexLock lock(all.mutex);
    all.by_stream[stream] = std::move(buffer);
}

std::unique_ptr<char[]> detach_stream_buffer(std::FILE* stream) {
    buffers& all = registry();
    util::MutexLock lock(all.mutex);
    auto found = all.by_stream.find(stream);
    if (found == all.by_stream.end()) return nullptr;
    std::unique_ptr<char[]> buffer = std::move(found->second);
    all.by_stream.erase(found);
    return buffer;
}

}  // namespace orvane::filesystem
