// Colour lines ("numbers" SOH "code" SOH "name" plus one end character, or the
// short "R G B" form) and counted colour tables of the keyword files.
#pragma once

#include <cstdio>

struct ColorEntry;

// Parses `line` (changed in place) into `entry`; `utf8` non-zero when the
// texts are UTF-8 already (else they are taken as ISO-8859-1). 1 when a
// colour was taken.
int parseColorLine(char *line, ColorEntry *entry, int utf8);
// Reads a count line (1..25) and that many colour lines into colours
// side x 25 + i of `colours` (50 entries). 1 read, 0 failed (message 163).
int readColorTable(int side, ColorEntry *colours, FILE *stream, int utf8);
// The same reader under the name the fabric reader uses.
int readColorSection(int side, ColorEntry *colours, FILE *stream, int utf8);
