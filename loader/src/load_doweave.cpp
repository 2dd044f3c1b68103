// DoWeave .DES lift plans: text records of hexadecimal bytes, 64 shafts per
// pick, with nested repeat blocks.
#include <cctype>
#include <cstring>
#include <vector>

#include "loader_internal.h"
#include "qload.h"

namespace {

using qload::hexDigit;

constexpr int kRowBytesLoadDoweave = 8;
constexpr int kLineSizeLoadDoweave = 100;
constexpr int kMaxDepth = 4;

struct DesStateLoadDoweave {
    int picks = 0;
    std::vector<unsigned char> image;
    int delivered = 0;
};
thread_local DesStateLoadDoweave desLoadDoweave;

// Hexadecimal fields of a record line; every read is checked against the
// line's length, and a character that is not a hex digit makes the value
// invalid (-1).
struct Record {
    const char *text;
    size_t len;
    long long h2(size_t k) const {
        if (k + 2 > len) return -1;
        int hi = hexDigit(text[k]), lo = hexDigit(text[k + 1]);
        return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
    }
    // High byte first: "0143" is 1 * 256 + 0x43 = 323. l4 below reads low byte first, so "2C01" is
    // 44 + 256 = 300.
    long long b4(size_t k) const {
        long long a = h2(k), b = h2(k + 2);
        return a < 0 || b < 0 ? -1 : a * 256 + b;
    }
    long long l4(size_t k) const {
        long long a = h2(k), b = h2(k + 2);
        return a < 0 || b < 0 ? -1 : a + b * 256;
    }
    // Low half first; the largest result, 4294967295, fits a long long, so -1 cannot be confused
    // with a value.
    long long l8(size_t k) const {
        long long a = l4(k), b = l4(k + 4);
        return a < 0 || b < 0 ? -1 : a + b * 65536;
    }
};

struct Block {
    long long start;
    long long count;
};

// Reads the data records into des.image. Returns 0 or the refusal code.
int readRecords(FILE *f, const char *path, long long recordCount) {
    char buf[kLineSizeLoadDoweave + 1];
    long long p = 0, read = 0;
    Block stack[kMaxDepth];
    int depth = 0;
    const long long picks = desLoadDoweave.picks;
    while (read < recordCount) {
        char *line = fgetsDosMac(buf, kLineSizeLoadDoweave, f);
        // A file with fewer records than announced is accepted, and the rows not reached stay
        // zero.
        if (!line) break;
        Record r{line, strlen(line)};
        if (r.len == 0) continue;
        const long long type = r.b4(0);
        if (type == 0x1A || type == 0x4B || type == 0x51 || type == 0x52) continue;
        // A line that is too short or does not start with hex digits has type -1 and is refused
        // here too.
        if (type != 0x43) {
            printf("DoWeave %s contains unknown record(%lld): %s\n", qload::baseName(path), type, line);
            return LOADER_NOT_THIS;
        }
        read++;
        if (r.b4(4) != 8) return LOADER_NOT_THIS;
        // The last of the eight bytes at characters 12 to 27 decides what the record is: 0x40 to
        // 0x5F opens a block, 0x60 to 0x7F closes one, and other values belong to a pick, as its
        // eighth byte.
        const long long sub = r.h2(26);
        if (sub < 0) return LOADER_NOT_THIS;
        if (sub >= 64 && sub < 96) {
            const long long count = r.l4(12);
            if (count < 0) return LOADER_NOT_THIS;
            if (depth == kMaxDepth) return LOADER_DAMAGED;
            stack[depth++] = Block{p, count};
        } else if (sub >= 96 && sub < 128) {
            if (depth == 0) return LOADER_DAMAGED;
            const Block b = stack[--depth];
            const long long blockRows = p - b.start;
            if (b.count >= 2) {
                // count - 1 further copies after p; rows beyond the picks are not written.
                for (long long k = 0; k < (b.count - 1) * blockRows; k++) {
                    const long long dst = p + k;
                    // The image holds `picks` rows. src is below dst, so this test guards both.
                    if (dst >= picks) break;
                    const long long src = b.start + k % blockRows;
                    memmove(&desLoadDoweave.image[dst * kRowBytesLoadDoweave], &desLoadDoweave.image[src * kRowBytesLoadDoweave], kRowBytesLoadDoweave);
                }
            }
            // With start 10, p 14 and a count of 3, rows 14 to 21 are copies and p becomes 22. A
            // count of 0 takes p back to the block's start, where later picks overwrite it.
            p += (b.count - 1) * blockRows;
            if (p > INT_MAX || p < 0) return LOADER_DAMAGED;
        } else {
            // Repeats may carry p past the image; a pick record that follows is what gets refused.
            if (p >= picks) return LOADER_NOT_THIS;
            unsigned char *row = &desLoadDoweave.image[p * kRowBytesLoadDoweave];
            for (int j = 0; j < kRowBytesLoadDoweave; j++) {
                const long long v = r.h2(12 + 2 * j);
                if (v < 0) return LOADER_NOT_THIS;
                row[j] = static_cast<unsigned char>(v);
            }
            // Reversed as soon as the row is complete, so block copies take over finished rows and
            // need no further pass.
            qload::reverseBits(row, kRowBytesLoadDoweave);
            p++;
        }
    }
    return LOADER_OK;
}

// With mode 0 just the header lines are read and the image stays empty, so a band call then fails.
// Other modes read the records as well.
int desTryLoadLoadDoweave(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *, char *info, char *bottomUp, int *firstPart, int mode) {
    desLoadDoweave.image.clear();
    desLoadDoweave.image.shrink_to_fit();
    desLoadDoweave.picks = desLoadDoweave.delivered = 0;
    if (!path || strlen(path) <= 4 || !qload::endsWithNoCase(path, ".des")) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || loadImgLastFilesize() < 13) return LOADER_NOT_THIS;
    if (memcmp(h, "0010", 4) != 0 || !isdigit(h[5]) || !isdigit(h[6]) || !isdigit(h[11]) || !isdigit(h[12]) ||
        h[7] != '.')
        return LOADER_NOT_THIS;
    if (width) *width = 32;
    if (height) *height = 0;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    char first[kLineSizeLoadDoweave + 1], second[kLineSizeLoadDoweave + 1];
    if (!fgetsDosMac(first, kLineSizeLoadDoweave, f) || !fgetsDosMac(second, kLineSizeLoadDoweave, f)) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    // The second line carries the sizes; the first is read just to get past it.
    Record d{second, strlen(second)};
    const long long recType = d.b4(0), n = d.b4(8);
    long long picks = -1, records = -1;
    // The line must hold the 12 leading characters and n bytes as two digits each: n = 32 needs
    // 76, which covers l8(60), ending at character 67.
    if (d.b4(4) == 0 && n >= 0 && static_cast<long long>(d.len) >= 12 + 2 * n) {
        if (recType == 0x42 && (n == 32 || n == 33)) {
            picks = d.l4(56);
            const long long l8 = d.l8(60);
            // This record form gives the amount in units eight times smaller than a record: 800
            // means 100 records.
            records = l8 < 0 ? -1 : l8 / 8;
        } else if (recType == 0x44 && n == 26) {
            picks = d.l4(12);
            records = d.l8(20);
        }
    }
    // Both values start at -1, so a line of an unknown form fails here together with values out of
    // range.
    if (picks < 2 || picks > 65520 || records <= 0) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    desLoadDoweave.picks = static_cast<int>(picks);
    if (mode != 0) {
        try {
            desLoadDoweave.image.assign(static_cast<size_t>(picks) * kRowBytesLoadDoweave, 0);
        } catch (const std::bad_alloc &) {
            fclose(f);
            return LOADER_NOT_THIS;
        }
        int rc = readRecords(f, path, records);
        if (rc != LOADER_OK) {
            // A partly filled image must not remain, or the band function would deliver it.
            desLoadDoweave.image.clear();
            desLoadDoweave.image.shrink_to_fit();
            desLoadDoweave.picks = 0;
            fclose(f);
            return rc;
        }
    }
    fclose(f);
    qload::reportPickImage(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart, 64, desLoadDoweave.picks,
                           "DoWeave .DES");
    return LOADER_OK;
}

int desLoadBandLoadDoweave(unsigned char *buffer, int rows, int stride) {
    if (!qload::bandArgsValid(buffer, rows, stride, kRowBytesLoadDoweave) || desLoadDoweave.image.empty()) return LOADER_DAMAGED;
    int n = qload::copyRows(buffer, rows, stride, desLoadDoweave.image.data(), kRowBytesLoadDoweave, desLoadDoweave.picks, desLoadDoweave.delivered);
    desLoadDoweave.delivered += n;
    // Fewer rows than asked for is reported as damage, after `delivered` has moved by what was
    // copied.
    return n == rows ? LOADER_OK : LOADER_DAMAGED;
}

int desEndLoadLoadDoweave() {
    desLoadDoweave.image.clear();
    desLoadDoweave.image.shrink_to_fit();
    desLoadDoweave.picks = desLoadDoweave.delivered = 0;
    return 0;
}

}  // namespace

extern "C" void registerLoadDoWeaveDES(void) { registerLoader(desTryLoadLoadDoweave, desLoadBandLoadDoweave, desEndLoadLoadDoweave); }
