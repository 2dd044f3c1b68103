// Jacquard card files: the QTE card, the QTE Motif card, the zipped QTE card
// (.QTZ), the Viable punch card (.PUN), the Schleicher card and the Muller
// .UPT card.
#include <cctype>
#include <unistd.h>
#include <vector>

#include "loader_internal.h"
#include "qbase/tempdir.h"

using namespace qload;

namespace {

// The list has to agree with the callback type that registerLoader takes. The try functions use
// these parameter names directly in their bodies, so renaming one here means renaming it in each
// of them.
#define QTE_LOADER_ARGS                                                                                                \
    const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,             \
        unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int mode
#define QTE_PASS_ARGS path, type, width, height, dpiX, dpiY, mulX, mulY, palette, info, bottomUp, firstPart, mode

// Every card reader here stores its rows as they are: `rows` rows of
// `rowBytes` bytes need that many bytes after the header.
bool storedRowsFit(int64_t rows, int64_t rowBytes, int64_t dataBytes) {
    return claimWithin(rows, rowBytes, dataBytes);
}

// ---------------------------------------------------------------- QTE, QTE Motif, QTZ

struct QteState {
    // The file stays open between a successful try call and qteEndLoad, and qteLoadBand reads on
    // from wherever it stands. Whoever opens it must therefore leave it at the first row.
    FILE *file = nullptr;
    // bitOffset counts the bits to drop at the left of each stored row. It is 0 for plain QTE
    // cards and 0 to 7 for Motif cards.
    int width = 0, bitOffset = 0;
    int64_t rowBytes = 0;
    std::string unpackedDir;  // the folder a .QTZ archive was unpacked into
};
// One state per thread, shared by the QTE, QTE Motif and QTZ readers. Opening a card of one of
// these kinds closes the card another of them still had open on the same thread.
thread_local QteState qte;

// Clearing the name afterwards makes a second call do nothing, so error paths and qteEndLoad may
// both call it.
void qteRemoveUnpacked() {
    if (!qte.unpackedDir.empty()) qbase::removeTree(qte.unpackedDir);
    qte.unpackedDir.clear();
}

// Refusals based on the name or the size fields come before closeFile, so a file that is not a QTE
// card leaves the current state untouched. qtzTryLoad also calls this function for the card it has
// unpacked.
int qteTryLoad(QTE_LOADER_ARGS) {
    (void)mode;
    if (!endsWithNoCase(path, ".qte")) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || loadImgLastFilesize() < 4) return LOADER_NOT_THIS;
    int w = static_cast<int>(rd16le(h)), ht = static_cast<int>(rd16le(h + 2));
    if (!sideInRange(w) || !sideInRange(ht)) return LOADER_NOT_THIS;
    closeFile(qte.file);
    qte.file = qbase::fopenRegularFile(path, "rb");
    if (!qte.file) return LOADER_CANNOT_READ;
    qte.width = w;
    qte.bitOffset = 0;
    // The header takes up one whole row. For w = 1344 a row has 168 bytes, the size fields use the
    // first 4 of them, and the picks begin at byte 168.
    qte.rowBytes = w / 8;
    // Subtracting one row accounts for the header: 100 picks of 168 bytes need a file of at least
    // 101 * 168 = 16968 bytes.
    if (!storedRowsFit(ht, qte.rowBytes, loadImgLastFilesize() - qte.rowBytes)) {
        closeFile(qte.file);
        return LOADER_DAMAGED;
    }
    // With mode 0 the file is left at its start, since only the report is wanted. Any other mode
    // places it at the first pick for qteLoadBand.
    if (mode != 0 && fseeko(qte.file, static_cast<off_t>(qte.rowBytes), SEEK_SET) != 0) {
        closeFile(qte.file);
        return LOADER_CANNOT_READ;
    }
    palette[0] = 0;
    reportImage(type, LOADER_BILEVEL, width, w, height, ht, dpiX, dpiY, mulX, mulY, bottomUp, 1, firstPart, info,
                "QTE");
    return LOADER_OK;
}

// One field of the QTE Motif trailer: five digits or blanks; -1 otherwise.
int trailerField(const unsigned char *p) {
    // Blanks are skipped wherever they stand and do not end the number: "  168" gives 168, and
    // five blanks give 0. Five digits reach 99999 at most, so the sum cannot overflow an int.
    int v = 0;
    for (int i = 0; i < 5; i++) {
        if (isdigit(p[i])) v = v * 10 + (p[i] - '0');
        else if (!isspace(p[i])) return -1;
    }
    return v;
}

// The measurements stand in the last 20 bytes as four fields of five characters: first column,
// last column, bytes per row and number of rows. The rows themselves begin at byte 0.
int qteMotifTryLoad(QTE_LOADER_ARGS) {
    (void)mode;
    const unsigned char *h = loadImgCheckHeader(path);
    int64_t size = loadImgLastFilesize();
    if (!h || size < 22 || !endsWithNoCase(path, ".mot")) return LOADER_NOT_THIS;
    closeFile(qte.file);
    qte.file = qbase::fopenRegularFile(path, "rb");
    if (!qte.file) return LOADER_CANNOT_READ;
    unsigned char t[20];
    bool ok = fseeko(qte.file, -20, SEEK_END) == 0 && fread(t, 1, 20, qte.file) == 20;
    // After a failed seek or read all fields become -1, and `ok` being false already decides the
    // refusal.
    int first = ok ? trailerField(t) : -1, last = ok ? trailerField(t + 5) : -1;
    int rowBytes = ok ? trailerField(t + 10) : -1, ht = ok ? trailerField(t + 15) : -1;
    // Both columns count: first = 3 and last = 1346 give 1344 columns.
    int w = last - first + 1;
    // `first` must lie in the first byte of the row, because qteLoadBand shifts by single bits
    // only. The stored row must also have room for w bits.
    ok = ok && first >= 1 && first <= 8 && last >= 0 && rowBytes >= 0 && sideInRange(w) && sideInRange(ht) &&
         static_cast<int64_t>(rowBytes) * 8 >= w;
    // Reading the trailer left the file at its end, so it has to go back to the first row.
    if (!ok || fseeko(qte.file, 0, SEEK_SET) != 0) {
        closeFile(qte.file);
        return LOADER_NOT_THIS;
    }
    // The 20 trailer bytes are not row data and are taken off the size.
    if (!storedRowsFit(ht, rowBytes, size - 20)) {
        closeFile(qte.file);
        return LOADER_DAMAGED;
    }
    qte.width = w;
    // Columns count from 1 and bits from 0, so first = 3 means that 2 bits are dropped.
    qte.bitOffset = first - 1;
    qte.rowBytes = rowBytes;
    palette[0] = 0;
    reportImage(type, LOADER_BILEVEL, width, w, height, ht, dpiX, dpiY, mulX, mulY, bottomUp, 1, firstPart, info,
                "QTE Motif");
    return LOADER_OK;
}

// Copies `w` bits from bit `o` of `src` (most significant first) to `dst`
// from bit 0; bits beyond `srcBytes` count as clear.
void copyBits(unsigned char *dst, int64_t dstBytes, const unsigned char *src, int64_t srcBytes, int o, int w) {
    // The target is cleared first because the loop only sets bits. Source and target must
    // therefore not overlap.
    memset(dst, 0, static_cast<size_t>(dstBytes));
    for (int x = 0; x < w && x / 8 < dstBytes; x++) {
        // With o = 2, x = 0 reads mask 0x20 of byte 0 and x = 7 reads mask 0x40 of byte 1. Both
        // land in byte 0 of the target, as 0x80 and 0x01.
        int64_t bit = o + x;
        if (bit / 8 < srcBytes && (src[bit / 8] & (0x80 >> (bit & 7)))) dst[x / 8] |= static_cast<unsigned char>(0x80 >> (x & 7));
    }
}

// Reads the next rows in file order. There are three routes: rows as long as the stride are read
// in one go and shifted in place if needed, other rows with an offset pass through a row buffer,
// and the rest go straight to readRows.
int qteLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!qte.file) return LOADER_DAMAGED;
    if (qte.rowBytes == stride) {
        if (!readRows(qte.file, buffer, rows, stride, qte.rowBytes)) return LOADER_DAMAGED;
        if (qte.bitOffset > 0) {
            // copyBits clears its target before reading the source, so each row is copied aside
            // before it is shifted back into its own place.
            std::vector<unsigned char> row(static_cast<size_t>(stride));
            for (int r = 0; r < rows; r++) {
                unsigned char *p = buffer + static_cast<size_t>(r) * static_cast<size_t>(stride);
                memcpy(row.data(), p, row.size());
                // Only 8 * stride - bitOffset bits remain after the shift. The last bitOffset bits
                // of the row end up clear.
                copyBits(p, stride, row.data(), stride, qte.bitOffset, 8 * stride - qte.bitOffset);
            }
        }
        return LOADER_OK;
    }
    if (qte.bitOffset > 0) {
        std::vector<unsigned char> row(static_cast<size_t>(qte.rowBytes));
        for (int r = 0; r < rows; r++) {
            if (fread(row.data(), 1, row.size(), qte.file) != row.size()) return LOADER_DAMAGED;
            // copyBits stops at whichever comes first, the card's width or the end of the stride,
            // so a short stride cuts the row.
            copyBits(buffer + static_cast<size_t>(r) * static_cast<size_t>(stride), stride, row.data(), qte.rowBytes,
                     qte.bitOffset, qte.width);
        }
        return LOADER_OK;
    }
    // Rows longer than the caller's stride are cut, never written past the row.
    return readRows(qte.file, buffer, rows, stride, qte.rowBytes) ? LOADER_OK : LOADER_DAMAGED;
}

// The file is closed before its folder is removed, since a QTZ card is read from inside that
// folder.
int qteEndLoad() {
    closeFile(qte.file);
    qteRemoveUnpacked();
    return 0;
}

// Unpacks the archive into a new folder, finds the card in it by the archive's own name and hands
// that card to qteTryLoad. From then on it is read like any QTE card.
int qtzTryLoad(QTE_LOADER_ARGS) {
    const char *tmp = llibGetTmpDir(), *unzip = llibGetUnzipCommand();
    if (!tmp || !unzip || strlen(path) <= 5 || !endsWithNoCase(path, ".qtz")) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || loadImgLastFilesize() < 4 || memcmp(h, "PK\x03\x04", 4) != 0) return LOADER_NOT_THIS;
    // A folder of its own inside the private temporary folder, so that the
    // archive's members never meet other files.
    qteRemoveUnpacked();
    std::string base = qload::loaderPrivateTempDir();
    if (base.empty()) return LOADER_CANNOT_READ;
    std::string tmpl = base + "/qtz-XXXXXX";
    // mkdtemp writes the final name over the XXXXXX, so it needs a writable buffer with a closing
    // zero.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return LOADER_CANNOT_READ;
    qte.unpackedDir = buf.data();
    if (!qload::unpackBounded(unzip, path, qte.unpackedDir).refusal.empty()) {
        qteRemoveUnpacked();
        return LOADER_DAMAGED;
    }
    std::string name = qload::baseName(path);
    std::string member = qte.unpackedDir + "/" + name;
    // The card is expected under the archive's name with the last letter changed: Rose.QTZ holds
    // Rose.QTE and rose.qtz holds rose.qte. The next two lines try the ending all in capitals and
    // then all in small letters, for archives whose member differs in case.
    member.back() = member.back() == 'Z' ? 'E' : 'e';
    if (!readable(member)) member.replace(member.size() - 3, 3, "QTE");
    if (!readable(member)) member.replace(member.size() - 3, 3, "qte");
    int rc = qteTryLoad(member.c_str(), type, width, height, dpiX, dpiY, mulX, mulY, palette, info, bottomUp,
                        firstPart, mode);
    // The folder outlives this call only when rows are still to be read; qteEndLoad removes it
    // then. After a failure or with mode 0 it goes at once, and the file opened inside it is
    // closed first.
    if (rc != LOADER_OK || mode == 0) {
        if (rc == LOADER_OK) closeFile(qte.file);
        qteRemoveUnpacked();
    }
    return rc;
}

// ---------------------------------------------------------------- Viable, Muller

struct PlainState {
    FILE *file = nullptr;
    int64_t rowBytes = 0;
};
// Shared by the Viable and Muller readers, which differ only in their headers and use the same
// band and end functions.
thread_local PlainState plain;

int plainLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!plain.file) return LOADER_DAMAGED;
    if (!readRows(plain.file, buffer, rows, stride, plain.rowBytes)) return LOADER_DAMAGED;
    // The conversion covers the full stride of each row, including bytes past the stored ones. The
    // test keeps an empty band from passing a length of zero or less.
    if (rows > 0) reverseNegateBytes(buffer, rows * stride, 0);
    return LOADER_OK;
}

int plainEndLoad() {
    closeFile(plain.file);
    return 0;
}

// There is no magic number to test, so the ending, a complete 512-byte header and the fit of the
// rows decide. Reading the header leaves the file at the first pick, and no seek is needed.
int punTryLoad(QTE_LOADER_ARGS) {
    (void)mode;
    if (!endsWithNoCase(path, ".pun")) return LOADER_NOT_THIS;
    closeFile(plain.file);
    plain.file = qbase::fopenRegularFile(path, "rb");
    if (!plain.file) return LOADER_CANNOT_READ;
    unsigned char h[512];
    if (fread(h, 1, sizeof h, plain.file) != sizeof h) {
        closeFile(plain.file);
        return LOADER_NOT_THIS;
    }
    // The header holds the width less 64: a stored 1280 means 1344 columns, or 168 bytes per row.
    int ht = static_cast<int>(rd16le(h + 16)), w = static_cast<int>(rd16le(h + 18)) + 64;
    plain.rowBytes = (w + 7) / 8;
    if (!storedRowsFit(ht, plain.rowBytes, fileSize(plain.file) - 512)) {
        closeFile(plain.file);
        return LOADER_DAMAGED;
    }
    palette[0] = 0;
    reportImage(type, LOADER_BILEVEL, width, w, height, ht, dpiX, dpiY, mulX, mulY, bottomUp, 1, firstPart, info,
                "Viable card");
    return LOADER_OK;
}

// The first bytes are tested on the shared header before anything is opened. The measurements are
// then read from the file itself, most significant byte first.
int uptTryLoad(QTE_LOADER_ARGS) {
    (void)mode;
    (void)palette;  // this reader leaves the palette alone
    if (!endsWithNoCase(path, ".upt")) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || loadImgLastFilesize() < 128 || h[0] != 0 || h[1] != 0 || h[4] != 0x20 || h[7] != 0)
        return LOADER_NOT_THIS;
    closeFile(plain.file);
    plain.file = qbase::fopenRegularFile(path, "rb");
    if (!plain.file) return LOADER_CANNOT_READ;
    unsigned char hd[32];
    bool ok = fread(hd, 1, sizeof hd, plain.file) == sizeof hd;
    int w = ok ? static_cast<int>(rd16be(hd + 14)) : 0, ht = ok ? static_cast<int>(rd16be(hd + 18)) : 0;
    int64_t rowBytes = ok ? rd16be(hd + 20) : 0;
    // The row length comes from the file and may exceed what the width needs, but it must not fall
    // short of it.
    ok = ok && sideInRange(w) && sideInRange(ht) && 8 * rowBytes >= w;
    // The header is byte 5 + 14 bytes long; one shorter than the 32 bytes
    // read cannot hold its own fields and is refused like any other header.
    int64_t rest = ok ? static_cast<int64_t>(hd[5]) - 18 : 0;
    // For hd[5] = 50 the header has 64 bytes, so rest is 32 and the rows begin at byte 64. The
    // comparison with the file size is needed because fseeko accepts a position past the end.
    if (!ok || rest < 0 || fseeko(plain.file, static_cast<off_t>(32 + rest), SEEK_SET) != 0 || 32 + rest > fileSize(plain.file)) {
        closeFile(plain.file);
        return LOADER_NOT_THIS;
    }
    if (!storedRowsFit(ht, rowBytes, fileSize(plain.file) - 32 - rest)) {
        closeFile(plain.file);
        return LOADER_DAMAGED;
    }
    plain.rowBytes = rowBytes;
    reportImage(type, LOADER_BILEVEL, width, w, height, ht, dpiX, dpiY, mulX, mulY, bottomUp, 0, firstPart, info,
                "Muller .UTP");
    return LOADER_OK;
}

// ---------------------------------------------------------------- Schleicher

struct SchleicherState {
    FILE *file = nullptr;
    // `block` is how many groups of 28 columns are interleaved in a record; schleicherLoadBand
    // undoes that order.
    int width = 0, block = 1;
    int64_t recordBytes = 0;
};
thread_local SchleicherState sch;

// Stops at the first character that is not a digit, unlike trailerField, which passes over blanks:
// "01344" gives 1344, but "  168" gives 0.
int decimal(const unsigned char *p, int n) {
    int v = 0;
    for (int i = 0; i < n && isdigit(p[i]); i++) v = v * 10 + (p[i] - '0');
    return v;
}

int schleicherTryLoad(QTE_LOADER_ARGS) {
    (void)mode;
    size_t n = strlen(path);
    const unsigned char *h = loadImgCheckHeader(path);
    // Byte 40 holds the character "0", as format detection expects.
    if (!h || loadImgLastFilesize() < 41 || h[37] != 'S' || h[40] != '0' || n < 3 || tolowerAZ(path[n - 3]) != 's')
        return LOADER_NOT_THIS;
    closeFile(sch.file);
    sch.file = qbase::fopenRegularFile(path, "rb");
    if (!sch.file) return LOADER_CANNOT_READ;
    unsigned char hd[56];
    if (fread(hd, 1, sizeof hd, sch.file) != sizeof hd) {
        closeFile(sch.file);
        return LOADER_NOT_THIS;
    }
    int ht = decimal(hd, 5), w = decimal(hd + 5, 5), block = decimal(hd + 34, 2), extra = decimal(hd + 50, 2);
    // A "Y" at byte 28 stands for 3 extra bytes per record when the count itself is missing or
    // zero.
    if (extra == 0 && hd[28] == 'Y') extra = 3;
    int64_t record = (w + 7) / 8 + extra;
    // The header fills one record but at least 56 bytes. With w = 1344 and 3 extra bytes a record
    // has 171 bytes and the picks begin at 171; with w = 400 and none it has 50, and they begin at
    // 56.
    int64_t headerBytes = record > 56 ? record : 56;
    if (ht <= 0 || w <= 0 || block <= 0 || fseeko(sch.file, static_cast<off_t>(headerBytes), SEEK_SET) != 0) {
        closeFile(sch.file);
        return LOADER_NOT_THIS;
    }
    if (!storedRowsFit(ht, record, fileSize(sch.file) - headerBytes)) {
        closeFile(sch.file);
        return LOADER_DAMAGED;
    }
    sch.width = w;
    sch.block = block;
    sch.recordBytes = record;
    char text[512];
    // The name at byte 10 has no closing zero, so %.8s limits it. The date is stored with the year
    // first: "991203" is shown as 03.12.99.
    snprintf(text, sizeof text, "Schleicher V%c.%c%c\n%.8s\nDate %c%c.%c%c.%c%c\nBlock %d\nType %c", hd[41], hd[42],
             hd[43], reinterpret_cast<const char *>(hd + 10), hd[22], hd[23], hd[20], hd[21], hd[18], hd[19], block,
             hd[36]);
    palette[0] = 0;
    reportImage(type, LOADER_BILEVEL, width, w, height, ht, dpiX, dpiY, mulX, mulY, bottomUp, 1, firstPart, info, text);
    return LOADER_OK;
}

int schleicherLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!sch.file) return LOADER_DAMAGED;
    std::vector<unsigned char> record;
    try {
        record.resize(static_cast<size_t>(sch.recordBytes));
    } catch (const std::bad_alloc &) {
        return LOADER_NO_MEMORY;
    }
    // The loop below only sets bits, so columns it skips rely on this clearing.
    memset(buffer, 0, static_cast<size_t>(rows) * static_cast<size_t>(stride));
    // Counts whole bytes, cut to the shorter of the packed row and the stride, so the loop never
    // writes past a row.
    const int64_t n = (sch.width + 7) / 8, b = sch.block, cols = 8 * (n < stride ? n : stride);
    for (int r = 0; r < rows; r++) {
        // The whole record is read, extra bytes included, to keep the file aligned on the next
        // one.
        if (fread(record.data(), 1, record.size(), sch.file) != record.size()) return LOADER_DAMAGED;
        unsigned char *row = buffer + static_cast<size_t>(r) * static_cast<size_t>(stride);
        for (int64_t x = 0; x < cols; x++) {
            int64_t g = x / (28 * b), rem = x % (28 * b);
            // Columns run from the last bit backwards. With b = 1 this is a plain mirror image, 8
            // * n - 1 - x. With b = 2 and n = 7, columns 0, 1, 2 and 3 come from bits 55, 27, 54
            // and 26, taking turns between two groups of 28.
            int64_t bit = 8 * n - 1 - 28 * b * g - 28 * (x % b) - rem / b;
            if (bit < 0 || bit >= 8 * n) continue;  // columns the block order does not reach stay clear
            // The polarity is turned round: a clear bit in the record sets the column.
            if (!(record[static_cast<size_t>(bit / 8)] & (0x80 >> (bit & 7)))) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x & 7));
        }
    }
    return LOADER_OK;
}

int schleicherEndLoad() {
    closeFile(sch.file);
    return 0;
}

}  // namespace

// The QTE, Motif and QTZ registrations share qteLoadBand and qteEndLoad, so their try functions
// must all fill the same QteState.
extern "C" void registerLoadQTE(void) { registerLoader(qteTryLoad, qteLoadBand, qteEndLoad); }
extern "C" void registerLoadQTEMOT(void) { registerLoader(qteMotifTryLoad, qteLoadBand, qteEndLoad); }
extern "C" void registerLoadQTZ(void) { registerLoader(qtzTryLoad, qteLoadBand, qteEndLoad); }
extern "C" void registerLoadPUN(void) { registerLoader(punTryLoad, plainLoadBand, plainEndLoad); }
extern "C" void registerLoadUPT(void) { registerLoader(uptTryLoad, plainLoadBand, plainEndLoad); }
extern "C" void registerLoadSchleicher(void) {
    registerLoader(schleicherTryLoad, schleicherLoadBand, schleicherEndLoad);
}
