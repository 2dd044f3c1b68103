// Yarn definitions: blocks of keyword lines ("Y_DEF=" ... "Y_END") read into
// yarn records and the thread-colour table, the record's defaults and the
// copy of a yarn to further colour letters.
#pragma once

#include <cstdio>

#include "fabric_common/color_entry.h"

// 1 while yarns are taken from the yarn library: appearance values are read
// but not applied and colours are not stored, unless yarnLibraryLoadOptions
// asks for them.
extern int yarnLibraryMode;
// The yarn library browser's load options, which the reader consults while
// a library yarn is loaded (set for the load and cleared after it): the
// yarn's appearance too (its codes only without), its colours (step 0),
// and with the colours all its colour steps.
enum : int { kLibraryTakeLooks = 1, kLibraryTakeColours = 2, kLibraryAllColourSteps = 4 };
extern int yarnLibraryLoadOptions;

// The record's defaults; frees its code and fibre names.
void resetYarnRecord(YarnRecord *yarn);

// Reads the yarn blocks that start at `line` (a "Y_DEF=" line in the shared
// line buffer). `status` is the running status of the stream. apply 0 sends
// every weft yarn to yarn 49; singleYarn reads one block into yarn 0 (and
// stops at its "Y_END"); currentColour is the colour editor's colour for
// blocks lettered "0" (-1: none). colourMode 0 all colours, 1 only step 0,
// 2 none. Result 1 when the blocks read, else 0.
int readYarnSection(char *line, int *status, int apply, int singleYarn, int currentColour, YarnRecord *yarns,
                    ColorEntry *colours, int stepStride, int colourMode, FILE *stream, int utf8);
// The same reader under the name the fabric reader uses.
int readYarnLine(char *line, int *status, int apply, int singleYarn, int currentColour, YarnRecord *yarns,
                 ColorEntry *colours, int stepStride, int colourMode, FILE *stream, int utf8);
// Copies the yarn and colours of the first letter to every further letter.
void copyYarnsByLetters(const char *letters, int apply, YarnRecord *yarns, ColorEntry *colours, int copyMode);
// When `line` carries keyword `tag`: store the value (the float only when
// `store`) and read the next line into the line buffer, the status passed and
// stored back. 1 on a match.
int readFloatKeyword(char *line, int tag, float *value, int store, int *status, FILE *stream);
int readStringKeyword(char *line, int tag, char **value, int *status, FILE *stream);
