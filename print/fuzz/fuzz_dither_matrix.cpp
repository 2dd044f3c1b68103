// The dither matrix file "matrix" of the matrix folder on arbitrary bytes:
// the first byte says whether the rest is the whole file or is repeated to
// the file's full 131072 bytes (so that the order tables themselves are
// reached); the threshold table is built for a lightness curve and a reserve
// from the same bytes and its dots are counted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qbase/tempdir.h"
#include "qprint.h"
#include "qprint_escp2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string dir = [] {
        if (!freopen("/dev/null", "w", stdout)) abort();
        const std::string d = qbase::privateTempDir() + "/dither";
        if (mkdir(d.c_str(), 0700) != 0) abort();
        matrixPath = strdup(d.c_str());
        return d;
    }();
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    std::string file(reinterpret_cast<const char *>(data + 1), size - 1);
    if ((mode & 1) && !file.empty())
        while (file.size() < 131072) file += file.substr(0, 131072 - file.size());
    const std::string path = dir + "/matrix";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (!file.empty() && fwrite(file.data(), 1, file.size(), f) != file.size()) abort();
    fclose(f);
    // A falling curve of 17 values, steeper for higher mode bits.
    float lightness[17];
    for (int i = 0; i <= 16; ++i) lightness[i] = 100.0f - float(i) * float(1 + (mode >> 4)) * 0.35f;
    const float reserve = float((mode >> 1) & 7) / 40.0f;
    if (uchar_t *table = linearizeDither(lightness, reserve)) {
        int dots[512];
        setDots(dots, table);
        free(table);
    }
    unsigned short counts[256];
    for (int i = 0; i < 256; ++i) counts[i] = uint16_t(file.size() > size_t(i) ? uint8_t(file[size_t(i)]) * 3 : 0);
    free(makeDither(counts));
    unlink(path.c_str());
    return 0;
}
