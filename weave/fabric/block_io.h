// Small pieces shared by the weave readers: binary blocks, the size and date
// values and the row-repeat table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct BitMatrix;

// Reads exactly n bytes; false on a short read.
bool readRawBlock(FILE *f, uint8_t *dst, uint64_t n);
// Reads exactly n bytes into `out`, growing it piece by piece, so that a
// count beyond the file's end never asks for more memory than the file
// holds; false on a short read.
bool readGrowingBlock(FILE *f, uint64_t n, std::vector<uint8_t> *out);
// Whether a block of `bytes` bytes, stored raw (`packed` false) or as a zlib
// block, can come from the bytes left in the stream.
bool blockFitsStream(FILE *f, uint64_t bytes, bool packed);
// Inflates the block whose compressed byte count is `value` into at most n
// bytes; the inflated length, 0 on failure.
uint64_t readZBlock(const char *value, uint8_t *dst, uint64_t n, FILE *f);
// "DIM=" in its four forms; each size 1..65533; 1 when the value reads whole.
int parseDimValue(const char *value, int *ends, int *picks, int *shafts);
// "BINPDATE=" value "dd.mm.yyyy" (11 characters with the "="): fills the
// three texts; another length changes nothing.
void takeDate(const char *value, char day[3], char month[3], char year[5]);
// Reads the compressed row-repeat table of `picks` entries (16 bits up to
// 65520 picks, 32 above) and spreads the stored rows. 0 on a bad block.
int expandRepeatedRows(const char *value, uint8_t *rows, int rowBytes, int picks, FILE *f);
// Clears the bits right of the last end in every row.
void clearRowPadding(BitMatrix *m);
