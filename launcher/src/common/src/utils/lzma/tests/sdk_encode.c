/* Test fixture tool: writes an .lzma file with the LZMA SDK's encoder, the uncompressed size in
 * the header and, unless asked for, no end marker (what the SDK's own lzma utility writes).
 * Usage: sdk_encode <input> <output> [--end-marker] */
#include "LzmaEnc.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void* allocate(void* p, size_t size) {
    (void)p;
    return malloc(size);
}
static void release(void* p, void* address) {
    (void)p;
    free(address);
}
static ISzAlloc alloc = {allocate, release};

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    int endMarker = argc > 3 && strcmp(argv[3], "--end-marker") == 0;
    FILE* in = fopen(argv[1], "rb");
    if (!in) return 1;
    fseek(in, 0, SEEK_END);
    long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    unsigned char* src = malloc(size ? size : 1);
    if (fread(src, 1, size, in) != (size_t)size) return 1;
    fclose(in);

    SizeT destLen = size + size / 2 + 4096;
    unsigned char* dest = malloc(destLen + 13);
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 5;
    SizeT propsSize = 5;
    if (LzmaEncode(dest + 13, &destLen, src, size, &props, dest, &propsSize, endMarker, NULL, &alloc, &alloc) !=
        SZ_OK) {
        free(src);
        free(dest);
        return 1;
    }
    for (int i = 0; i < 8; ++i)
        dest[5 + i] = (unsigned char)((unsigned long long)size >> (8 * i));
    FILE* out = fopen(argv[2], "wb");
    int failed = !out || fwrite(dest, 1, destLen + 13, out) != destLen + 13 || fclose(out) != 0;
    free(src);
    free(dest);
    return failed;
}
