// The sections of a fabric file that are also files of their own: the
// colourways, the price values, a stored warp or weft pattern and the loom
// layout.
#pragma once

#include <cstdio>

struct PatternLibraryEntry;

// Reads fabricColourways.count colourway records (each up to "END") into the
// colourway table. The current line is the "VARIANTS=" line. 1 read, 0 failed.
int readVariantsSection(FILE *stream);
// The price values. withHeader: the first line read must be "PRICE" (a price
// file, whose "P_PROVISIONS=" line is its last); otherwise the caller has
// matched the "PRICE" line and the line after "P_PROVISIONS=" is read.
// `apply` 0 stores only the warping and sizing values. 1 read, 0 failed.
int readPriceSection(FILE *stream, int withHeader, int apply);
// The measures shown again after a read (nothing without the main window).
void showFabricMeasuresOfRead();
// A stored pattern file ("WW_CRC=" and "WW_PATTERN=") for side 0 (warp) or 1
// (weft), into a pattern library entry or, without one, the fabric's pattern.
// 1 when both lines were there.
int readStoredPattern(int side, PatternLibraryEntry *entry, FILE *stream);
// The loom layout section; the current line of the shared stream must be
// "LOOM_LAYOUT". 1 read, 0 failed (also the stream's status). `fabricName`:
// the fabric file the section belongs to; null for a loom layout read on its
// own (the open fabric's path is taken then).
int readLoomLayoutSection(const char *fabricName = nullptr);
// Layout rows of a "WEFT_LAYOUT=" or "HOOK_LAYOUT=" value: "12A 3B". 1 read.
int readLayoutRows(const char *text, struct LayoutRow *rows);
// Mend: the format clamps a row's count to 72, but grounds wider than 72
// hooks are real, and a card built from a layout clamped on reading lost
// them (corrupted output); the count keeps any value the spin entries take.
constexpr int kMaxLayoutCount = 65533;

// A stored pattern as the pattern library keeps it.
#include <cstdint>
#include <string>
struct PatternLibraryEntry {
    uint32_t hash = 0;
    int threads = 0;
    uint8_t flags = 0;
    std::string text;
    std::string name;  // the file's base name, when read from a file
};
