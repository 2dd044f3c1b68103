// The .ARM dobby patterns of three makers: Nuovo Pignone (records of 5-byte
// picks after an "X" header), SMIT (a 23-byte header, 6- or 12-byte picks)
// and Somet (10 bytes per pick, no header).
#include <cstring>
#include <vector>

#include "loader_internal.h"
#include "qload.h"

namespace {

// Recognises three kinds of dobby pattern file and hands their picks out as rows of packed bits,
// one row per pick. Two of the formats share a record reader that fills an image in memory, from
// which the bands are copied; the third keeps its file open and decodes picks as bands are asked
// for. Each format keeps thread-local state that counts the rows already delivered, so the
// tryLoad, loadBand and endLoad calls of one load must run in that order on one thread.
constexpr int kMaxPicks = 65520;

// --- Nuovo Pignone and SMIT: the pattern is read whole in tryLoad ----------

struct ArmImage {
    // Holds picks * rowBytes bytes, one row after another; an empty image means no pattern is
    // loaded, and band refuses to run.
    std::vector<unsigned char> image;
    int picks = 0, rowBytes = 0, delivered = 0;
    void reset() {
        image.clear();
        // clear() alone keeps the capacity, which this thread-local object would then hold until
        // the thread ends.
        image.shrink_to_fit();
        picks = rowBytes = delivered = 0;
    }
    bool allocate(int count, int bytes) {
        try {
            // The zero fill leaves a pick blank if no record covers it. The cast comes first so
            // that the product is computed as size_t.
            image.assign(static_cast<size_t>(count) * bytes, 0);
        } catch (const std::bad_alloc &) {
            return false;
        }
        // The sizes are set only once the memory exists, so a failed allocation leaves the zeros
        // from reset().
        picks = count;
        rowBytes = bytes;
        return true;
    }
    int band(unsigned char *buffer, int rows, int stride) {
        if (!qload::bandArgsValid(buffer, rows, stride, rowBytes) || image.empty()) return LOADER_DAMAGED;
        // delivered is the row to resume from. With 100 picks and 64 delivered, a request for 36
        // rows succeeds, while a request for 64 comes up short and ends as LOADER_DAMAGED.
        const int n = qload::copyRows(buffer, rows, stride, image.data(), rowBytes, picks, delivered);
        delivered += n;
        return n == rows ? LOADER_OK : LOADER_DAMAGED;
    }
};
thread_local ArmImage pignone;
thread_local ArmImage smit;

// Records of picks, each placed at its first pick (counted from 1), until the
// picks read add up to the pick count.
int readPickRecords(FILE *f, ArmImage &img, bool bigLength) {
    const int pickBytes = img.rowBytes;
    int64_t read = 0;
    while (read < img.picks) {
        unsigned char head[5];
        const size_t headLen = bigLength ? 5 : 4;
        if (!qload::readExact(f, head, headLen) || head[0] != 'X') return LOADER_NOT_THIS;
        // The length needs two bytes when picks are 12 bytes wide: 32 of them give 2 + 384 = 386,
        // whereas 32 picks of 6 bytes give 194 and fit in one.
        const int len = bigLength ? static_cast<int>(qload::rd16be(head + 1)) : head[1];
        // The position is the last two bytes of either header form, at offset 2 or 3, and is
        // little-endian even where the length is big-endian.
        const int first = static_cast<int>(qload::rd16le(head + headLen - 2));
        // The length counts the two position bytes as well as the picks: with 5-byte picks, 162
        // means 160 data bytes, or 32 picks.
        if (len < pickBytes || len < 2 || (len - 2) % pickBytes != 0) return LOADER_NOT_THIS;
        const int m = (len - 2) / pickBytes;
        // This keeps the read below inside the image: with 100 picks, a record of 32 may start at
        // 69 at the latest, since 69 + 31 = 100.
        if (m < 1 || m > 32 || first < 1 || first + m - 1 > img.picks) return LOADER_NOT_THIS;
        if (!qload::readExact(f, &img.image[static_cast<size_t>(first - 1) * pickBytes],
                                 static_cast<size_t>(len - 2)))
            return LOADER_NOT_THIS;
        // An accepted record adds at least one pick, so the loop ends. Records may come in any
        // order, as each carries its own position.
        read += m;
    }
    return LOADER_OK;
}

int pignoneTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX,
                   int *mulY, unsigned char *, char *info, char *bottomUp, int *firstPart, int) {
    pignone.reset();
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || loadImgLastFilesize() <= 20 || !qload::endsWithNoCase(path, ".arm")) return LOADER_NOT_THIS;
    const int picks = static_cast<int>(qload::rd16le(h + 4));
    if (h[0] != 'X' || h[1] <= 5 || h[2] != 0 || h[3] != 0 || picks < 2 || picks > kMaxPicks)
        return LOADER_NOT_THIS;
    // The length byte does not count itself or the "X" before it, so a value of 21 puts the first
    // record at offset 23.
    const int firstRecord = h[1] + 2;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    if (!pignone.allocate(picks, 5)) {
        fclose(f);
        return LOADER_NO_MEMORY;
    }
    // The header is read and dropped just to move the file to the first record; its fields were
    // already taken from h.
    std::vector<unsigned char> skip(static_cast<size_t>(firstRecord));
    int rc = qload::readExact(f, skip.data(), skip.size()) ? readPickRecords(f, pignone, false)
                                                               : LOADER_NOT_THIS;
    fclose(f);
    if (rc != LOADER_OK) {
        pignone.reset();
        return rc;
    }
    // The whole image is flipped once here, so band can copy rows as they are. SMIT data is not
    // flipped at all.
    qload::reverseBits(pignone.image.data(), static_cast<int64_t>(pignone.image.size()));
    qload::reportPickImage(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart, 40, picks,
                           "Nuovo Pignone .ARM");
    return LOADER_OK;
}

int pignoneLoadBand(unsigned char *buffer, int rows, int stride) { return pignone.band(buffer, rows, stride); }
int pignoneEndLoad() {
    pignone.reset();
    return 0;
}

int smitTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                unsigned char *, char *info, char *bottomUp, int *firstPart, int) {
    smit.reset();
    const unsigned char *h = loadImgCheckHeader(path);
    const int64_t size = h ? loadImgLastFilesize() : 0;
    if (!h || size < 23 || !qload::endsWithNoCase(path, ".arm")) return LOADER_NOT_THIS;
    if (h[0] != 'X' || h[1] != 0x15 || h[2] != 0 || (h[3] != 0xA5 && h[3] != 0xA6)) return LOADER_NOT_THIS;
    const bool terry = h[3] == 0xA6;
    const int pickBytes = terry ? 12 : 6;
    const int picks = static_cast<int>(qload::rd16le(h + 4));
    if (picks < 2 || picks > kMaxPicks) return LOADER_NOT_THIS;
    // Full records hold 32 picks, so the division rounds up; each record costs a 4-byte header, or
    // 5 for terry.
    const int64_t recordOverhead = (terry ? 5 : 4) * static_cast<int64_t>((picks + 31) / 32);
    // The size must match exactly: 33 plain picks need two records, so 23 + 198 + 8 = 229 bytes.
    if (size != 23 + static_cast<int64_t>(picks) * pickBytes + recordOverhead) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    if (!smit.allocate(picks, pickBytes)) {
        fclose(f);
        return LOADER_NO_MEMORY;
    }
    unsigned char head[23];
    int rc = qload::readExact(f, head, sizeof head) ? readPickRecords(f, smit, terry) : LOADER_NOT_THIS;
    fclose(f);
    if (rc != LOADER_OK) {
        smit.reset();
        return rc;
    }
    qload::reportPickImage(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart,
                           pickBytes * 8, picks, terry ? "SMIT Textile terry .ARM" : "SMIT Textile .ARM");
    return LOADER_OK;
}

int smitLoadBand(unsigned char *buffer, int rows, int stride) { return smit.band(buffer, rows, stride); }
int smitEndLoad() {
    smit.reset();
    return 0;
}

// --- Somet .ARM: read pick by pick in loadBand ------------------------------

struct SometArmState {
    // Owned by this state from a successful tryLoad until sometClose; null means that nothing is
    // loaded.
    FILE *file = nullptr;
    int picks = 0, delivered = 0;
};
thread_local SometArmState somet;

// Can be called at any time, even twice in a row, because the pointer is tested first and cleared
// afterwards.
void sometClose() {
    if (somet.file) fclose(somet.file);
    somet.file = nullptr;
    somet.picks = somet.delivered = 0;
}

int sometArmTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX,
                    int *mulY, unsigned char *, char *info, char *bottomUp, int *firstPart, int) {
    sometClose();
    if (!qload::endsWithNoCase(path, ".arm") || !loadImgCheckHeader(path)) return LOADER_NOT_THIS;
    const int64_t size = loadImgLastFilesize();
    // The format has no signature, so the extension and this size test are all that identify it.
    // An empty file passes the remainder test but fails the minimum of two picks.
    if (size % 10 != 0 || size / 10 < 2 || size / 10 > kMaxPicks) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    // From here the state owns the file; the refusals above return with nothing left open.
    somet.file = f;
    somet.picks = static_cast<int>(size / 10);
    qload::reportPickImage(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart, 40,
                           somet.picks, "Somet ARM");
    return LOADER_OK;
}

int sometArmLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!somet.file || !qload::bandArgsValid(buffer, rows, stride, 5)) return LOADER_DAMAGED;
    int n = 0;
    // n counts rows in this band and delivered counts them over the whole load, so the next call
    // goes on where the file stands.
    for (; n < rows && somet.delivered < somet.picks; n++, somet.delivered++) {
        unsigned char rec[10];
        if (!qload::readExact(somet.file, rec, sizeof rec)) return LOADER_DAMAGED;
        unsigned char *row = buffer + static_cast<int64_t>(n) * stride;
        // Two file bytes make one row byte, the first giving the low half: 0x03 and 0x05 become
        // 0x53. The cast drops whatever the shift moves past bit 7.
        for (int k = 0; k < 5; k++) row[k] = static_cast<unsigned char>(rec[2 * k] | (rec[2 * k + 1] << 4));
    }
    // Only the n rows filled are flipped, including their padding up to stride.
    qload::reverseBits(buffer, static_cast<int64_t>(n) * stride);
    return n == rows ? LOADER_OK : LOADER_DAMAGED;
}

int sometArmEndLoad() {
    sometClose();
    return 0;
}

}  // namespace

extern "C" void registerLoadPignoneARM(void) { registerLoader(pignoneTryLoad, pignoneLoadBand, pignoneEndLoad); }
extern "C" void registerLoadSMIT(void) { registerLoader(smitTryLoad, smitLoadBand, smitEndLoad); }
extern "C" void registerLoadSometARM(void) { registerLoader(sometArmTryLoad, sometArmLoadBand, sometArmEndLoad); }
