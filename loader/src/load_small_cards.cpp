// Card and weave files of other systems whose picks follow a short header:
// the Varitex .PAT card, the Motong .PAT and .STI cards, the .WBF and .WB
// cards and the Most dobby weave (.ORG). All are bilevel.
#include <sys/stat.h>
#include <vector>

#include "loader_internal.h"

using namespace qload;

namespace {

// The kind matters again in cardLoadBand: Org is read by columns, MotongPat rows are delivered as
// stored, and the rows of the other kinds go through reverseNegateBytes.
enum class KindLoadSmallCards { Varitex, MotongPat, MotongSti, Wbf, Wb, Org };

struct CardState {
    FILE *file = nullptr;
    KindLoadSmallCards kind = KindLoadSmallCards::Varitex;
    int width = 0, height = 0;
    int64_t rowBytes = 0;
};
// One open card per thread for all the readers here. openAndReport fills the fields once its
// checks have passed, and cardLoadBand relies on them.
thread_local CardState card;

// Resetting the pointer allows repeated calls, and openAndReport takes a null file as the sign
// that it still has to open one.
void cardClose() {
    if (card.file) fclose(card.file);
    card.file = nullptr;
}

// What a try function has worked out from its header, handed to openAndReport. A width of 0 marks
// one that was too large, so that the range test there refuses it.
struct HeaderLoadSmallCards {
    int width = 0, height = 0;
    // firstRow is the offset of the picks from the start of the file. Org leaves rowBytes at 0, as
    // its data has no packed rows and its size is checked exactly beforehand.
    int64_t rowBytes = 0, firstRow = 0;
};

// Opens the file, positions it at the first row and fills the report.
int openAndReport(const char *path, const HeaderLoadSmallCards &hd, KindLoadSmallCards kind, int up, const char *text, int *type, int *width,
                  int *height, int *dpiX, int *dpiY, int *mulX, int *mulY, unsigned char palette[768], char *info,
                  char *bottomUp, int *firstPart) {
    // Comes before the file is touched, but still closes one that openHeader may have left open.
    if (!sideInRange(hd.width) || !sideInRange(hd.height)) {
        cardClose();
        return LOADER_NOT_THIS;
    }
    // Readers that used openHeader arrive with the file open. WBF, WB and ORG judge the shared
    // header instead and call cardClose first, so that a card left from an earlier load is not
    // taken for theirs.
    if (!card.file) {
        card.file = qbase::fopenRegularFile(path, "rb");
        if (!card.file) return LOADER_CANNOT_READ;
    }
    if (fseeko(card.file, static_cast<off_t>(hd.firstRow), SEEK_SET) != 0) {
        cardClose();
        return LOADER_CANNOT_READ;
    }
    // Rows are stored as they are: more than the rest of the file holds cannot be filled.
    if (!claimWithin(hd.height, hd.rowBytes, fileSize(card.file) - hd.firstRow)) {
        cardClose();
        return LOADER_DAMAGED;
    }
    card.kind = kind;
    card.width = hd.width;
    card.height = hd.height;
    card.rowBytes = hd.rowBytes;
    palette[0] = 0;
    reportImage(type, LOADER_BILEVEL, width, hd.width, height, hd.height, dpiX, dpiY, mulX, mulY, bottomUp, up,
                firstPart, info, text);
    return LOADER_OK;
}

// Opens the file and reads `n` header bytes; false (file closed) on a short read.
int openHeader(const char *path, unsigned char *h, size_t n) {
    // The result is a loader code, not a truth value. Callers write `if (int rc = ...)`, which
    // relies on LOADER_OK being zero.
    cardClose();
    card.file = qbase::fopenRegularFile(path, "rb");
    if (!card.file) return LOADER_CANNOT_READ;
    if (fread(h, 1, n, card.file) != n) {
        cardClose();
        return LOADER_NOT_THIS;
    }
    return LOADER_OK;
}

// The last parameter, the mode, has no name because none of these readers uses it.
#define SMALL_CARDS_LOADER_ARGS                                                                                                \
    const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,             \
        unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int
// The order must match the end of openAndReport's parameter list, from `type` on. Several
// neighbours have the same type, so the compiler would not notice a swap.
#define SMALL_CARDS_REPORT_ARGS type, width, height, dpiX, dpiY, mulX, mulY, palette, info, bottomUp, firstPart

// The header gives only the number of picks, and the row length follows from the file size. With
// 100 picks, a file of 16808 bytes leaves 16800 after the header, so 168 bytes per row and 1344
// columns.
int varitexTryLoad(SMALL_CARDS_LOADER_ARGS) {
    if (!endsWithNoCase(path, ".pat")) return LOADER_NOT_THIS;
    unsigned char h[8];
    if (int rc = openHeader(path, h, sizeof h)) return rc;
    HeaderLoadSmallCards hd;
    hd.height = static_cast<int>(rd16le(h));
    int64_t body = fileSize(card.file) - 8;
    // The height is tested for zero first, because the remainder would otherwise divide by it.
    if (hd.height == 0 || body <= 0 || body % hd.height != 0) {
        cardClose();
        return LOADER_NOT_THIS;
    }
    hd.rowBytes = body / hd.height;
    // 8190 bytes are 65520 columns, the largest width taken. Testing before multiplying also keeps
    // the product within an int.
    hd.width = hd.rowBytes > 8190 ? 0 : static_cast<int>(8 * hd.rowBytes);
    hd.firstRow = 8;
    return openAndReport(path, hd, KindLoadSmallCards::Varitex, 1, "PAT", SMALL_CARDS_REPORT_ARGS);
}

// Shares its ending with the Varitex card, so the magic characters are tested before the file is
// opened.
int motongPatTryLoad(SMALL_CARDS_LOADER_ARGS) {
    if (!endsWithNoCase(path, ".pat")) return LOADER_NOT_THIS;
    const unsigned char *magic = loadImgCheckHeader(path);
    if (!magic || loadImgLastFilesize() < 4 || memcmp(magic, "TxST", 4) != 0) return LOADER_NOT_THIS;
    unsigned char h[58];
    if (int rc = openHeader(path, h, sizeof h)) return rc;
    HeaderLoadSmallCards hd;
    hd.width = static_cast<int>(rd16le(h + 6));
    hd.height = static_cast<int>(rd16le(h + 8));
    // Rows are padded to whole 16-bit words: 1340 columns take 84 words, or 168 bytes.
    hd.rowBytes = 2 * ((static_cast<int64_t>(hd.width) + 15) / 16);
    hd.firstRow = 58;
    // Trailing bytes after the last pick are accepted here, whereas the STI, WBF, WB and ORG
    // readers want an exact size.
    if (fileSize(card.file) < 58 + hd.rowBytes * hd.height) {
        cardClose();
        return LOADER_NOT_THIS;
    }
    return openAndReport(path, hd, KindLoadSmallCards::MotongPat, 0, "Motong PAT", SMALL_CARDS_REPORT_ARGS);
}

// With no magic characters to go by, the file size serves as the test: the first word counts
// blocks of 4096 bytes, to which 1024 are added. A count of 5 requires exactly 21504 bytes.
int motongStiTryLoad(SMALL_CARDS_LOADER_ARGS) {
    if (!endsWithNoCase(path, ".sti")) return LOADER_NOT_THIS;
    unsigned char h[34];
    if (int rc = openHeader(path, h, sizeof h)) return rc;
    HeaderLoadSmallCards hd;
    hd.height = static_cast<int>(rd16le(h + 3));
    hd.width = static_cast<int>(rd16le(h + 32));
    hd.rowBytes = (static_cast<int64_t>(hd.width) + 7) / 8;
    hd.firstRow = 34;
    if (fileSize(card.file) != static_cast<int64_t>(rd16le(h)) * 4096 + 1024) {
        cardClose();
        return LOADER_NOT_THIS;
    }
    return openAndReport(path, hd, KindLoadSmallCards::MotongSti, 1, "Motong STI", SMALL_CARDS_REPORT_ARGS);
}

// Works from the shared header alone and opens the file only when the size matches. The width is
// the product of two fields, and the header takes the room of one row.
int wbfTryLoad(SMALL_CARDS_LOADER_ARGS) {
    if (!endsWithNoCase(path, ".wbf")) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    int64_t size = loadImgLastFilesize();
    if (!h || size < 8) return LOADER_NOT_THIS;
    HeaderLoadSmallCards hd;
    hd.height = static_cast<int>(rd16le(h));
    // Multiplied in 64 bits, since a 16-bit value times a byte can reach over 16 million. 56 * 24
    // gives 1344 columns.
    int64_t w = static_cast<int64_t>(rd16le(h + 6)) * h[4];
    hd.width = w > 65520 ? 0 : static_cast<int>(w);
    hd.rowBytes = hd.width / 8;
    hd.firstRow = hd.rowBytes;
    // A row length of 0 covers both a width that was too large and one below 8 columns. For
    // 168-byte rows and 100 picks the size must be 101 * 168 = 16968.
    if (hd.rowBytes == 0 || size != (static_cast<int64_t>(hd.height) + 1) * hd.rowBytes) return LOADER_NOT_THIS;
    cardClose();
    return openAndReport(path, hd, KindLoadSmallCards::Wbf, 0, "WBF Chinese", SMALL_CARDS_REPORT_ARGS);
}

// Laid out like the WBF card, with a header as long as one row, but the width is a count of
// 16-column units.
int wbTryLoad(SMALL_CARDS_LOADER_ARGS) {
    if (!endsWithNoCase(path, ".wb")) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    int64_t size = loadImgLastFilesize();
    if (!h || size < 17) return LOADER_NOT_THIS;
    HeaderLoadSmallCards hd;
    hd.height = static_cast<int>(rd16le(h + 2));
    // This field has its high byte first, unlike the height: a stored 84 means 1344 columns. It
    // ends at byte 16, hence the minimum size of 17.
    int64_t w = 16 * static_cast<int64_t>(rd16be(h + 15));
    hd.width = w > 65520 ? 0 : static_cast<int>(w);
    hd.rowBytes = hd.width / 8;
    hd.firstRow = hd.rowBytes;
    if (hd.rowBytes == 0 || size != (static_cast<int64_t>(hd.height) + 1) * hd.rowBytes) return LOADER_NOT_THIS;
    cardClose();
    return openAndReport(path, hd, KindLoadSmallCards::Wb, 0, "WB Chinese", SMALL_CARDS_REPORT_ARGS);
}

// The weave takes one byte per crossing, so 24 by 100 needs exactly 8 + 2400 bytes. Both sides
// pass the range test before they are multiplied.
int orgTryLoad(SMALL_CARDS_LOADER_ARGS) {
    if (!endsWithNoCase(path, ".org")) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    int64_t size = loadImgLastFilesize();
    if (!h || size < 8) return LOADER_NOT_THIS;
    int64_t w = rd32le(h), ht = rd32le(h + 4);
    if (!sideInRange(w) || !sideInRange(ht) || size != 8 + w * ht) return LOADER_NOT_THIS;
    HeaderLoadSmallCards hd;
    hd.width = static_cast<int>(w);
    hd.height = static_cast<int>(ht);
    hd.firstRow = 8;
    cardClose();
    return openAndReport(path, hd, KindLoadSmallCards::Org, 1, "Most Dobby weave", SMALL_CARDS_REPORT_ARGS);
}

// Reads on from the current position, so bands must be asked for in order, after a try function
// has succeeded.
int cardLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!card.file) return LOADER_DAMAGED;
    if (card.kind == KindLoadSmallCards::Org) {
        // Stored column by column: the whole weave must be asked for at once.
        if (rows != card.height) return LOADER_BUSY;
        memset(buffer, 0, static_cast<size_t>(rows) * static_cast<size_t>(stride));
        std::vector<unsigned char> column(static_cast<size_t>(card.height));
        // Each pass reads one column of `height` bytes, and any non-zero byte sets the column's
        // bit. Column 10 sets mask 0x20 in byte 1 of its row. Nothing cuts the row here, so the
        // stride must hold at least (width + 7) / 8 bytes.
        for (int x = 0; x < card.width; x++) {
            if (fread(column.data(), 1, column.size(), card.file) != column.size()) return LOADER_DAMAGED;
            for (int y = 0; y < card.height; y++)
                if (column[static_cast<size_t>(y)])
                    buffer[static_cast<size_t>(y) * static_cast<size_t>(stride) + x / 8] |=
                        static_cast<unsigned char>(0x80 >> (x & 7));
        }
        return LOADER_OK;
    }
    if (!readRows(card.file, buffer, rows, stride, card.rowBytes)) return LOADER_DAMAGED;
    // Applied to the whole band at once, full stride included, after the rows are in place.
    if (card.kind != KindLoadSmallCards::MotongPat && rows > 0) reverseNegateBytes(buffer, rows * stride, 0);
    return LOADER_OK;
}

int cardEndLoad() {
    cardClose();
    return 0;
}

}  // namespace

// All six registrations share the band and end functions; only the try function knows the header.
extern "C" void registerLoadVaritexPAT(void) { registerLoader(varitexTryLoad, cardLoadBand, cardEndLoad); }
extern "C" void registerLoadMotongPAT(void) { registerLoader(motongPatTryLoad, cardLoadBand, cardEndLoad); }
extern "C" void registerLoadMotongSTI(void) { registerLoader(motongStiTryLoad, cardLoadBand, cardEndLoad); }
extern "C" void registerLoadWBF(void) { registerLoader(wbfTryLoad, cardLoadBand, cardEndLoad); }
extern "C" void registerLoadWB(void) { registerLoader(wbTryLoad, cardLoadBand, cardEndLoad); }
extern "C" void registerLoadORG(void) { registerLoader(orgTryLoad, cardLoadBand, cardEndLoad); }
