// Card and weave files whose picks are plain rows after a fixed header: the
// three Sophis files (weave, card, image), the Takemura .DAT and .CGS cards
// and the Tsudakoma .DP5 dobby file.
#include <vector>

#include "loader_internal.h"

using namespace qload;

namespace {

// ---------------------------------------------------------------- Sophis

struct SophisState {
    // A successful try call leaves the file at its first row, and sophisLoadBand reads on from
    // there.
    FILE *file = nullptr;
    int64_t rowBytes = 0;
};
// One open file per thread for the weave, card and image readers together.
thread_local SophisState sophis;

// The files here store their rows as they are, from the current position
// on: whether `rows` rows of `rowBytes` bytes fit into the rest of the file.
bool rowsFitRest(FILE *f, int64_t rows, int64_t rowBytes) {
    // Measured from the current position, so the header must already have been read. ftello gives
    // -1 on failure, which counts as not fitting.
    const int64_t at = ftello(f);
    return at >= 0 && claimWithin(rows, rowBytes, fileSize(f) - at);
}

// The values serve as indexes into the tables of sophisTryLoad, so their order must match the
// order there.
enum class SophisKind { Weave, Card, Image };

// One reader for three formats. The tables supply the magic text, header length, place of the size
// fields and report text, and only the image needs steps of its own.
int sophisTryLoad(SophisKind kind, const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY,
                  int *mulX, int *mulY, unsigned char palette[768], char *info, char *bottomUp, int *firstPart) {
    // Each text is exactly 16 characters long, the length memcmp compares.
    static const char *const magics[] = {"@(#)BWEAVE..FILE", "@(#)CARDIM..FILE", "/*DESIGN..FILE*/"};
    // Each header must reach past its size fields, which end 6 bytes after sizeAt. The weave's 72
    // bytes are just enough for fields that start at 66.
    static const size_t headerBytes[] = {72, 1088, 1024};
    static const size_t sizeAt[] = {66, 194, 66};
    static const char *const texts[] = {"Sophis weave", "Sophis card", "Sophis image"};
    const int k = static_cast<int>(kind);
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || loadImgLastFilesize() < 16 || memcmp(h, magics[k], 16) != 0) return LOADER_NOT_THIS;
    closeFile(sophis.file);
    sophis.file = qbase::fopenRegularFile(path, "rb");
    if (!sophis.file) return LOADER_CANNOT_READ;
    std::vector<unsigned char> hdr(headerBytes[k]);
    if (fread(hdr.data(), 1, hdr.size(), sophis.file) != hdr.size()) {
        closeFile(sophis.file);
        return LOADER_NOT_THIS;
    }
    // The height stands 4 bytes after the width, and both have their high byte first.
    int w = static_cast<int>(rd16be(&hdr[sizeAt[k]])), ht = static_cast<int>(rd16be(&hdr[sizeAt[k] + 4]));
    if (!sideInRange(w) || !sideInRange(ht)) {
        closeFile(sophis.file);
        return LOADER_NOT_THIS;
    }
    int t = LOADER_BILEVEL;
    if (kind == SophisKind::Image) {
        // A 24-bit offset with its high byte first: the bytes 0, 8, 0 give 2048. That leaves 1024
        // bytes after the header, room for 256 palette entries of 4 bytes.
        int64_t offset = static_cast<int64_t>(hdr[89]) << 16 | hdr[90] << 8 | hdr[91];
        int64_t extra = offset - 1024;
        if (extra < 0) {  // the pixel data cannot start inside the header
            closeFile(sophis.file);
            return LOADER_DAMAGED;
        }
        std::vector<unsigned char> block;
        try {
            // The offset comes from the file and can ask for up to about 16 MB, so a failed
            // allocation is turned into a loader code here.
            block.resize(static_cast<size_t>(extra));
        } catch (const std::bad_alloc &) {
            closeFile(sophis.file);
            return LOADER_NO_MEMORY;
        }
        // Reading the whole gap also brings the file to the first pixel row. For an offset of
        // 4096, 3072 bytes are read, the first 1024 fill the palette and the rest are passed over.
        if (!block.empty() && fread(block.data(), 1, block.size(), sophis.file) != block.size()) {
            closeFile(sophis.file);
            return LOADER_NOT_THIS;
        }
        // Only the entries that were read: a data offset below 2048 leaves the rest.
        for (int64_t i = 0; i < 256 && 4 * i + 3 <= extra; i++) memcpy(palette + 3 * i, &block[4 * i], 3);
        t = LOADER_INDEXED;
        // An image has one byte per pixel, while weave and card rows are packed with 8 columns to
        // a byte.
        sophis.rowBytes = w;
    } else {
        palette[0] = 0;
        sophis.rowBytes = (w + 7) / 8;
    }
    // Has to follow the header and palette reads, because it measures from where the file now
    // stands.
    if (!rowsFitRest(sophis.file, ht, sophis.rowBytes)) {
        closeFile(sophis.file);
        return LOADER_DAMAGED;
    }
    reportImage(type, t, width, w, height, ht, dpiX, dpiY, mulX, mulY, bottomUp, 1, firstPart, info, texts[k]);
    return LOADER_OK;
}

#define SOPHIS_LOADER_ARGS                                                                                                \
    const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,             \
        unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int
// Leaves out the mode, which has no name in the list above and which sophisTryLoad does not take.
#define SOPHIS_PASS_ARGS path, type, width, height, dpiX, dpiY, mulX, mulY, palette, info, bottomUp, firstPart

int sophisWTryLoad(SOPHIS_LOADER_ARGS) { return sophisTryLoad(SophisKind::Weave, SOPHIS_PASS_ARGS); }
int sophisCTryLoad(SOPHIS_LOADER_ARGS) { return sophisTryLoad(SophisKind::Card, SOPHIS_PASS_ARGS); }
int sophisITryLoad(SOPHIS_LOADER_ARGS) { return sophisTryLoad(SophisKind::Image, SOPHIS_PASS_ARGS); }

// Rows are delivered as stored, in file order. Without a successful try call there is no file, and
// the band is refused.
int sophisLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!sophis.file) return LOADER_DAMAGED;
    return readRows(sophis.file, buffer, rows, stride, sophis.rowBytes) ? LOADER_OK : LOADER_DAMAGED;
}

int sophisEndLoad() {
    closeFile(sophis.file);
    return 0;
}

// ---------------------------------------------------------------- Takemura and Tsudakoma

enum class MillKind { Dat, Cgs, Dp5 };

// A record may be longer than the picks it holds, so its length is kept apart from the bytes
// delivered per row.
struct MillState {
    FILE *file = nullptr;
    MillKind kind = MillKind::Dat;
    // recordBytes are read for each pick, but at most rowBytes of them reach the caller. The
    // difference is padding, which .CGS files may have.
    int64_t rowBytes = 0, recordBytes = 0;
    int64_t skipBytes = 0;  // bytes after each pick that are skipped (.DAT)
};
// Shared by the three mill readers. millReport fills everything but the file, which the try
// function opens and places.
thread_local MillState mill;

// `skip` bytes follow each record and are passed over; the last record
// needs none after it.
int millReport(MillKind kind, int w, int ht, int64_t record, int64_t skip, const char *text, int *type, int *width,
               int *height, int *dpiX, int *dpiY, int *mulX, int *mulY, unsigned char palette[768], char *info,
               char *bottomUp, int *firstPart) {
    // The caller must have left the file at its first record, since both this check and
    // millLoadBand start from the current position.
    const int64_t at = ftello(mill.file);
    // Adding `skip` to the room makes up for the gap the last record lacks. 100 records of 168
    // bytes with gaps of 4 need 17196 bytes, and 17196 + 4 is exactly 100 * 172.
    if (at < 0 || !claimWithin(ht, record + skip, fileSize(mill.file) - at + skip)) {
        closeFile(mill.file);
        return LOADER_DAMAGED;
    }
    mill.kind = kind;
    mill.rowBytes = (w + 7) / 8;
    mill.recordBytes = record;
    mill.skipBytes = skip;
    palette[0] = 0;
    reportImage(type, LOADER_BILEVEL, width, w, height, ht, dpiX, dpiY, mulX, mulY, bottomUp, 1, firstPart, info, text);
    return LOADER_OK;
}

// There is no magic number, so the ending and the range of the sizes decide. The picks follow
// right after the 20 header bytes, where the read leaves the file.
int datTryLoad(SOPHIS_LOADER_ARGS) {
    if (strlen(path) <= 4 || !endsWithNoCase(path, ".dat")) return LOADER_NOT_THIS;
    closeFile(mill.file);
    mill.file = qbase::fopenRegularFile(path, "rb");
    if (!mill.file) return LOADER_CANNOT_READ;
    unsigned char h[20];
    // A short read leaves both sizes at 0 for the range test below, which then also takes care of
    // closing the file.
    int w = 0, ht = 0;
    if (fread(h, 1, sizeof h, mill.file) == sizeof h) {
        w = static_cast<int>(rd16le(h + 6));
        ht = static_cast<int>(rd16le(h + 13));
    }
    if (!sideInRange(w) || !sideInRange(ht)) {
        closeFile(mill.file);
        return LOADER_NOT_THIS;
    }
    // Each pick is followed by 4 bytes that do not belong to it; they are passed as the skip.
    return millReport(MillKind::Dat, w, ht, (w + 7) / 8, 4, "Takemura .DAT", type, width, height, dpiX, dpiY, mulX,
                      mulY, palette, info, bottomUp, firstPart);
}

// The header states the record length itself, so a record may be longer than its packed columns.
int cgsTryLoad(SOPHIS_LOADER_ARGS) {
    const unsigned char *magic = loadImgCheckHeader(path);
    if (!magic || loadImgLastFilesize() < 6 || memcmp(magic, "CGSII1", 6) != 0 || !endsWithNoCase(path, ".cgs"))
        return LOADER_NOT_THIS;
    closeFile(mill.file);
    mill.file = qbase::fopenRegularFile(path, "rb");
    if (!mill.file) return LOADER_CANNOT_READ;
    unsigned char h[110];
    int w = 0, ht = 0;
    int64_t record = 0;
    if (fread(h, 1, sizeof h, mill.file) == sizeof h) {
        ht = static_cast<int>(rd16le(h + 85));
        // The file holds the width less 120: a stored 1224 means 1344 columns.
        w = static_cast<int>(rd16le(h + 97)) + 120;
        record = rd16le(h + 104);
    }
    // A record shorter than the packed row would make millLoadBand copy more bytes than it has
    // read. For 1344 columns at least 168 are needed.
    if (!sideInRange(w) || !sideInRange(ht) || record < (w + 7) / 8) {
        closeFile(mill.file);
        return LOADER_NOT_THIS;
    }
    return millReport(MillKind::Cgs, w, ht, record, 0, "Takemura .CGS", type, width, height, dpiX, dpiY, mulX, mulY,
                      palette, info, bottomUp, firstPart);
}

// The format is fixed at 128 columns, so each pick takes 16 bytes after a header of 34134. All
// tests use the shared header and the file size, before the file is opened.
int dp5TryLoad(SOPHIS_LOADER_ARGS) {
    const unsigned char *h = loadImgCheckHeader(path);
    int64_t size = loadImgLastFilesize();
    if (!h || size < 34134 + 16 || h[0] != 8 || h[1] != 0 || h[14] < 2 || !endsWithNoCase(path, ".dp5"))
        return LOADER_NOT_THIS;
    int64_t picks = rd16le(h + 10);
    // The stored count must agree with the size: 35734 bytes leave 1600, which is exactly 100
    // picks.
    if ((size - 34134) % 16 != 0 || picks != (size - 34134) / 16 || !sideInRange(picks)) return LOADER_NOT_THIS;
    closeFile(mill.file);
    mill.file = qbase::fopenRegularFile(path, "rb");
    if (!mill.file) return LOADER_CANNOT_READ;
    // Only the shared header has been looked at, so the new file still stands at byte 0.
    if (fseeko(mill.file, 34134, SEEK_SET) != 0) {
        closeFile(mill.file);
        return LOADER_CANNOT_READ;
    }
    return millReport(MillKind::Dp5, 128, static_cast<int>(picks), 16, 0, "Tsudakoma .DP5", type, width, height, dpiX,
                      dpiY, mulX, mulY, palette, info, bottomUp, firstPart);
}

// Takes the picks one record at a time, because padding or skipped bytes may separate them. Bands
// must be asked for in file order.
int millLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!mill.file) return LOADER_DAMAGED;
    std::vector<unsigned char> record(static_cast<size_t>(mill.recordBytes));
    // The shorter of packed row and stride, so neither the record nor the caller's row is overrun.
    // When the stride is longer, the bytes after the copy are left as they were.
    const size_t copy = static_cast<size_t>(mill.rowBytes < stride ? mill.rowBytes : stride);
    for (int r = 0; r < rows; r++) {
        if (fread(record.data(), 1, record.size(), mill.file) != record.size()) return LOADER_CANNOT_READ;
        memcpy(buffer + static_cast<size_t>(r) * static_cast<size_t>(stride), record.data(), copy);
        // Skipped, not read: a file may end right after its last pick.
        if (mill.skipBytes && fseeko(mill.file, static_cast<off_t>(mill.skipBytes), SEEK_CUR) != 0)
            return LOADER_CANNOT_READ;
    }
    return LOADER_OK;
}

int millEndLoad() {
    closeFile(mill.file);
    return 0;
}

}  // namespace

// The three Sophis formats differ only in the try function and share sophisLoadBand and
// sophisEndLoad.
extern "C" void registerLoadSophisW(void) { registerLoader(sophisWTryLoad, sophisLoadBand, sophisEndLoad); }
extern "C" void registerLoadSophisC(void) { registerLoader(sophisCTryLoad, sophisLoadBand, sophisEndLoad); }
extern "C" void registerLoadSophisI(void) { registerLoader(sophisITryLoad, sophisLoadBand, sophisEndLoad); }
// The mill readers likewise share one band function, which works from the lengths stored by
// millReport and does not look at the kind.
extern "C" void registerLoadTakemuraDAT(void) { registerLoader(datTryLoad, millLoadBand, millEndLoad); }
extern "C" void registerLoadTakemuraCGS(void) { registerLoader(cgsTryLoad, millLoadBand, millEndLoad); }
extern "C" void registerLoadTsudakomaDP5(void) { registerLoader(dp5TryLoad, millLoadBand, millEndLoad); }
