// The Stylus raster driver of slots 7-24: a complete ESC/P2 stream, one
// printer row per image row, written to a temporary file and handed on.
#include "models.h"
#include "qprint_escp2.h"
#include "separation.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace qprint {
namespace {

using escp2::Separation;

// The Epson job-language line that takes a printer out of packet mode.
const uchar_t kPacketExit[27] = {0x00, 0x00, 0x00, 0x1b, 0x01, '@',  'E', 'J', 'L', ' ', '1', '2', '8', '4',
                                 '.',  '4',  0x0a, '@',  'E',  'J',  'L', ' ', ' ', ' ', ' ', ' ', 0x0a};
// Remote mode: paper, nozzle check off, feed settings; then back to ESC/P2.
const uchar_t kRemoteBlock[37] = {0x1b, '(',  'R',  0x08, 0x00, 0x00, 'R',  'E',  'M',  'O',  'T',  'E',  '1',
                                  'P',  'M',  0x02, 0x00, 0x00, 0x00, 'S',  'N',  0x03, 0x00, 0x00, 0x00, 0x07,
                                  'F',  'P',  0x03, 0x00, 0x00, 0x00, 0x00, 0x1b, 0x00, 0x00, 0x00};

// Planes are written in this order.
const int kPlaneOrder[6] = {escp2::kYellow, escp2::kMagenta, escp2::kCyan, escp2::kBlack, escp2::kLightCyan,
                            escp2::kLightMagenta};

// State carried from stylusInit through the stylusBand calls to stylusEnd. `active` turns true
// only once the tables and buffers of a job are ready, and bands are refused until then.
struct StylusJob {
    bool active = false;
    int type = 0;
    int width = 0, height = 0;
    int dpiX = 720, dpiY = 720;
    int group = 0, inks = 4;
    int unit = 5;
    int offsetX = 0;
    int rows = 0;
    Spool spool;
    std::vector<uchar_t> command;  // one row's commands
    std::vector<uchar_t> scratch;  // compression
    std::vector<uchar_t> planes;   // the inks of one row
    std::vector<uchar_t> bilevel;  // a bilevel row with its tail bits cleared
    int planeStride = 0;
    Separation separation;
    bool separationReady = false;
};

// The single job of the driver, built at first use, so two print jobs cannot be interleaved.
StylusJob &job() {
    static StylusJob j;
    return j;
}

// Bytes of a row at one bit per pixel, rounded up: 13 pixels take 2 bytes, and a zero or negative
// width takes none.
int rowBytesOf(int width) { return width > 0 ? (width + 7) / 8 : 0; }

// Room for one row of every ink in the worst case: a compressed row grows to
// 4/3 of its bytes (one-byte literals between runs of two), and each plane
// adds a move, a colour and a raster header.
size_t compressedBound(size_t bytes) { return bytes + bytes / 3 + 4; }

// Sizes the buffers for the job's width, which is why stylusBand clips rows to it. With 5760
// pixels a plane has 720 bytes, its bound is 720 + 240 + 4 = 964, and four inks need 4 * 996 +
// 1024 = 5008 bytes of commands. The extra 1024 also holds the setup commands that stylusInit
// builds in the same buffer.
void sizeBuffers(StylusJob &j) {
    size_t b = size_t(rowBytesOf(j.width));
    size_t perPlane = compressedBound(b) + 32;
    j.command.assign(perPlane * size_t(j.inks) + 1024, 0);
    j.scratch.assign(compressedBound(b), 0);
    j.bilevel.assign(b + 1, 0);
}

// Appends what must precede one plane's compressed data and returns the new end. Group 4 names the
// ink and the byte count in the raster command itself; the other groups select a colour first and
// give the width in pixels.
uchar_t *rasterHeader(const StylusJob &j, int ink, int width, uchar_t *p) {
    int b = rowBytesOf(width);
    if (j.group == 4) return TransferRasterImage(ink, 1, 1, b, 1, p);
    if (j.inks == 6) p = SetColorCCMMYK(ink, p);
    else if (ink != escp2::kBlack || j.type == PRINT_COLOUR) p = SetColorCMYK(ink, p);
    return PrintRasterGraphics(1, j.unit, j.unit, 1, width, p);
}

// Callers fill `command` from its start, so `end` must point into that same buffer.
int writeCommands(StylusJob &j, const uchar_t *end) {
    if (!j.spool.write(j.command.data(), size_t(end - j.command.data()))) return PRINT_ERR_WRITE;
    return PRINT_OK;
}

// Prepares the spool, buffers and tables and writes the printer setup. A failure while preparing
// them closes the spool, removes its file and leaves the job inactive.
int stylusInit(int type, int microWeave, int width, int height, int dpiX1000, int dpiY1000, int pageOffsetX,
               int pageOffsetY) {
    StylusJob &j = job();
    j.active = false;
    const StylusModel *model = stylusSelection().model ? stylusSelection().model : &kStylusModels[0];
    j.type = type;
    j.width = width;
    j.height = height;
    j.dpiX = dpiX1000 / 1000;
    j.dpiY = dpiY1000 / 1000;
    j.group = model->group;
    j.inks = j.group >= 2 ? 6 : 4;
    j.unit = j.dpiX == 720 ? 5 : 10;
    // Rounded down to a multiple of 8, so 21 becomes 16; a negative offset becomes 0.
    j.offsetX = pageOffsetX > 0 ? pageOffsetX / 8 * 8 : 0;
    j.rows = 0;
    j.separationReady = false;
    if (!j.spool.create()) return PRINT_ERR_WRITE;
    try {
        sizeBuffers(j);
    } catch (const std::bad_alloc &) {
        j.spool.close();
        removeFileFreeFilename(j.spool.releasePath(), 1);
        return PRINT_ERR_CREATE;
    }

    uchar_t *p = j.command.data();
    if (j.group == 4) {
        memcpy(p, kPacketExit, sizeof kPacketExit);
        p += sizeof kPacketExit;
    }
    p = ResetPrn(ResetPrn(p));
    if (j.group == 4) {
        memcpy(p, kRemoteBlock, sizeof kRemoteBlock);
        p += sizeof kRemoteBlock;
    }
    p = SetGraphicsModeEpson(p);
    bool hi = j.dpiX == 720;
    switch (j.group) {
    case 0: p = SetDotSize(hi ? 1 : 2, p); break;
    case 4:
        p = SetDotSize(hi ? 0x11 : 2, p);
        p = SetResolutionRasterImage(hi ? 720 : 360, hi ? 720 : 360, p);
        break;
    default:
        p = SetDotSize(hi ? 1 : 3, p);
        if (hi) p = SelectPrintingSpeed(1, p);
        break;
    }
    if (type == PRINT_COLOUR) {
        if (!j.separation.init(j.group, j.dpiX)) {
            j.spool.close();
            removeFileFreeFilename(j.spool.releasePath(), 1);
            return PRINT_ERR_DATA;
        }
        j.separationReady = true;
        p = SelectPrintingMode(2, p);
        // Six-ink jobs always use 1 here; the caller's microWeave counts only for four-ink colour
        // jobs.
        p = SetMicroWeave(j.inks == 6 ? 1 : microWeave, p);
        j.planeStride = rowBytesOf(width) + 1;
        try {
            j.planes.assign(size_t(j.inks) * size_t(j.planeStride), 0);
            // The row buffer is made now so that placeRow finds it large enough for each row up to
            // the job's width.
            j.separation.reserveRow(width);
        } catch (const std::bad_alloc &) {
            j.separation.release();
            j.spool.close();
            removeFileFreeFilename(j.spool.releasePath(), 1);
            return PRINT_ERR_CREATE;
        }
    } else {
        p = SetMicroWeave(0, p);
        p = SelectPrintingMode(1, p);
    }
    bool fine = j.dpiY == 720;
    p = SetUnit(j.unit, p);
    p = SetPageLengthU(fine ? 16838 : 8419, p);
    p = SetPageFormat(fine ? 78 : 40, fine ? 16470 : 8235, p);
    p = SetDirection(getBidirectionalPrinting() ? 0 : 1, p);
    // Moves up by about one millimetre, cut to whole rows: 720 / 25.4 gives -28, 360 / 25.4 gives
    // -14. The caller's offset is then added as a second relative move.
    p = SetRelYPos(-int(std::trunc(j.dpiY / 25.4)), p);
    if (pageOffsetY != 0) p = SetRelYPos(pageOffsetY, p);
    j.active = true;
    return writeCommands(j, p);
}

// Works on a copy, so the caller's row is left as it was.
int bilevelRow(StylusJob &j, const uchar_t *row, int width) {
    int b = rowBytesOf(width);
    memcpy(j.bilevel.data(), row, size_t(b));
    // Clears the bits past the last pixel, which would otherwise print as dots. For width 13,
    // 0xff00 >> 5 is 0x7f8, whose low byte 0xf8 keeps the top five bits.
    if (width & 7) j.bilevel[size_t(b - 1)] &= uchar_t(0xff00 >> (width & 7));
    uchar_t *p = j.command.data();
    if (j.offsetX > 0) p = SetRelXPos(j.offsetX, p);
    p = rasterHeader(j, escp2::kBlack, width, p);
    p = compressLine(j.bilevel.data(), p, j.scratch.data(), b);
    *p++ = '\r';
    p = SetRelYPos(1, p);
    return writeCommands(j, p);
}

// Prints the planes of one row on top of each other: each ends with a carriage return, so the
// horizontal offset is sent again for the next, and the paper advances once after the last. A row
// without dots sends only that advance.
int colourRow(StylusJob &j, const uchar_t *pixels, int width, int y) {
    // Every byte of the row's planes is written.
    unsigned used = j.separation.placeRow(pixels, width, y, j.planes.data(), j.planeStride);
    int b = rowBytesOf(width);
    uchar_t *p = j.command.data();
    for (int ink : kPlaneOrder) {
        if (ink >= j.inks || !(used & (1u << ink))) continue;
        if (j.offsetX > 0) p = SetRelXPos(j.offsetX, p);
        p = rasterHeader(j, ink, width, p);
        p = compressLine(j.planes.data() + size_t(ink) * size_t(j.planeStride), p, j.scratch.data(), b);
        *p++ = '\r';
    }
    p = SetRelYPos(1, p);
    return writeCommands(j, p);
}

// Accepts indexed bands in a colour job and bilevel bands in both kinds of job; the latter print
// in black through bilevelRow.
int stylusBand(int width, unsigned char *data, int bytesPerRow, int firstRow, int rowCount, int type,
               unsigned char *palette) {
    StylusJob &j = job();
    if (!data) return PRINT_ERR_DATA;
    // Relies on the numeric order of the PRINT_ constants.
    if (type > j.type) return PRINT_ERR_TYPE;
    if (!j.active) return PRINT_ERR_DATA;
    int w = std::min(width, j.width);
    if (w < 0) w = 0;
    bool colour = j.type == PRINT_COLOUR && (type == PRINT_INDEXED || type == PRINT_COLOUR);
    if (j.type != PRINT_BILEVEL && j.type != PRINT_COLOUR) return PRINT_ERR_DATA;
    if (!colour && type != PRINT_BILEVEL) return PRINT_ERR_DATA;
    if (colour) {
        if (!palette) return PRINT_ERR_DATA;
        // Must precede the rows, since placeRow takes its ink amounts from the table filled here.
        // Each colour band brings its own palette.
        j.separation.separate(palette);
    }
    // Rows that the caller's stride leaves short are padded, never overread.
    BandRows rows(data, bytesPerRow, colour ? PRINT_INDEXED : PRINT_BILEVEL, w);
    for (int i = 0; i < rowCount; ++i) {
        const uchar_t *row = rows.row(i);
        // The row number counts from the image's top, not the band's, so the threshold pattern
        // runs on across band borders: row 0 of a band with firstRow 100 uses y = 100.
        int code = colour ? colourRow(j, row, w, firstRow + i) : bilevelRow(j, row, w);
        if (code) return code;
        ++j.rows;
    }
    return PRINT_OK;
}

// Closes the page unless the job was cancelled or never became active, then clears the job's state
// in either case.
int stylusEnd(int cancel) {
    StylusJob &j = job();
    if (cancel == 0 && j.active) {
        uchar_t tail[16];
        // The calls nest, so the bytes go out from the inside: form feed, reset, microweave off.
        uchar_t *p = SetMicroWeave(0, ResetPrn(FormFeed(tail)));
        j.spool.write(tail, size_t(p - tail));
    }
    // Has to run before `active` is cleared, because it is told whether the job was active.
    int code = finishSpool(j.spool, cancel, false, j.active);
    j.active = false;
    j.command = {};
    j.scratch = {};
    j.planes = {};
    j.bilevel = {};
    j.separation.release();
    j.separationReady = false;
    j.width = j.height = 0;
    return code;
}

}  // namespace

bool stylusHoldsTables() { return job().separation.holdsTables(); }

const SlotCallbacks kStylusDriver = {nullptr, stylusInit, stylusBand, stylusEnd};

}  // namespace qprint
