// The drape program's project files: their embedded start image, loaded
// through the JPEG, PNG, TIFF, GIF and PCX loaders. Also the nested loads
// that this loader and the vector preview share.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "loader_internal.h"
#include "nested_load.h"
#include "qbase/tempdir.h"

namespace qload {

namespace {

struct NestedState {
    // Set while a nested load runs, so that a candidate which itself asks for a nested load gets
    // LOADER_BUSY or an empty text instead of overwriting this state.
    bool busy = false;
    int result = 0;
    std::vector<unsigned char> image;
    int height = 0;
    int64_t rowSize = 0;
};

thread_local NestedState t_nested;

const int kAllCandidates[] = {4, 2, 5, 1, 3};  // JPEG, PNG, TIFF, GIF, PCX
const int kPngCandidate[] = {2};

}  // namespace

// The first candidate whose tryLoad accepts the file decides the result; if its band then fails,
// the others are not tried. On success the image stays in t_nested for nestedLoadBand until
// nestedEndLoad drops it.
int nestedFullLoad(const char *path, bool pngOnly, NestedImage &out) {
    NestedState &st = t_nested;
    if (st.busy) return LOADER_BUSY;
    st.result = 0;
    if (!readable(path)) {
        st.result = LOADER_CANNOT_READ;
    } else {
        const int *list = pngOnly ? kPngCandidate : kAllCandidates;
        const int count = pngOnly ? 1 : 5;
        for (int c = 0; c < count; c++) {
            st.busy = true;
            returnLoaderFunctions(list[c], path);
            // The three functions are fetched before tryLoad runs, because a tryLoad may change
            // what is registered, as drapeTryLoad does.
            TryLoadFn tryLoad = getTryLoad();
            LoadBandFn loadBand = getLoadBand();
            EndLoadFn endLoad = getEndLoad();
            out = NestedImage();
            out.type = LOADER_RGBA;
            char bottomUp = 0;
            int firstPart = 1;
            st.result = tryLoad(path, &out.type, &out.width, &out.height, &out.dpiX, &out.dpiY, &out.mulX, &out.mulY,
                                out.palette, out.info, &bottomUp, &firstPart, 1);
            if (st.result == LOADER_OK) {
                st.image.clear();
                st.image.shrink_to_fit();
                const int64_t row = bytesPerRow(out.type, out.width);
                if (row <= 0 || out.height <= 0) {
                    st.result = LOADER_DAMAGED;
                    // From here on endLoad is called on each path, since tryLoad has succeeded and
                    // may hold resources.
                    endLoad();
                } else {
                    // A bilevel image keeps its first two 3-byte palette entries, hence the offset
                    // 6; other types except indexed get an all-zero palette.
                    if (out.type == LOADER_BILEVEL) memset(out.palette + 6, 0, 768 - 6);
                    else if (out.type != LOADER_INDEXED) memset(out.palette, 0, 768);
                    try {
                        st.image.assign(size_t(row * out.height), 0);
                    } catch (...) {
                        st.result = LOADER_NO_MEMORY;
                    }
                    if (st.result == LOADER_NO_MEMORY) {
                        endLoad();
                    } else {
                        st.height = out.height;
                        st.rowSize = row;
                        st.result = loadBand(st.image.data(), out.height, int(row));
                        endLoad();
                        if (st.result != LOADER_OK) {
                            st.image.clear();
                            st.image.shrink_to_fit();
                            if (st.result > 1) printf("llib drape load error %d\n", st.result);
                        }
                    }
                }
                st.busy = false;
                break;
            }
            if (st.result == LOADER_STOP) break;
        }
    }
    if (st.result != LOADER_OK) {
        printf("llib drape load error %d\n", st.result);
        // Covers the exits that did not clear the flag in the loop: no candidate accepted the
        // file, or one returned LOADER_STOP.
        st.busy = false;
    }
    return st.result;
}

// Asks the candidates for type and size only and keeps no image. An empty string means failure,
// also when a loader accepts the file but leaves its info text empty.
std::string nestedProbe(const char *path, bool pngOnly, NestedImage &out) {
    NestedState &st = t_nested;
    if (st.busy || !readable(path)) return std::string();
    const size_t n = strlen(path);
    if (n && path[n - 1] == '/') return std::string();
    const int *list = pngOnly ? kPngCandidate : kAllCandidates;
    const int count = pngOnly ? 1 : 5;
    std::string info;
    st.busy = true;
    for (int c = 0; c < count; c++) {
        returnLoaderFunctions(list[c], path);
        out = NestedImage();
        out.type = 4;
        int firstPart = 1;
        char bottomUp = 0;
        int rc = getTryLoad()(path, &out.type, &out.width, &out.height, &out.dpiX, &out.dpiY, &out.mulX, &out.mulY,
                              out.palette, out.info, &bottomUp, &firstPart, 0);
        if (rc == LOADER_OK) {
            getEndLoad()();
            info = out.info;
            break;
        }
        if (rc == LOADER_STOP) break;
    }
    st.busy = false;
    return info;
}

// Copies from the first row at each call, with no position kept. Nothing to copy counts as
// success.
int nestedLoadBand(unsigned char *buffer, int rows, int stride) {
    NestedState &st = t_nested;
    if (!buffer || st.image.empty() || rows <= 0) return LOADER_OK;
    if (rows > st.height) rows = st.height;
    if (int64_t(stride) == st.rowSize) {
        memcpy(buffer, st.image.data(), size_t(st.rowSize * rows));
    } else {
        // Row by row for other strides: with a rowSize of 300 and a stride of 304, 300 bytes are
        // copied and the last 4 stay untouched; a smaller stride cuts the row.
        const size_t n = size_t(std::min<int64_t>(stride, st.rowSize));
        for (int r = 0; r < rows; r++) memcpy(buffer + int64_t(r) * stride, st.image.data() + r * st.rowSize, n);
    }
    return LOADER_OK;
}

int nestedEndLoad() {
    t_nested.image.clear();
    t_nested.image.shrink_to_fit();
    return 0;
}

}  // namespace qload

namespace {

using qload::startsWith;

// Returns -1 without an equals sign or without digits after it, which the callers reject like a
// negative number. Text after the digits is ignored.
int64_t valueOf(const char *line) {
    const char *eq = strchr(line, '=');
    if (!eq) return -1;
    char *end;
    long long v = strtoll(eq + 1, &end, 10);
    return end == eq + 1 ? -1 : int64_t(v);
}

int drapeTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                 unsigned char *palette, char *info, char *bottomUp, int *firstPart, int mode) {
    if (!path) return LOADER_NOT_THIS;
    const size_t n = strlen(path);
    if (n <= 4 || n < 6 || path[n - 6] != '.' || !qload::endsWithNoCase(path, ".drape")) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || memcmp(h, "#NEW_REGION", 11) != 0) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    const int64_t total = qload::fileSize(f);
    char line[1000];
    int64_t imageBytes = -1;
    // The file mixes text lines with raw data blocks. A known tag tells how many bytes to jump
    // over before the next line; an unknown one is taken to have no data.
    for (;;) {
        if (!fgets(line, sizeof line, f)) {
            fclose(f);
            return LOADER_NOT_THIS;
        }
        if (line[0] != '#') {
            fclose(f);
            return LOADER_DAMAGED;
        }
        // -1 means no data follows, -2 a bad length.
        int64_t skip = -1;
        if (startsWith(line, "#CPOINTS=") || startsWith(line, "#HVECT=") || startsWith(line, "#VVECT=")) {
            const int64_t v = valueOf(line);
            // Four bytes per value, so a count of 10 skips 40 bytes. The limit of 2^40 keeps the
            // multiplication far from overflow.
            skip = v >= 0 && v <= (int64_t(1) << 40) ? 4 * v : -2;
        } else if (startsWith(line, "#TEXTURE_START=")) {
            const int64_t v = valueOf(line);
            skip = v >= 0 && v <= (int64_t(1) << 40) ? v + 1 : -2;
        } else if (startsWith(line, "#START_IMAGE=")) {
            imageBytes = valueOf(line);
            break;
        }
        if (skip == -2) {
            fclose(f);
            return LOADER_DAMAGED;
        }
        // Seeking past the end of a regular file succeeds; the next fgets then fails and the file
        // is refused.
        if (skip >= 0 && fseeko(f, off_t(skip), SEEK_CUR) != 0) {
            fclose(f);
            return LOADER_DAMAGED;
        }
    }
    const int64_t pos = ftello(f);
    // fgets has consumed the tag line, so pos is the image's first byte. When the file size is
    // known, the length is compared with what is left before the allocation, so a false length
    // cannot request huge memory.
    if (imageBytes < 0 || (total >= 0 && pos >= 0 && imageBytes > total - pos)) {
        fclose(f);
        return LOADER_DAMAGED;
    }
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(size_t(imageBytes));
    } catch (...) {
        fclose(f);
        return LOADER_DAMAGED;
    }
    if (imageBytes && !qload::readExact(f, bytes.data(), bytes.size())) {
        fclose(f);
        return LOADER_DAMAGED;
    }
    fclose(f);

    qload::loaderPrivateTempDir();
    // The nested loaders take a path, so the embedded image needs a file of its own.
    const std::string temp = qbase::makeTempFile("QIdrape");
    FILE *out = temp.empty() ? nullptr : fopen(temp.c_str(), "wb+");
    if (!out) {
        fprintf(stderr, "iolib drape loader: %s\n", strerror(errno));
        if (!temp.empty()) unlink(temp.c_str());
        return LOADER_CANNOT_READ;
    }
    const bool written = (bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
    // fclose comes first in the condition so that the file is closed even after a failed write,
    // and its result counts because buffered data may fail to reach the disk only then.
    if (fclose(out) != 0 || !written) {
        unlink(temp.c_str());
        return LOADER_CANNOT_READ;
    }
    bytes.clear();

    if (mode != 0) {
        qload::NestedImage img;
        int rc = qload::nestedFullLoad(temp.c_str(), false, img);
        // The pixels are in memory by now, so the file can go whether or not the load worked.
        unlink(temp.c_str());
        if (rc != LOADER_OK) return LOADER_NOT_THIS;
        *width = img.width;
        *height = img.height;
        *type = img.type;
        *dpiX = img.dpiX;
        *dpiY = img.dpiY;
        if (img.type == LOADER_INDEXED) memcpy(palette, img.palette, 768);
    } else {
        qload::NestedImage img;
        std::string text = qload::nestedProbe(temp.c_str(), false, img);
        unlink(temp.c_str());
        if (text.empty() || img.width < 1 || img.width > 65520 || img.height < 1 || img.height > 65520)
            return LOADER_NOT_THIS;
        *width = img.width;
        *height = img.height;
        *type = img.type;
        *dpiX = img.dpiX;
        *dpiY = img.dpiY;
    }
    *mulX = *mulY = *firstPart = 1;
    *bottomUp = 0;
    snprintf(info, 512, "Drape");
    // The nested load has selected another loader's functions. Registering this one again makes
    // the caller's next band and end calls come here.
    registerLoadDrape();
    return LOADER_OK;
}

}  // namespace

extern "C" void registerLoadDrape(void) { registerLoader(drapeTryLoad, qload::nestedLoadBand, qload::nestedEndLoad); }
