// Weave files: the weave section ("#BINDING" ... "#END") with its binary
// blocks, the older plain weave form, the lifting-plan, threading and denting
// files, and the weave-block reader that fills a WeaveEntry.
#pragma once

#include <cstdio>
#include <string>

struct BitMatrix;
struct WeaveEntry;

// Settings the readers read and the paths they remember.
struct FabricReaderSettings {
    int saveSelvedgeInFabric = 0;  // "SAVE_SELVEDGE_IN_FABRIC=" 0..3
    int saveSelvedgeInWeave = 0;   // "SAVE_SELVEDGE_IN_WEAVE="
};
extern FabricReaderSettings fabricReaderSettings;
// Shows the selvedge values a weave file's trailer read: the selvedge shaft
// toggles and spin entry 164 (set by the window side; none headless).
extern void (*showSelvedgeValues)();
// Takes "SAVE_SELVEDGE_IN_FABRIC=" and "SAVE_SELVEDGE_IN_WEAVE=" from the
// setup as they are now: every load and save of the program starts with it.
void takeSelvedgeSettings();

// Reads a weave section from the current stream into the weave editor's
// state; trailer non-zero reads the selvedge trailer after "#END". Result 1
// read, 0 failed (the weave before the read is restored).
int readWeaveSection(int trailer);
// Weave matrix set-up for a weave block: rows without padding, the weave
// ends x picks and the lifting plan min(shafts, 100) x picks, all clear.
// With weaveFilledNext the weave's bytes are not cleared: the caller writes
// all of them next (and clears them itself when the read fails).
int prepareWeaveMatrices(int status, bool weaveFilledNext = false);
int loadLiftingPlanFile();
int loadThreadingFile();
int loadDentingFile();

// Reads one "#BINDING" block from `stream` (positioned on that line) into
// `entry`. Result 1 read, 0 failed; also left in the stream's status flag.
int readBindingSection(WeaveEntry *entry, FILE *stream, int wantFloats, int wantInterlacing);
// The same reader under the name the fabric reader uses.
int readWeaveEntry(WeaveEntry *entry, FILE *stream, int mode);
// Frees the bits when their rows are padded, then resizes the matrix to its
// own width and height (cleared). Non-zero when the bits exist.
int prepareMatrixStorage(BitMatrix *matrix);

// Calls into neighbouring parts of the program that the readers make: the
// double-weave layout window, the loom weaves, the views and the redraw switch.
void resetDoubleLayoutFields();
void guessDoubleLayout();
void redrawLoomWeaves();
void redisplayAll();
int isRedrawSuspended();
void setRedrawSuspended(int on);
void showFabricProperties();
