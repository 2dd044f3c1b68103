// The loom layout: how a jacquard or dobby loom is set up for the fabric
// (card format, hooks, weft selector bytes, edges, fringe, selvedge options,
// the weft and hook layout tables and the texts of the shuffle, zone and
// signal-thread fields). Read from loom layout files and fabric files.
#pragma once

#include <string>

constexpr int kLayoutRows = 40;

// One layout row: a letter index (0..24 for "A".."Y") and a count.
struct LayoutRow {
    int letter = 0;
    int count = 0;
};

struct LoomLayoutSettings {
    int hooks = 1344;                  // "NO_HOOKS=" 8..65533
    int weftBytes = 0;                 // "WEFT_BYTES=" 0..64
    int dropWireRows = 0;              // "DROP_WIRE_ROWS=" 0..8
    int selvedgeShuffle = 0;           // "SELVEDGE_SHUFFLE="
    int plainWeaveOnSkippedHooks = 0;  // "PLAIN_WEAVE_ON_SKIPPED_HOOKS="
    int idleWeaveOnFringe = 1;         // "IDLE_WEAVE_ON_FRINGE="
    int weftBytesFirst = 0;            // "WEFT_BYTES_FIRST="
    int raiseUnused = 0;               // "RAISE_UNUSED_JAC="
    int repeatFirst = 0;               // "REPEAT_FIRST_JAC="
    int gzip = 0;                      // "DO_GZIP_JAC="
    int dosLineEnds = 0;               // "DO_DOS_JAC="
    int maxWeftSelectors = 0;          // "JAC_MAX_WEFT_SELECTORS="
    int elongateSelvedge = 1;          // "ELONAGATE_SELVEDGE="
    int filCoupeSelvedge = 1;          // "FIL_COUPE_SELVEDGE="
    int plainWeaveSelvedge3 = 0;       // "PLAIN_WEAVE_SELVEDGE3="
    int preSelect = 0;                 // "JAC_PRE_SELECT=" 0..1
    int preSelectSpeed = 0;            // "JAC_PRE_SELECT_SPEED=" 0..1
    int fringeSpeedCam = 0;            // "FRINGE_SPEED_CAM="
    int groundShaftsCam = 0;           // "GROUND_SHAFTS_CAM="
    int invertRegulator = 0;           // "INVERT_REGULATOR="
    int invertWeave = 0;               // "INVERT_JAC_WEAVE="
    int designType = 0;                // "JAC_DESIGN_TYPE=" 0..255
    int linePadding = 1;               // "BONAS_LINE_PADDING=" 0..255
    int multiFloppyIndependentFiles = 0;  // "JAC_MULTI_FLOPPY_INDEPENDENT_FILES="
    int elongateIndivisibleSelvedge = 0;  // "ELONGATE_INDIVISIBLE_SELVEDGE="
    int mirrorDobby = 0;               // "MIRROR_DOBBY="
    int selvedgeShaftsLast = 1;        // "SELVEDGE_SHAFTS_LAST_CAM="
    int dobbyFormatOption = 3;         // "DOBBY_FORMAT_OPT=" 1..3
    int eightDensities = 0;            // "EIGHT_DENSITIES_1858="
    int topEdge = 0;                   // "JAC_TOP_BOTTOM_EDGE="
    int bottomEdge = 0;                // "T_JAC_BOTTOM_EDGE="
    int fringe = 0;                    // "JAC_FRINGE="
    int fringeOn = 0;                  // fringe, top or bottom edge not 0
    int cutMark = 0;                   // "JAC_CUT_MARK="
    int cutMarkSpeedCam = 0;           // "CUT_MARK_SPEED_CAM="
    int centerFringe = 0;              // "JAC_CENTER_FRINGE="
    std::string weaveShuffle;          // "WEAVE_SHUFFLE=" digits and blanks
    std::string zones;                 // "JC5_ZONES="
    std::string signalThreads;         // "SIGNAL_THREADS="
    int cardFormat = 0;                // "CAM_FORMAT=" (index of the format)
    std::string cardFormatName;        // the name as read
    std::string path;                  // the loom layout file
    LayoutRow weftLayout[kLayoutRows];  // "WEFT_LAYOUT="
    LayoutRow hookLayout[kLayoutRows];  // "HOOK_LAYOUT="
};
extern LoomLayoutSettings loomLayout;

// The Staubli folder: the card conversion tool of the Staubli JC3/JC4 family
// that the floppy and emulator transfers run. Start-up sets it to
// "../common/staubli" (the program runs from its bin folder); empty, the
// transfers take the tool from their data folder.
extern std::string staubliFolder;

// The card format whose full name begins with `name`; 0 when none. Until the
// card formats are built no name is known.
int findCardFormatByName(const char *name);
// The card loader's settings: llibSetBonasLinePadding hands it the line padding.
#include "qload_cards.h"

// True when ends = hooks + 8 x weft bytes, or, without weft bytes, also
// when ends = hooks + 32 or hooks + 64.
// It decides whether the loom-layout control is offered for the weave.
bool isLayoutBoundaryHook(int ends, int hooks, int weftBytes);

// The loom dialog's end field: while it is active its end count follows the
// weave's ends (0 .. 131066).
struct LoomDialogEndField {
    int active = 0;
    int endCount = 0;
};
extern LoomDialogEndField loomDialogEndField;
