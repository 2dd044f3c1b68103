/*
 * Reads the binary blocks of weave files and decodes the small values beside them. Compressed
 * blocks go through readZBlock, which hands the count text to readCompressedData;
 * expandRepeatedRows uses it to fetch its table, then spreads rows already loaded by the caller.
 * The stream is read forward from its current position, so callers must take blocks in file order.
 * Failure is reported as false or 0.
 */
#include "fabric/block_io.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "qbase/bounds.h"
#include "qload.h"
#include "weave_editor/bit_matrix.h"

bool readRawBlock(FILE *f, uint8_t *dst, uint64_t n) {
    if (!f || !dst) return false;
    return std::fread(dst, 1, size_t(n), f) == size_t(n);
}

bool readGrowingBlock(FILE *f, uint64_t n, std::vector<uint8_t> *out) {
    out->clear();
    if (!f) return false;
    constexpr uint64_t kPiece = 1 << 16;
    while (out->size() < n) {
        const size_t want = size_t(std::min<uint64_t>(kPiece, n - out->size()));
        const size_t at = out->size();
        out->resize(at + want);
        const size_t got = std::fread(out->data() + at, 1, want, f);
        if (got < want) {
            // After a short read the vector keeps just the bytes that arrived.
            out->resize(at + got);
            return false;
        }
    }
    return true;
}

bool blockFitsStream(FILE *f, uint64_t bytes, bool packed) {
    // A packed block may claim up to kDeflateExpansion times the bytes left, a raw one no more
    // than those bytes.
    return qbase::claimFitsStream(bytes, f, packed ? qbase::kDeflateExpansion : 1);
}

uint64_t readZBlock(const char *value, uint8_t *dst, uint64_t n, FILE *f) {
    if (!f || !dst || !value) return 0;
    return readCompressedData(value, dst, (unsigned long)n, f);
}

// "400 600,8" gives 400 ends, 600 picks, 8 shafts; "400,8" takes picks from ends, "400 600" takes
// shafts from ends, and "400" sets all three. The outputs stay untouched unless every size is in
// range.
int parseDimValue(const char *value, int *ends, int *picks, int *shafts) {
    const bool comma = std::strchr(value, ',') != nullptr;
    const bool blank = std::strchr(value, ' ') != nullptr;
    int e = 0, p = 0, s = 0;
    if (comma && blank) {
        if (std::sscanf(value, "%d %d,%d", &e, &p, &s) != 3) return 0;
    } else if (comma) {
        if (std::sscanf(value, "%d,%d", &e, &s) != 2) return 0;
        p = e;
    } else if (blank) {
        if (std::sscanf(value, "%d %d", &e, &p) != 2) return 0;
        s = e;
    } else {
        if (std::sscanf(value, "%d", &e) != 1) return 0;
        p = s = e;
    }
    for (int v : {e, p, s})
        if (v < 1 || v > kThreadLimit) return 0;
    *ends = e;
    *picks = p;
    *shafts = s;
    return 1;
}

void takeDate(const char *value, char day[3], char month[3], char year[5]) {
    if (std::strlen(value) != 10) return;
    std::memcpy(day, value, 2);
    day[2] = 0;
    std::memcpy(month, value + 3, 2);
    month[2] = 0;
    std::memcpy(year, value + 6, 4);
    year[4] = 0;
}

int expandRepeatedRows(const char *value, uint8_t *rows, int rowBytes, int picks, FILE *f) {
    if (picks <= 0) return 0;
    const size_t width = picks > 65520 ? 4 : 2;
    std::vector<uint8_t> packed;
    std::vector<int> table;
    try {
        packed.assign(size_t(picks) * width, 0);
        table.assign(size_t(picks), 0);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    if (!readZBlock(value, packed.data(), packed.size(), f)) return 0;
    for (size_t i = 0; i < size_t(picks); ++i) {
        const uint8_t *b = packed.data() + i * width;
        uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8;
        if (width == 4) v |= uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        // Capped at the largest int, so a 32-bit entry with its top bit set cannot turn negative.
        table[i] = int(v > uint32_t(0x7fffffff) ? 0x7fffffff : v);
    }
    copyTableEqualY(rows, rowBytes, picks, table.data());
    return 1;
}

void clearRowPadding(BitMatrix *m) {
    // Whole-byte widths must leave here: the mask below would be 0 for them and wipe the last
    // eight ends.
    if (!m->bits || (m->width & 7) == 0) return;
    const int last = (m->width - 1) / 8;
    // Ends run from the high bit down. Width 13 gives last = 1 and 0xff00 >> 5, whose low byte
    // 0xF8 keeps five ends.
    const uint8_t keep = uint8_t(0xff00 >> (m->width & 7));
    for (int y = 0; y < m->height; ++y) m->row(y)[last] &= keep;
}
