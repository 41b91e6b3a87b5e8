#pragma once
// Fuzz-target checks that abort() on failure, so libFuzzer reports the input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kube/reader.h"
#include "kube/writer.h"

namespace crates_fuzz {

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// A value writes as JSON (what the reader took is UTF-8, so the writer may not refuse it), and
// that JSON reads back to the same value.
template <class T>
void check_round_trip(const T& value, const char* what) {
    auto text = kube::mapping::to_json_text(value);
    if (!text) fail(std::string(what) + ": the writer refused a value that was read: " + text.error().message);
    auto again = kube::mapping::from_json<T>(text.value());
    if (!again)
        fail(std::string(what) + ": its JSON does not read back: " + again.error().message + "\n" + text.value());
    if (!(again.value() == value)) fail(std::string(what) + ": reads back to another value:\n" + text.value());
}

}  // namespace crates_fuzz
