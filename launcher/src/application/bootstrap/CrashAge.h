#pragma once
// How long the first child of the top-level bootstrapper lived before a signal killed it.
#include <chrono>

// True when the child lived fewer than 10 whole seconds (nanoseconds / 10^9, truncated, is 9 or
// fewer): the copy is taken to be broken and is updated before it is started once more.
[[nodiscard]] bool crashedEarly(std::chrono::nanoseconds lifetime);
