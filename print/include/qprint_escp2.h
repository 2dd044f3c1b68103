/* libQprint: the ESC/P2 command layer and the dithering of the library's own
 * Stylus driver.
 *
 * Each emitter takes its values first and the output position last, appends
 * the command's bytes there and returns the position just behind them. The
 * caller sizes the buffer.
 */
#ifndef QPRINT_ESCP2_H
#define QPRINT_ESCP2_H

#include "qprint.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char uchar_t;

QPRINT_API uchar_t *ResetPrn(uchar_t *p);
QPRINT_API uchar_t *FormFeed(uchar_t *p);
/* Colours 0 cyan, 1 magenta, 2 yellow, other values black. */
QPRINT_API uchar_t *SetColorCMYK(int colour, uchar_t *p);
/* Colours 0 cyan, 1 magenta, 2 yellow, 3 black, 4 light cyan, 5 light magenta. */
QPRINT_API uchar_t *SetColorCCMMYK(int colour, uchar_t *p);
QPRINT_API uchar_t *SetGraphicsModeEpson(uchar_t *p);
QPRINT_API uchar_t *SetMicroWeave(int flag, uchar_t *p);
QPRINT_API uchar_t *SetUnit(int n, uchar_t *p);
QPRINT_API uchar_t *SetPageLengthU(int n, uchar_t *p);
QPRINT_API uchar_t *SetDirection(int n, uchar_t *p);
QPRINT_API uchar_t *SetPageFormat(int top, int bottom, uchar_t *p);
QPRINT_API uchar_t *SetRelXPos(int n, uchar_t *p);
QPRINT_API uchar_t *SetRelYPos(int n, uchar_t *p);
QPRINT_API uchar_t *SetDotSize(int n, uchar_t *p);
QPRINT_API uchar_t *PrintRasterGraphics(int compression, int v, int h, int rows, int width, uchar_t *p);
QPRINT_API uchar_t *SetResolutionRasterImage(int dpiX, int dpiY, uchar_t *p);
QPRINT_API uchar_t *TransferRasterImage(int colour, int compression, int bitsPerDot, int bytesPerRow, int rows,
                                        uchar_t *p);
QPRINT_API uchar_t *SelectPrintingMode(int n, uchar_t *p);
QPRINT_API uchar_t *SelectPrintingSpeed(int n, uchar_t *p);

/* Compresses `length` bytes of `row` (ESC/P2 compression mode 1) through
 * `scratch` (at least length + length / 3 + 4 bytes: one-byte
 * literals between runs of two grow a row by a third) and copies the result
 * to `out`; returns the position behind it. */
QPRINT_API uchar_t *compressLine(const uchar_t *row, uchar_t *out, uchar_t *scratch, int length);

/* Builds a 65536-byte threshold table (malloc'ed) from the matrix file
 * "matrix" in matrixPath: level i takes the next counts[i] cells of the
 * file's order (counts are used up), level 255 the rest. NULL when the file
 * cannot be read or memory runs out. */
QPRINT_API uchar_t *makeDither(unsigned short *counts);
/* A threshold table that makes equal steps of ink amount equal steps of
 * lightness for the ink's curve (17 L* values, coverage 0/16 .. 16/16);
 * `reserve` x 4080 cells never print. NULL for a rising curve. */
QPRINT_API uchar_t *linearizeDither(const float *lightness, float reserve);
/* dots[v] = cells that print at amount v (0..255); dots[256..511] = 65535. */
QPRINT_API void setDots(int *dots, const uchar_t *table);

#ifdef __cplusplus
}
#endif

#endif /* QPRINT_ESCP2_H */
