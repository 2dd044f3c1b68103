// Panter dobby patterns (.D00, .W00, .A00): two 25-byte header records, then
// 5-byte records: a 0A marker, the picks among other records, then 06 and 07.
// 40 shafts, the first in the least significant bit of the first byte.
#include <cstring>
#include <vector>

#include "loader_internal.h"
#include "qload.h"

namespace {

constexpr int kHeadRecord = 25;
constexpr int kRecord = 5;

// `picks` is the number of rows in `image`, five bytes each; `delivered` counts the rows already
// handed out, so that a band continues where the last one stopped.
struct PanterState {
    std::vector<unsigned char> image;
    int picks = 0, delivered = 0;
};
// The state is per thread, so the load, its bands and the end call must run on the same thread.
thread_local PanterState panter;

void resetStateLoadDobbyPanter() {
    panter.image.clear();
    panter.image.shrink_to_fit();
    panter.picks = panter.delivered = 0;
}

// A header record's value v and count n.
void headerValue(const unsigned char *r, uint64_t *value, uint64_t *count) {
    // An unknown tag yields 0 for both, which readPattern refuses. In the 16-bit form the two can
    // differ: with 300 at offset 5, bit 0 of r[20] set and 320 at offset 7, value is 300 and count
    // is 320.
    switch (r[0]) {
    case 0x0F:
        *value = *count = qload::rd32le(r + 1);
        break;
    case 0x1F:
    case 0x2F:
    case 0x3F:
        *value = qload::rd16le(r + 5);
        *count = (r[20] & 1) ? qload::rd32le(r + 7) : *value;
        break;
    default:
        *value = *count = 0;
        break;
    }
}

int readPattern(FILE *f, int64_t size) {
    unsigned char first[kHeadRecord], second[kHeadRecord], rec[kRecord];
    if (!qload::readExact(f, first, kHeadRecord) || !qload::readExact(f, second, kHeadRecord))
        return LOADER_NOT_THIS;
    uint64_t recordLength, unused;
    headerValue(first, &recordLength, &unused);
    // Zero is tested first because the modulo would divide by it. A length of 1000 fits a file of
    // 2000 bytes but not one of 1500.
    if (recordLength == 0 || static_cast<uint64_t>(size) < recordLength ||
        static_cast<uint64_t>(size) % recordLength != 0)
        return LOADER_NOT_THIS;
    uint64_t stored, count;
    headerValue(second, &stored, &count);
    // The table holds `count` picks; more stored picks than that cannot be kept.
    if (count < 1 || count > 65520 || stored > count) return LOADER_NOT_THIS;
    if (!qload::readExact(f, rec, kRecord) || rec[0] != 0x0A) return LOADER_NOT_THIS;
    try {
        // Zero filling leaves the rows from `stored` up to `count` blank.
        panter.image.assign(static_cast<size_t>(count) * kRecord, 0);
    } catch (const std::bad_alloc &) {
        return LOADER_NO_MEMORY;
    }
    panter.picks = static_cast<int>(count);
    // Only a low nibble of 1 or 5 advances `done`: 0x25 is kept, 0x22 is passed over. The whole
    // record is the row, tag byte included, and stored <= count keeps the copy inside the image.
    for (uint64_t done = 0; done < stored;) {
        if (!qload::readExact(f, rec, kRecord)) return LOADER_NOT_THIS;
        const int low = rec[0] & 0x0F;
        if (low == 1 || low == 5) memcpy(&panter.image[done++ * kRecord], rec, kRecord);
    }
    if (!qload::readExact(f, rec, kRecord) || rec[0] != 0x06) return LOADER_NOT_THIS;
    if (!qload::readExact(f, rec, kRecord) || rec[0] != 0x07) return LOADER_NOT_THIS;
    qload::reverseBits(panter.image.data(), static_cast<int64_t>(panter.image.size()));
    return LOADER_OK;
}

int panterTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX,
                  int *mulY, unsigned char *, char *info, char *bottomUp, int *firstPart, int) {
    resetStateLoadDobbyPanter();
    if (!qload::endsWithNoCase(path, ".d00") && !qload::endsWithNoCase(path, ".w00") &&
        !qload::endsWithNoCase(path, ".a00"))
        return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    int rc = readPattern(f, qload::fileSize(f));
    fclose(f);
    // readPattern can fail after it has filled the image, so the state is emptied to make a later
    // band call fail.
    if (rc != LOADER_OK) {
        resetStateLoadDobbyPanter();
        return rc;
    }
    qload::reportPickImage(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart, 40,
                           panter.picks, "Panter");
    return LOADER_OK;
}

int panterLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!qload::bandArgsValid(buffer, rows, stride, kRecord) || panter.image.empty()) return LOADER_DAMAGED;
    const int n = qload::copyRows(buffer, rows, stride, panter.image.data(), kRecord, panter.picks,
                                  panter.delivered);
    // A short copy still moves the position forward, though the call reports damage.
    panter.delivered += n;
    return n == rows ? LOADER_OK : LOADER_DAMAGED;
}

int panterEndLoad() {
    resetStateLoadDobbyPanter();
    return 0;
}

}  // namespace

extern "C" void registerLoadPanter(void) { registerLoader(panterTryLoad, panterLoadBand, panterEndLoad); }
