// The suite's weave files shown as bilevel images (one row per pick, one
// column per end, a set pixel where the end is raised), and the reader of the
// "#BINDING" section that the fabric preview uses as well.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "loader_internal.h"
#include "qload_weave.h"
#include "weave_section.h"

namespace qload {

namespace {

// Compressed bit maps are zlib blocks: at most 1032 bytes come out of one
// byte, so `size` bytes need a file of at least size / 1032 bytes.
bool packedFits(int64_t size, int64_t fileBytes) { return claimWithin(1, size, expansionBound(fileBytes, 1032)); }

enum WeaveKeyword {
    kBinding, kBatmap, kBetmap, kBitmap, kButmap, kLinesRepeat, kHarnends, kHarnands, kHarnunds,
    kDim, kXdim, kYdim, kShaftsno, kEnd, kWeaveKeywords
};

// Entries stand in the order of WeaveKeyword, which indexes them. The closing '=' or line end is
// part of the match; END has none and so matches any line that starts with #END.
const char *const kWeaveKeywordText[kWeaveKeywords] = {
    "BINDING\n", "BATMAP=", "BETMAP=", "BITMAP=", "BUTMAP=", "LINES_REPEAT=", "HARNENDS=",
    "HARNANDS=", "HARNUNDS=", "DIM=", "XDIM=", "YDIM=", "SHAFTSNO=", "END"};

// weaveTryLoad turns every file away until built is set, and the table is per thread, so
// initLoadWeave has to run on the loading thread.
struct KeywordTable {
    bool built = false;
    size_t length[kWeaveKeywords] = {};
};

thread_local KeywordTable t_weaveKeywords;

bool isKeyword(const char *line, int k) {
    return line[0] == '#' && strncmp(line + 1, kWeaveKeywordText[k], strlen(kWeaveKeywordText[k])) == 0;
}

constexpr int kMaxDimension = 65520;

// Text after the number, such as the line end, is accepted. The range is checked on the long,
// before the cast to int, and v keeps its value on failure.
bool readInt(const char *text, int &v) {
    char *end;
    long n = strtol(text, &end, 10);
    if (end == text || n < 1 || n > kMaxDimension) return false;
    v = int(n);
    return true;
}

// Puts end i on shaft i, which stands for a weave without a threading line. The old table is freed
// only once the new one exists, so a failed allocation leaves w as it was.
bool newThreading(WeaveSection &w, int64_t size) {
    if (size < 1) size = 1;
    int *t = static_cast<int *>(malloc(size_t(size) * sizeof(int)));
    if (!t) return false;
    for (int64_t i = 0; i < size; i++) t[i] = int(i);
    free(w.threading);
    w.threading = t;
    w.threadingSize = size;
    return true;
}

}  // namespace

void WeaveSection::release() {
    free(threading);
    free(bits);
    threading = nullptr;
    bits = nullptr;
    threadingSize = bitsSize = 0;
}

// The plan is stored shaft by shaft, height bits each, lowest bit first: with height 10, shaft 2
// and pick 3 it is bit 23, the top bit of byte 2. Ends past the threading table use their own
// number as shaft, and a shaft of -1 reads as lowered.
bool WeaveSection::planLifted(int x, int64_t r) const {
    int s = x < threadingSize ? threading[x] : x;
    if (s < 0 || s >= shafts || r < 0 || r >= height) return false;
    const int64_t bit = int64_t(height) * s + r;
    if (bit / 8 >= bitsSize) return false;
    return (bits[bit / 8] >> (bit % 8)) & 1;
}

// Returns 1 when the section is good, 0 when it is damaged and 2 when memory runs out; a first
// line other than #BINDING also gives 1, with nothing read. Lines act in file order on the sizes
// known so far. Whatever the result, w may hold threading and bits that have to be freed.
int readWeaveSection(FILE *f, char *line, WeaveSection &w) {
    w.firstPickFirst = 0;
    if (!isKeyword(line, kBinding)) return 1;
    w.shafts = 1;
    bool ok = true, more = true;
    // The sizes the bit data was allocated for: a later size line that
    // changes them without a new block fails the section.
    int allocWidth = 0, allocHeight = 0, allocShafts = 0;
    const int64_t fileBytes = fileSize(f);
    while (more && ok) {
        if (!fgets(line, kWeaveLineSize, f) || line[0] != '#') {
            ok = false;
            break;
        }
        char *value = strchr(line, '=') ? removeHead(line) : line + strlen(line);
        if (isKeyword(line, kEnd)) {
            more = false;
        } else if (isKeyword(line, kDim)) {
            int a = 0, b = 0, c = 0;
            // Four forms: "600 400,8" gives width, height and shafts; "600,8" makes the height
            // equal the width; "600 400" gives as many shafts as ends; "600" sets all three.
            const bool comma = strchr(value, ',') != nullptr, blank = strchr(value, ' ') != nullptr;
            int n;
            if (comma && blank) n = sscanf(value, "%d %d,%d", &a, &b, &c) == 3;
            else if (comma) n = sscanf(value, "%d,%d", &a, &c) == 2, b = a;
            else if (blank) n = sscanf(value, "%d %d", &a, &b) == 2, c = a;
            else n = sscanf(value, "%d", &a) == 1, b = c = a;
            if (!n || a < 1 || a > kMaxDimension || b < 1 || b > kMaxDimension || c < 1 || c > kMaxDimension) {
                ok = false;
            } else {
                w.width = a;
                w.height = b;
                w.shafts = c;
                // Sized for the larger of ends and shafts, so threading lines can write width
                // entries. The table goes back to end i on shaft i, so a threading line must
                // follow any #DIM, #XDIM or #SHAFTSNO line.
                if (!newThreading(w, a > c ? a : c)) return 2;
            }
        } else if (isKeyword(line, kXdim)) {
            int v;
            if (!readInt(value, v)) ok = false;
            else {
                // Sets all three sizes, so #YDIM and #SHAFTSNO take effect only when they come
                // after it.
                w.width = w.height = w.shafts = v;
                if (!newThreading(w, v)) return 2;
            }
        } else if (isKeyword(line, kYdim)) {
            int v;
            if (!readInt(value, v)) ok = false;
            else w.height = v;
        } else if (isKeyword(line, kShaftsno)) {
            int v;
            if (!readInt(value, v)) ok = false;
            else {
                w.shafts = v;
                if (!newThreading(w, w.width > v ? w.width : v)) return 2;
            }
        } else if (isKeyword(line, kHarnends)) {
            if (w.threading) {
                for (int i = 0; i < w.width && ok; i++) {
                    int s;
                    if (fscanf(f, "%d", &s) != 1 || s < 0 || s >= w.shafts) ok = false;
                    else w.threading[i] = s;
                }
                // The rest of the number line.
                int c;
                // Without this the next fgets would return the tail of the number line, which has
                // no '#', and the section would fail.
                while ((c = getc(f)) != EOF && c != '\n') {
                }
            }
        } else if (isKeyword(line, kHarnands)) {
            const size_t len = strlen(value);
            // One character per end plus the line end, counted from '1': '3' is shaft 2. Shafts
            // beyond the plan are dealt with after the loop.
            if (!w.threading || len != size_t(w.width) + 1 || value[len - 1] != '\n') ok = false;
            else
                for (int i = 0; i < w.width; i++) w.threading[i] = value[i] < '1' ? 0 : value[i] - '1';
        } else if (isKeyword(line, kHarnunds)) {
            std::vector<unsigned char> shafts;
            if (!w.threading) ok = false;
            else {
                shafts.assign(size_t(w.width), 0);
                if (!readCompressedData(value, shafts.data(), shafts.size(), f)) ok = false;
                else
                    for (int i = 0; i < w.width; i++) w.threading[i] = shafts[size_t(i)];
            }
        } else if (isKeyword(line, kBitmap) || isKeyword(line, kButmap)) {
            const bool raw = isKeyword(line, kBitmap);
            w.kind = 0;
            // Bits run on without a gap between shafts, with one byte added: 8 shafts by 100 picks
            // give 800 / 8 + 1 = 101 bytes.
            const int64_t size = int64_t(w.shafts) * w.height / 8 + 1;
            free(w.bits);
            w.bits = nullptr;
            w.bitsSize = 0;
            // Checked before calloc: the size limits allow a plan of over 500 MB, which a short
            // file cannot hold.
            if (fileBytes >= 0 && (raw ? size > fileBytes : !packedFits(size, fileBytes))) {
                ok = false;
                break;
            }
            w.bits = static_cast<unsigned char *>(calloc(size_t(size), 1));
            if (!w.bits) return 2;
            w.bitsSize = size;
            allocShafts = w.shafts;
            allocHeight = w.height;
            if (raw ? !readExact(f, w.bits, size_t(size)) : !readCompressedData(value, w.bits, size_t(size), f))
                ok = false;
        } else if (isKeyword(line, kBatmap) || isKeyword(line, kBetmap)) {
            const bool raw = isKeyword(line, kBatmap);
            w.kind = 1;
            // Here each pick starts on a new byte: 601 ends take 76 bytes, and 400 such picks
            // 30400.
            const int64_t size = (int64_t(w.width) + 7) / 8 * w.height;
            free(w.bits);
            w.bits = nullptr;
            w.bitsSize = 0;
            if (size < 1 || (fileBytes >= 0 && (raw ? size > fileBytes : !packedFits(size, fileBytes)))) {
                ok = false;
                break;
            }
            w.bits = static_cast<unsigned char *>(calloc(size_t(size), 1));
            if (!w.bits) return raw ? 2 : 0;
            w.bitsSize = size;
            allocWidth = w.width;
            allocHeight = w.height;
            if (raw) {
                if (!readExact(f, w.bits, size_t(size))) ok = false;
            } else {
                // Set for the packed map alone; weaveTryLoad passes it on as the bottomUp value.
                w.firstPickFirst = 1;
                if (!readCompressedData(value, w.bits, size_t(size), f)) ok = false;
            }
        } else if (isKeyword(line, kLinesRepeat)) {
            const int h = w.height;
            if (h < 1) {
                ok = false;
                break;
            }
            const bool wide = h > kMaxDimension;
            // One little-endian entry per pick, two bytes each up to kMaxDimension picks: 400
            // picks unpack to 800 bytes.
            std::vector<unsigned char> packed(size_t(h) * (wide ? 4 : 2));
            if (!readCompressedData(value, packed.data(), packed.size(), f)) {
                ok = false;
                break;
            }
            std::vector<int> table(static_cast<size_t>(h));
            for (int i = 0; i < h; i++)
                table[size_t(i)] = wide ? int(rd32le(&packed[size_t(i) * 4])) : int(rd16le(&packed[size_t(i) * 2]));
            const int64_t rowBytes = (int64_t(w.width) + 7) / 8;
            // The table works on a row map already read with the present width and enough rows;
            // otherwise it is read and dropped, so this line must follow the map.
            if (w.kind == 1 && w.bits && allocWidth == w.width && rowBytes * h <= w.bitsSize)
                copyTableEqualY(w.bits, int(rowBytes), h, table.data());
        }
    }
    // A shaft plan depends on shafts and height, a row map on width and height: a #SHAFTSNO that
    // changes 8 to 16 fails the section behind a #BITMAP, but not behind a #BATMAP.
    if (ok && w.bits) {
        if (w.kind == 0 ? (allocShafts != w.shafts || allocHeight != w.height)
                        : (allocWidth != w.width || allocHeight != w.height))
            ok = false;  // sizes changed after the block: it no longer matches
    }
    // With 600 ends, 8 shafts and no threading line, ends 0 to 7 keep their shafts and the others
    // get -1, for which planLifted returns false.
    if (ok && w.kind == 0 && w.threading) {
        // Shafts outside the plan leave their ends lowered.
        for (int64_t i = 0; i < w.threadingSize; i++)
            if (w.threading[i] < 0 || w.threading[i] >= w.shafts) w.threading[i] = -1;
    }
    return ok ? 1 : 0;
}

}  // namespace qload

namespace {

struct WeavePreview {
    qload::WeaveSection weave;
    int rowsDelivered = 0;
    std::vector<char> line;
};

thread_local WeavePreview wp;

int weaveTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                 unsigned char *palette, char *info, char *bottomUp, int *firstPart, int /*mode*/) {
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || memcmp(h, "#BINDING\n", 9) != 0 || !qload::t_weaveKeywords.built) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    wp.weave.release();
    if (wp.line.size() < size_t(qload::kWeaveLineSize)) wp.line.assign(size_t(qload::kWeaveLineSize) + 1, 0);
    char *line = wp.line.data();
    if (!fgets(line, 20, f) || strlen(line) <= 7 || !qload::isKeyword(line, qload::kBinding)) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    int rc = qload::readWeaveSection(f, line, wp.weave);
    fclose(f);
    if (rc != 1) {
        wp.weave.release();
        return rc == 2 ? LOADER_NO_MEMORY : LOADER_DAMAGED;
    }
    // readWeaveSection also returns 1 for a section that ends without a bit map, which leaves
    // nothing to show.
    if (!wp.weave.bits || wp.weave.width < 1 || wp.weave.height < 1) {
        wp.weave.release();
        return LOADER_DAMAGED;
    }
    palette[0] = 0;
    qload::reportImage(type, LOADER_BILEVEL, width, wp.weave.width, height, wp.weave.height, dpiX, dpiY, mulX, mulY,
                       bottomUp, wp.weave.firstPickFirst, firstPart, info, "Velmor weave");
    wp.rowsDelivered = 0;
    return LOADER_OK;
}

int weaveLoadBand(unsigned char *buffer, int rows, int stride) {
    const qload::WeaveSection &w = wp.weave;
    // With no map loaded the buffer is left as it is and the call still succeeds; rows past the
    // last pick are likewise left unwritten without an error.
    if (!w.bits || !buffer) return LOADER_OK;
    const int64_t rowBytes = (int64_t(w.width) + 7) / 8;
    if (stride < rowBytes) return LOADER_DAMAGED;
    for (int j = 0; j < rows; j++) {
        const int64_t r = int64_t(wp.rowsDelivered) + j;
        if (r >= w.height) break;
        unsigned char *out = buffer + int64_t(j) * stride;
        if (w.kind == 1) {
            memcpy(out, w.bits + r * rowBytes, size_t(rowBytes));
        } else {
            // Cleared first, as the loop only sets bits. Unlike the plan, the output runs from the
            // high bit: end 10 is 0x20 in byte 1.
            memset(out, 0, size_t(rowBytes));
            for (int x = 0; x < w.width; x++)
                if (w.planLifted(x, r)) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    wp.rowsDelivered += rows;
    return LOADER_OK;
}

int weaveEndLoad() {
    wp.weave.release();
    return 0;
}

}  // namespace

extern "C" {

void registerLoadWeave(void) { registerLoader(weaveTryLoad, weaveLoadBand, weaveEndLoad); }

void initLoadWeave(void) {
    qload::KeywordTable &t = qload::t_weaveKeywords;
    for (int k = 0; k < qload::kWeaveKeywords; k++) t.length[k] = strlen(qload::kWeaveKeywordText[k]);
    t.built = true;
}

// Hands threading and bits to the caller, who must release them with free, also when the result is
// not 1. A block whose pointer argument is null is freed here instead. The other out arguments may
// be null too.
int readVelmorWeave(FILE *f, char *line, int *kind, int *width, int *height, char *rowsFirstPickFirst,
                    int **threading, unsigned char **bits) {
    qload::WeaveSection w;
    if (rowsFirstPickFirst) *rowsFirstPickFirst = 0;
    if (threading) *threading = nullptr;
    if (bits) *bits = nullptr;
    int rc = qload::readWeaveSection(f, line, w);
    if (kind) *kind = w.kind;
    if (width) *width = w.width;
    if (height) *height = w.height;
    if (rowsFirstPickFirst) *rowsFirstPickFirst = w.firstPickFirst;
    if (threading) *threading = w.threading;
    else free(w.threading);
    if (bits) *bits = w.bits;
    else free(w.bits);
    return rc;
}

}  // extern "C"
