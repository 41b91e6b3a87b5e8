#pragma once
// libsodium initialised once per process before its first use. sodium_init picks the library's
// implementations for this processor and readies its random source; it must happen before any
// other call into the library, on whichever road comes first, so every user of libsodium calls
// util::initializeSodium before its own first call. Safe from any thread.
namespace util {

// sodium_init, run once for the process (later calls return the first outcome); false when the
// library could not be initialised.
[[nodiscard]] bool initializeSodium();

}  // namespace util
