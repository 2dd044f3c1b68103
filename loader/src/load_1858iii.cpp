// Staubli 1858III (and compatible Changsu) .DB1 lift plans: 5 bytes per pick,
// 40 shafts least significant bit first, then a 10-byte trailer holding the
// pick count.
#include <cstring>

#include "loader_internal.h"
#include "qload.h"

namespace {

constexpr int kPickBytes = 5;

// State carried from db1TryLoad through db1LoadBand to db1EndLoad. An open file here means that a
// load is in progress.
struct Db1State {
    FILE *file = nullptr;
    int picks = 0, delivered = 0;
};
// One per thread, so loads on different threads do not disturb each other.
thread_local Db1State db1;

bool hasDb1Name(const char *path) {
    size_t n = path ? strlen(path) : 0;
    // Five characters are the least for a name with something before ".DB1".
    if (n < 5) return false;
    const char *t = path + n - 4;
    return t[0] == '.' && tolowerAZ(t[1]) == 'd' && tolowerAZ(t[2]) == 'b' && t[3] == '1';
}

int db1TryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *, char *info, char *bottomUp, int *firstPart, int) {
    // Closes a load that was not ended, since the handle would be lost below.
    if (db1.file) {
        fclose(db1.file);
        db1.file = nullptr;
    }
    // The header bytes are not used here; the call makes loadImgLastFilesize refer to this file.
    if (!hasDb1Name(path) || !loadImgCheckHeader(path)) return LOADER_NOT_THIS;
    const int64_t size = loadImgLastFilesize();
    if (size <= 20) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    unsigned char trailer[10];
    if (fseeko(f, static_cast<off_t>(size - 10), SEEK_SET) != 0 || !qload::readExact(f, trailer, 10)) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    int64_t count = qload::rd16be(trailer + 8);
    bool changsu = false;
    // The file size decides the byte order. With 100 picks the file has 510 bytes: 00 64 read
    // big-endian fits, while 64 00 gives 25600 and is read again as little-endian.
    if (size != count * kPickBytes + 10) {
        count = qload::rd16le(trailer + 8);
        changsu = true;
    }
    // The sum of three unsigned bytes is zero just when all are zero. The size is tested again for
    // the second reading.
    if (trailer[5] + trailer[6] + trailer[7] != 0 || size != count * kPickBytes + 10) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    // The picks start at offset 0, before the trailer just read.
    rewind(f);
    db1.file = f;
    db1.picks = static_cast<int>(count);
    db1.delivered = 0;
    qload::reportPickImage(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart, 40,
                           db1.picks, changsu ? "Changsu 1858III dobby" : "Staubli 1858III dobby");
    return LOADER_OK;
}

int db1LoadBand(unsigned char *buffer, int rows, int stride) {
    if (!db1.file || !qload::bandArgsValid(buffer, rows, stride, kPickBytes)) return LOADER_DAMAGED;
    const int n = rows < db1.picks - db1.delivered ? rows : db1.picks - db1.delivered;
    // Asking for more rows than remain is reported as damage.
    bool ok = n == rows;
    // Rows without padding can be read in one piece.
    if (stride == kPickBytes) {
        ok = qload::readExact(db1.file, buffer, static_cast<size_t>(n) * kPickBytes) && ok;
    } else {
        for (int r = 0; r < n && ok; r++)
            ok = qload::readExact(db1.file, buffer + static_cast<int64_t>(r) * stride, kPickBytes);
    }
    if (!ok) return LOADER_DAMAGED;
    db1.delivered += n;
    // The file keeps the first shaft in the lowest bit, so the bits of each byte are turned round,
    // padding included.
    qload::reverseBits(buffer, static_cast<int64_t>(n) * stride);
    return LOADER_OK;
}

// May be called without an open load, and clears the counters as well.
int db1EndLoad() {
    if (db1.file) fclose(db1.file);
    db1.file = nullptr;
    db1.picks = db1.delivered = 0;
    return 0;
}

}  // namespace

extern "C" void registerLoad1858III(void) { registerLoader(db1TryLoad, db1LoadBand, db1EndLoad); }
