// Any bytes as an icon cache file: the input follows a header that names a
// real picture with its modification time and size (so that the reader gets
// past them to the icon's own fields), sits in the cache folder under the
// name the cache gives that picture, and is read by loadImageI. An icon it
// takes is unpacked as the browsers unpack it.
#include "iconio/qiconio.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "qbase/tempdir.h"

namespace {

template <class T> void put(std::string &out, T v) { out.append(reinterpret_cast<const char *>(&v), sizeof v); }

// The cache's file name for a picture: FNV-1a of its path, and its time.
std::string cacheName(const std::string &path, const struct stat &st)
{
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : path) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char name[48];
    std::snprintf(name, sizeof name, "i%016llx_%llx.qic", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(st.st_mtime));
    return name;
}

bool writeFile(const std::string &path, const std::string &data)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string picture = [] {
        const std::string dir = qbase::privateTempDir();
        if (dir.empty()) std::abort();
        setenv("HOME", dir.c_str(), 1);
        if (mkdir((dir + "/.qiconsI").c_str(), 0700) != 0) std::abort();
        char *real = realpath(dir.c_str(), nullptr);
        if (!real) std::abort();
        const std::string p = std::string(real) + "/picture.png";
        std::free(real);
        if (!writeFile(p, "a picture of twenty-seven bytes")) std::abort();
        return p;
    }();
    struct stat st;
    if (stat(picture.c_str(), &st) != 0) std::abort();
    // The first byte: whether the header is given (else the input is the
    // whole file).
    std::string file;
    if (size && (data[0] & 1)) {
        file = "QIC1";
        put(file, uint32_t(picture.size()));
        file += picture;
        put(file, int64_t(st.st_mtime));
        put(file, uint64_t(st.st_size));
    }
    if (size > 1) file.append(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string cache = std::string(imageIconCacheDir()) + "/" + cacheName(picture, st);
    if (!writeFile(cache, file)) std::abort();
    BrowseImageRecord record{};
    if (loadImageI(picture.c_str(), &record, 0)) {
        if (!record.icon || !record.iconPalette || record.packedLength == 0) std::abort();
        const int bytes = record.iconType == 0 ? (record.iconWidth + 7) / 8 * record.iconHeight
                          : record.iconType == 2 ? 3 * record.iconWidth * record.iconHeight
                                                 : record.iconWidth * record.iconHeight;
        std::vector<unsigned char> pixels(size_t(bytes) + 1);
        uLongf length = uLongf(pixels.size());
        uncompress(pixels.data(), &length, record.icon, record.packedLength);
        unsigned sum = 0;
        for (int i = 0; i < 768; ++i) sum += record.iconPalette[i];
        (void)sum;
        // Drawn as the browsers draw it: once and repeated, in each layout.
        const int edge = std::max<int>(record.iconWidth, record.iconHeight) + 3;
        std::vector<unsigned char> square(size_t(edge) * size_t(edge) * 4);
        for (int bpp : {2, 3, 4})
            for (int once : {0, 1})
                renderBrowseIconImage(&record, edge, 1, edge, once, bpp, square.data(), edge * bpp);
    }
    freeImageI(&record);
    unlink(cache.c_str());
    return 0;
}
