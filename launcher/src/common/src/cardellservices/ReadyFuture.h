#pragma once
// io::cardellservices::makeReadyFuture: an already satisfied future holding a copy of a value. A
// service call reports every failure found before its request is enqueued through it.
#include <future>

namespace io::cardellservices {

template <class T>
[[nodiscard]] std::future<T> makeReadyFuture(const T& value) {
    std::promise<T> promise;
    promise.set_value(value);
    return promise.get_future();
}

}  // namespace io::cardellservices
