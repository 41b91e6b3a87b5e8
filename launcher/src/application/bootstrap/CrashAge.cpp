/*
 * Dividing to whole seconds sets the limit: 9999999999 ns gives 9 and is early, 10000000000 ns
 * gives 10 and is not.
 */
#include "application/bootstrap/CrashAge.h"

bool crashedEarly(std::chrono::nanoseconds lifetime) {
    return lifetime.count() / 1000000000 <= 9;
}
