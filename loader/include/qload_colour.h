/* libQload: colour quantisation and the image and colour helpers.
 *
 * Conventions shared by every routine here: a true-colour pixel is three
 * bytes R, G, B (four with alpha); an image is a pointer to its first row, a
 * row stride in bytes, a width and a height; a palette is an array of 3-byte
 * R, G, B entries (768 bytes for 256 entries); an index image has one byte per
 * pixel (two in colorQuantizeDitherFS16).
 *
 * Random numbers come from the process-wide rand() (shared with random()) and
 * drand48(): seed them with srandom()/srand48() for repeatable results. No
 * routine keeps state between calls. */
#ifndef QLOAD_COLOUR_H
#define QLOAD_COLOUR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Colour quantisation ------------------------------------------------ */

/* Builds a palette of at most *colorCount colours and, when `index` is given,
 * the index image.
 *   src, srcStride      true-colour rows, or NULL: the index image is then the
 *                       source and is reduced in place (8-bit indices into
 *                       the 256-entry `palette` given on entry);
 *   index, indexStride  8-bit index rows to write, or NULL (palette only);
 *   palette             in: the fixed colours first (fixedCount of them), or
 *                       the index image's palette; out: the new palette,
 *                       3 bytes per colour made (later entries keep theirs);
 *   colorCount          in: colours wanted; out: colours made.
 * Always returns 0; on a failed allocation nothing is changed. */
int colorQuantize(const unsigned char *src, int srcStride, unsigned char *index, int indexStride, int width,
                  int height, unsigned char *palette, int fixedCount, int *colorCount);

/* Writes the nearest palette index of every pixel; noise 0..100 jitters the
 * colours first. Returns 1, or 0 for a NULL pointer or when memory runs out
 * (nothing written then). */
int trueColorRemapToCmap(const unsigned char *src, int srcStride, unsigned char *index, int indexStride, int width,
                         int height, const unsigned char *palette, int colorCount, int noise);

/* Floyd-Steinberg error diffusion of the source, resampled to dstWidth x
 * dstHeight, onto the palette. strength 0..16 (16 is full diffusion), noise
 * 0..100. */
void colorQuantizeDitherFS(const unsigned char *src, int srcStride, unsigned char *index, int indexStride,
                           int srcWidth, int srcHeight, int dstWidth, int dstHeight, const unsigned char *palette,
                           int colorCount, int strength, int noise);

/* The same with 16-bit indices (native byte order); indexStride counts 16-bit
 * entries and the palette may hold more than 256 entries. */
void colorQuantizeDitherFS16(const unsigned char *src, int srcStride, uint16_t *index, int indexStride,
                             int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                             const unsigned char *palette, int colorCount, int strength, int noise);

/* The number of distinct colours (1..256) of an R, G, B image, written to the
 * palette in order of first appearance; 0, palette untouched, when there are
 * more than 256. */
int checkTrueColorPalette(const unsigned char *src, int stride, int width, int height, unsigned char *palette);

/* The same over R, G, B, A pixels: alpha 255 counts, alpha 0 is skipped, any
 * other alpha gives 0 at once. Entry 0 is the first pixel's colour. */
int checkRGBAPalette(const unsigned char *src, int stride, int width, int height, unsigned char *palette);

/* The palette entry (of `count`) nearest to (r, g, b) in squared Euclidean
 * distance; the lowest index wins a tie. 0 for an empty palette. */
int nearestPaletteIndex(const unsigned char *palette, int count, int r, int g, int b);

/* ---- Image and colour helpers ------------------------------------------- */

/* Renders a tiled source at a real-valued zoom with jittered supersampling.
 *   dstFormat   bytes per destination pixel: 1 (index / 254-255 for
 *               bilevel), 2 (5-6-5 word), 3 (R, G, B), 4 (0x00RRGGBB word);
 *   xStart, yStart  output column and row of the first destination pixel;
 *   yRef        output row count against which rows are flipped;
 *   srcKind     0 bilevel (MSB first, set = black), 1 indices, 2 R, G, B;
 *   palette     768 bytes, for kind 1;
 *   scale       x: xMul / xDiv x zoom output pixels per source pixel, y alike.
 * Draws from drand48(). */
void renderRealImg(unsigned char *dst, int dstStride, int dstFormat, int xStart, int yStart, int width, int rows,
                   int yRef, int xDiv, int yDiv, const unsigned char *src, int srcStride, int srcWidth,
                   int srcHeight, int srcKind, const unsigned char *palette, int xMul, int yMul, float zoom);

/* Stretches each channel to 0..255 in place. type 1: indexed (the palette is
 * changed), 7: R, G, B, A, anything else: R, G, B. Nothing changes when a
 * channel has a range of 0. */
void contrastStretch(unsigned char *data, int stride, int type, int width, int height, unsigned char *palette);

/* Turns R, G, B, A rows (malloc'ed, *stride bytes apart) into packed R, G, B
 * rows, composited over white (checker 0) or an 8 x 8 grey checkerboard.
 * *stride becomes width x 3; the buffer is reallocated to width x 3 x height
 * bytes and the result replaces the caller's pointer. NULL when the
 * reallocation fails (the old buffer then holds the packed RGB and stays
 * allocated). */
unsigned char *collapseRGBA(unsigned char *pixels, int width, int height, int *stride, int checker);

/* `count` well-spread random points on a width x height torus, each two
 * unsigned 16-bit values x then y, newly allocated (free() it); NULL when
 * memory runs out. Draws from rand(). */
uint16_t *selfAvoidTable(int count, int width, int height);

/* How many percent the seams of a repeat (last column against first, last
 * row against first) exceed the average difference of neighbouring columns
 * and rows; 0 when not visible. type 0 bilevel, 1 bytes, 2 RGB, 7 RGBA. */
void getRepeatBorder(const unsigned char *data, int type, int width, int height, int stride, int16_t *seamX,
                     int16_t *seamY);

/* rgb 0..255 <-> hue 0..359, saturation and lightness 0..1000. */
void RGBtoHSL(const int *rgb, int *hsl);
void HSLtoRGB(const int *hsl, int *rgb);

/* CIE L*a*b* (each value times 100) to R, G, B bytes, D65, no gamma curve. */
void Lab2RGB100(int L, int a, int b, unsigned char *R, unsigned char *G, unsigned char *B);

#ifdef __cplusplus
}
#endif

#endif
