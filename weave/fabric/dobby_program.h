// Binary dobby program files: a header that repeats the file's own name, up
// to 32-shaft lifting rows and a program of lines with nested repeats that
// expands into the picks of a lifting plan.
#pragma once

#include <cstdint>
#include <cstdio>

// Reads `stream` (file name `name`, its file-name part) into the lifting plan
// and derives the weave from the current threading. 1 read (also a name
// ending in "w.w" with a good header: nothing loaded), 0 otherwise with the
// weave unchanged.
int readBinaryDobbyFile(FILE *stream, const char *name, int escaped);
// Reads count bytes, decoding the 0xC8 escape pairs when `escaped`.
int readEscapedBytes(uint8_t *buffer, int count, int escaped, FILE *stream);
// The 32-bit big-endian number at `bytes`.
uint32_t bigEndian32(const uint8_t *bytes);
