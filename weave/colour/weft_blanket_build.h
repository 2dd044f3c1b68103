// The weft blanket: one woven sample of several fabrics (the entries of the
// fabric's weftBlanket) with several weft colourings each (versions), on one
// warp. The separation band between blocks is woven with reference entry 80
// and titles in it with reference entry 81 (the blanket's two weaves). No X
// here: titles are rasterised through a hook the window installs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weave_editor/bit_matrix.h"
#include "weave_editor/xt_types.h"

struct FabricSnapshot;
struct WeaveEntry;

constexpr int kBlanketSeparationEntry = 80;
constexpr int kBlanketTitleEntry = 81;
constexpr int kBlanketEntries = 82;
constexpr int kBlanketMaxYarns = 24;

// Working values of the last size computation.
struct BlanketSizes {
    int band = 0;       // separation picks
    int ends = 0;
    int picks = 0;
    bool complete = false;
};
extern BlanketSizes blanketSizes;
// The fabric's warp-end limit for the blanket width (at most 65533).
extern int blanketWarpLimit;

// The weave of entry 0..81 (80 and 81: the reference weaves).
WeaveEntry &blanketWeave(int entry);
// Entry 0..79.
FabricSnapshot &blanketEntry(int entry);
// The entry has a weave, warp and weft texts and both thread sequences.
bool isBlanketEntryComplete(int entry);
// First set-up: every entry gets the defaults (100 wefts, offsets 1, one
// version, identity maps), the two reference weaves their 3 x 3 start weaves;
// one fabric, 4 yarns, automatic width, titles and pattern mode off.
void initWeftBlanket();
// Defaults of one entry (its fabric is kept).
void resetBlanketEntryValues(int entry);
// The reference weaves' 3 x 3 start weaves (where they have none).
void makeBlanketReferenceWeaves();

// Weft letters 0..24 of a weft pattern text (empty when it decodes to nothing).
std::vector<uint8_t> weftLettersOfText(const std::string &text);
// Band height, first picks, picks and ends (see the window's size label);
// true when every fabric entry is complete. Unless the fabric is the blanket
// as built, they become the size the blanket is compared at.
bool computeBlanketSize();

// What a build produces: the weave (ends x picks) and one weft code (25..49)
// per pick.
struct BlanketProduct {
    BitMatrix weave;
    std::vector<uint8_t> weft;
    int ends = 0, picks = 0;
    int titledRows = 0;  // band rows that took title pixels
    // The extra pattern fields 3..10 (index field - 3): used when an entry
    // has a sequence for it; then one value (0..24) per pick, the entry's own
    // at the block row's source position, 0 in the band.
    bool extraUsed[8] = {};
    std::vector<uint8_t> extra[8];
};
constexpr int kBlanketFirstExtraField = 3, kBlanketExtraFields = 8;
// Rasterises a title: width x height bytes, non-zero where the text has
// pixels (null: no titles). Returns false when no font could be opened.
extern bool (*renderBlanketTitle)(const char *text, int width, int height, int fontPixels,
                                  std::vector<uint8_t> *pixels);
// The title of version k of an entry, titles counted by m (0-based).
std::string blanketTitleText(int entry, int version, int m);
// Assembles the blanket from the entries (steps 2 to 4 and the titles);
// false when entries are incomplete or the size is out of range.
bool assembleWeftBlanket(BlanketProduct *out);
// Builds the blanket into the current fabric: the design conversion, an undo
// snapshot, colourway 0, the weave, the weft pattern and its text; 0 when
// nothing was built.
int buildWeftBlanket();
// The current weave has the blanket's size (and a blanket exists): the size
// it was last assembled at while the fabric is that blanket, else the size
// last worked out. The sizes are not worked out again here, and an edit that
// changes them leaves the built blanket current, so that it is built anew.
int isBlanketCurrent();
// A blanket read with its fabric: its size is the one its entries give as
// read. Called once the entries are in; nothing when no blanket was read.
void takeReadBlanketSize();
// Rebuilds when the blanket is the current fabric.
void rebuildBlanketIfCurrent();
// The entry whose pick range holds `pick` and the version within it (from 1);
// -1 when none.
int blanketEntryOfPick(int pick, int *version);
// The first pick of version `version` (from 1) of fabric entry `entry` in the
// blanket of the last size computation (its band first); -1 when the entry or
// version is not there or the blanket follows its own weft pattern.
int blanketVersionFirstPick(int entry, int version);
// Where no band parts the blocks, what the joint between two blocks looks
// like: `rows` picks from the end of the lower block, then `rows` from the
// start of the upper one, each `ends` ends wide from the blanket's first end
// (one byte per cell, 1 where the warp is up, the lowest pick first). Joint
// 0: the entry's version 1 meets its version 2 (its own block again with one
// version); joint 1: its last version meets the next entry's first (entry 0
// after the last, as the blanket repeats). False in pattern mode or without
// the weaves.
bool blanketJointBits(int entry, int which, int ends, int rows, std::vector<uint8_t> *bits);
// Adds delta to the wefts of the entry under the pick; rebuilds when current.
void changeBlanketWefts(int pick, int delta);
// Versions: add one after version v (1-based; the later maps move up and the
// new one copies v) or delete version v (the later maps move down). False when
// refused (32 versions, or the last one).
bool insertBlanketVersion(int entry, int v);
bool deleteBlanketVersion(int entry, int v);
// The current fabric into a snapshot: the weave, the warp and weft pattern
// texts and sequences, the colours (step 0) and yarns, the fabric's path and
// file name. The snapshot's other settings (wefts, versions, offsets, flags,
// maps, title) stay. The weft blanket's entries and the colourway icons of the
// multi-fabric page take it.
void snapshotCurrentFabric(FabricSnapshot *snapshot);
// Version `version` (from 1) of a fabric entry into the current fabric: the
// entry's weave from its x offset on, its warp text, its weft sequence through
// the version's map (modulo the blanket yarns) and its further pattern
// fields; an undo snapshot first. False without a weave or a version.
bool loadBlanketVersion(int entry, int version);
// Fabric entries: insert after `entry` (at most 80) or delete it (one stays).
bool insertBlanketEntry(int entry);
bool deleteBlanketEntry(int entry);

// Hooks of the program around a build (null in tools and tests).
struct BlanketBuildHooks {
    void (*convertDesign)() = nullptr;  // command 26
    void (*redisplay)() = nullptr;
    void (*sizeShown)(int ends, int picks) = nullptr;
};
extern BlanketBuildHooks blanketBuildHooks;
// The window's actions (weft_blanket_x.h); without the window they do nothing.
void weftBlanketCB(Widget w, XtPointer client, XtPointer call);
