#include "utils/support/Sodium.h"

#include <sodium.h>

namespace util {

bool initializeSodium() {
    // The static's guard orders every caller after the one initialisation.
    static const bool initialized = sodium_init() >= 0;
    return initialized;
}

}  // namespace util
