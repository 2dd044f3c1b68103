// Small text, path and number helpers of the Motif programs (no X here).
#pragma once
#include <cstddef>
#include <cstdint>

// "%d" when the value is within 0.00001 of an integer, else "%f" with at most
// `maxDecimals` decimals (0 when 10 or more) and trailing zeros and point
// removed. The result lies in a static buffer (formatFloat2: a second one).
const char *formatFloat(double value, int maxDecimals);
const char *formatFloat2(double value, int maxDecimals);

// The directory part (at most 250 bytes, without the last '/'); empty when
// the path has no '/'. Static buffer.
const char *directoryOfPath(const char *path);
// The part after the last '/', or the whole text.
const char *fileNameOfPath(const char *path);
void slashesToBackslashes(char *s);
void backslashesToSlashes(char *s);
void commasToDots(char *s);
void reverseBytes(unsigned char *buf, size_t len);
int stringsEqual(const char *a, const char *b);
// Set bits among the first `widthBits` of every row.
long long countSetBits(const unsigned char *data, int widthBits, int rows, int stride);
void fillByteRect(unsigned char *buf, int stride, int x, int firstRow, int width, int rows, unsigned char value);
// "%s:pixelsize=%d" with ":bold" and ":slant=italic" when asked. Static buffer.
const char *xftFontPattern(const char *family, int pixelSize, int bold, int italic);
// free() the target and set it to null.
void freeAndNull(void **p);
