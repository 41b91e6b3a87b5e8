#include "ProbeRunner.h"

namespace platformtest {

std::string probe()
{
    return shellQuote(PLATFORM_PROBE);
}

} // namespace platformtest
