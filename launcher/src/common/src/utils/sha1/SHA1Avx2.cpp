// The vector-schedule SHA-1 routine in VEX encoding with BMI's rotates and and-not, for
// processors with AVX2, BMI1 and BMI2 (this file is compiled with -mavx2 -mbmi -mbmi2).
#include "utils/sha1/SHA1Backend.h"

#if defined(__x86_64__) || defined(__i386__)
#define SHA1_VECTOR_COMPRESS compressAvx2
#include "utils/sha1/SHA1Vector.inc"
#endif
