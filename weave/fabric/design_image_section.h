// The design image section of a jacquard fabric: the image's sizes and
// conversion values, its palette and its pixels (a zlib block or a gzip
// stream).
#pragma once

#include <cstdint>
#include <cstdio>

// Reads the section that follows the "IMAGE_TYPE=" line (type 0 bilevel,
// 1 indexed, 2 RGB) from the current stream into the design image. 1 read,
// 0 failed (also the stream's status). The stream is left on the first line
// after the pixel data.
int readDesignImageSection(int imageType);
// Unpacks `rows` rows of `width` packed pixels of 1, 2 or 4 bits in place into
// one byte per pixel, backwards from the end of `buffer` (which holds
// width x rows bytes). 1 bit: pixel i is bit i mod 8 of byte i / 8, least
// significant first; 2 bits: bits 2 x (i mod 4); 4 bits: low nibble for even
// pixels. Other bit counts leave the buffer as it is.
void expandPackedPixels(uint8_t *buffer, int width, int rows, int bitsPerPixel);
// A bilevel design's palette: colour 0 black, colour 1 white, with their
// screen pixels; the design has two colours.
void setBilevelDesignPalette();
// The jacquard window's two size factor menus (the design's weave size as a
// multiple of the image) get entries `across` and `along` (entry n: n + 1
// times). Set by the program; null shows nothing.
extern void (*showDesignSizeFactors)(int across, int along);
// With a design image loaded and one end and one pick per design pixel (the
// jacquard system groups nothing), a weave a whole number of times the
// image's size (below 16 times) is that size factor, else factor 1: the
// factors and their menus are set. Other groups leave them as they are.
void applyDesignSizeFactors();
// The number of entries of `table` that are not 0.
int countNonZeroEntries(int count, const int *table);
