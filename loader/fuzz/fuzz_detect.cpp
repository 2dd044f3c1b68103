// Detection fuzzer: a random name ending and random header bytes through
// returnLoaderFunctions(0, ...), then a probe of the loader it chose.
//
// Input: byte 0 gives the length of the name ending (0..15), the next bytes
// are the ending ("/" and NUL become "_"), the rest is the file's content.
// Every input gets a fresh path, since the header cache keys on path and size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    size_t endLen = data[0] % 16;
    if (endLen > size - 1) endLen = size - 1;
    std::string ending;
    for (size_t i = 0; i < endLen; i++) {
        char c = char(data[1 + i]);
        ending += (c == '/' || c == '\0') ? '_' : c;
    }
    const std::string path = qfuzz::writeInput(ending.c_str(), data + 1 + endLen, size - 1 - endLen);
    int index = returnLoaderFunctions(0, path.c_str());
    if (index != 254 && (index < 1 || index > 69)) abort();
    if (index >= 1 && index <= 69) {
        // The same answer a second time (now from the header cache).
        if (returnLoaderFunctions(0, path.c_str()) != index) abort();
        TryLoadFn tryLoad = getTryLoad();
        if (!tryLoad) abort();
        int type = 2, width = 0, height = 0, dpiX = 0, dpiY = 0, mulX = 1, mulY = 1, firstPart = 1;
        unsigned char palette[768];
        char info[512] = {};
        char bottomUp = 0;
        if (tryLoad(path.c_str(), &type, &width, &height, &dpiX, &dpiY, &mulX, &mulY, palette, info, &bottomUp,
                    &firstPart, 0) == LOADER_OK) {
            if (EndLoadFn endLoad = getEndLoad()) endLoad();
        }
    }
    unlink(path.c_str());
    return 0;
}
