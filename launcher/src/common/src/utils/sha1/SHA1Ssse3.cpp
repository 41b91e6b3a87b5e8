// The vector-schedule SHA-1 routine for processors with SSSE3 (this file is compiled with -mssse3).
#include "utils/sha1/SHA1Backend.h"

#if defined(__x86_64__) || defined(__i386__)
#define SHA1_VECTOR_COMPRESS compressSsse3
#include "utils/sha1/SHA1Vector.inc"
#endif
