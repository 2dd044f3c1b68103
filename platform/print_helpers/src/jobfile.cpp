// Reader of the job header and the band records.
#include "jobfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qhelpers {

namespace {

// Turns the text header and the binary data of a print job into one RGB page. parseHeader cuts the
// text into lines, whose position gives their meaning, and fills a JobHeader. assemblePage takes
// that header for the page size and the expected rows of each band, then walks the data record by
// record. Both stop at the first mismatch with a message, and their output may be partly filled by
// then.
constexpr size_t kRecordHeader = 788;

// Empty lines are kept, so an empty destination does not shift the lines after it. A final newline
// adds no line: "a\n\nb\n" gives "a", "" and "b". The band count check in parseHeader relies on
// this.
std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// Whole-line integers and numbers, separated by single spaces.
bool parseInts(const std::string &line, int *out, int n) {
    const char *p = line.c_str();
    for (int i = 0; i < n; ++i) {
        // On a line with too few values this meets the terminator and stops before p can pass it.
        if (i > 0 && *p++ != ' ') return false;
        char *end = nullptr;
        errno = 0;
        long v = strtol(p, &end, 10);
        // A long may be wider than an int, so errno alone would let values through that the cast
        // below would change.
        if (end == p || errno || v < -2147483647L - 1 || v > 2147483647L) return false;
        out[i] = int(v);
        p = end;
    }
    return *p == '\0';
}

bool parseDoubles(const std::string &line, double *out, int n) {
    const char *p = line.c_str();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && *p++ != ' ') return false;
        char *end = nullptr;
        out[i] = strtod(p, &end);
        if (end == p) return false;
        p = end;
    }
    return *p == '\0';
}

int32_t le32(const uint8_t *p) {
    // Built byte by byte, so neither alignment nor host byte order matters: 2C 01 00 00 gives 300.
    // The casts come before the shifts to keep the top byte out of the sign bit of an int.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

bool parseHeader(const std::string &text, JobHeader &h, std::string &error) {
    std::vector<std::string> lines = splitLines(text);
    if (lines.size() < 14) {
        error = "the job header is incomplete";
        return false;
    }
    h.dataPath = lines[0];
    h.destination = lines[1];
    h.command = lines[2];
    int size[4], nBands = 0;
    if (!parseInts(lines[3], &h.doRemove, 1) || !parseInts(lines[4], size, 4) ||
        !parseInts(lines[5], &h.bidirectional, 1) || !parseDoubles(lines[6], h.adjustments, 10) ||
        !parseInts(lines[12], &h.dpi, 1) || !parseInts(lines[13], &nBands, 1)) {
        error = "the job header has a damaged line";
        return false;
    }
    h.width = size[0], h.height = size[1], h.offsetX = size[2], h.offsetY = size[3];
    h.driver = lines[7];
    h.ink = lines[8];
    h.media = lines[9];
    h.paper = lines[10];
    h.resolution = lines[11];
    if (h.dataPath.empty() || h.width <= 0 || h.height <= 0 || h.dpi <= 0) {
        error = "the job header gives no data file, page size or resolution";
        return false;
    }
    // The 14 fixed lines are already known to exist, so the subtraction cannot wrap. With 16 lines
    // the count must be 2.
    if (nBands < 0 || size_t(nBands) != lines.size() - 14) {
        error = "the job header's band count does not match its band lines";
        return false;
    }
    h.bandRows.assign(size_t(nBands), 0);
    for (int i = 0; i < nBands; ++i)
        if (!parseInts(lines[size_t(14 + i)], &h.bandRows[size_t(i)], 1) || h.bandRows[size_t(i)] < 0) {
            error = "the job header has a damaged band line";
            return false;
        }
    return true;
}

bool assemblePage(const JobHeader &h, const uint8_t *data, size_t size, Page &page, std::string &error,
                  uint64_t maxPixels) {
    // The product is taken in 64 bits, and before the allocation, so a huge page is refused
    // without claiming memory.
    if (h.width <= 0 || h.height <= 0 || uint64_t(h.width) * uint64_t(h.height) > maxPixels) {
        error = "the page is too large";
        return false;
    }
    page.width = h.width;
    page.height = h.height;
    page.rgb.assign(size_t(h.width) * size_t(h.height) * 3, 255);
    page.bilevel = !h.bandRows.empty();
    size_t pos = 0;
    for (size_t band = 0; band < h.bandRows.size(); ++band) {
        // pos never exceeds size, because each record's length is checked before pos moves over
        // it; the subtraction therefore cannot wrap.
        if (size - pos < kRecordHeader) {
            error = "the data file ends inside a band record";
            return false;
        }
        // Record layout: the palette of 256 RGB triples fills bytes 4 to 771, the type is at 772,
        // and three little-endian integers follow from 776 up to the end at 788.
        const uint8_t *rec = data + pos;
        int type = rec[772];
        int32_t rows = le32(rec + 776), bytesPerRow = le32(rec + 780), firstRow = le32(rec + 784);
        if ((type != 0 && type != 1 && type != 3) || rows != h.bandRows[band] || bytesPerRow < 0 || firstRow < 0) {
            error = "band " + std::to_string(band + 1) + " of the data file is damaged";
            return false;
        }
        pos += kRecordHeader;
        uint64_t bytes = uint64_t(rows) * uint64_t(bytesPerRow);
        if (bytes > size - pos) {
            error = "the data file ends inside band " + std::to_string(band + 1);
            return false;
        }
        if (type != 0) page.bilevel = false;
        const uint8_t *palette = rec + 4;
        // Pixels per row are the lesser of the page width and what the row's bytes hold, so
        // neither buffer is overrun. At width 100, a type 0 row of 12 bytes gives 96 pixels, and
        // the last 4 stay white. The product by 8 is 64-bit since it can exceed an int.
        int pixels = type == 0 ? int(std::min<int64_t>(h.width, int64_t(bytesPerRow) * 8))
                     : type == 1 ? std::min(h.width, bytesPerRow)
                                 : std::min(h.width, bytesPerRow / 3);
        for (int32_t r = 0; r < rows; ++r) {
            int64_t y = int64_t(firstRow) + r;
            if (y >= h.height) break;  // a band may run past the page
            const uint8_t *src = data + pos + size_t(r) * size_t(bytesPerRow);
            uint8_t *dst = page.rgb.data() + size_t(y) * size_t(h.width) * 3;
            for (int x = 0; x < pixels; ++x, dst += 3) {
                if (type == 0) {
                    // The highest bit is the leftmost pixel and a set bit is black: x = 10 tests
                    // 0x20 in src[1].
                    uint8_t v = (src[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
                    dst[0] = dst[1] = dst[2] = v;
                } else if (type == 1) {
                    memcpy(dst, palette + 3 * src[x], 3);
                } else {
                    memcpy(dst, src + 3 * x, 3);
                }
            }
        }
        // Moves by the full declared size even when rows were clipped at the page's end, so the
        // next record is still found.
        pos += size_t(bytes);
    }
    if (pos != size) {
        error = "the data file holds more than the header's bands";
        return false;
    }
    return true;
}

}  // namespace qhelpers
