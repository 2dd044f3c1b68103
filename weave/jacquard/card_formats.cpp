/*
 * Holds the card format table and turns a chosen format or dialog command into the shared loom
 * settings. selectLoomFormat stores the format number in loomLayout, derives the J, D and V class
 * flags in loomOutputState and then calls the dialog hooks that are set. loomControlShown reads
 * the same state to decide whether a control is visible, so its answers fit a new format only
 * after that selection has run. loomOutputCommand stores a toggle's value first and then does the
 * follow-up work, which for some commands leads back to selectLoomFormat.
 */
#include "jacquard/card_formats.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "fabric/fabric_state.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

// A row's position is its format number, and the code tests those numbers directly: 0 to 20 are
// the J rows, 22 is the Dialog Panel II, 34 and 39 are the rows with two bit-selected files. A row
// inserted in the middle would shift the later numbers and break these tests. The class letters
// must agree with the ranges in selectLoomFormat, which does not read them.
const CardFormatRow CardFormatTable[kCardFormats] = {
    {" Compu-Jacq .J1P", "avl", "AVL Compu-Jacq .J1P", "J", ".j1p", ""},
    {" .EP", "bonas", "Bonas .EP", "J", "@gzip:.ep:.ep_", ""},
    {" .WEA", "grosse", "Grosse .WEA", "J", ".wea", ""},
    {" .s01", "schleicher", "Schleicher .s01", "J", ".s01", ""},
    {" JC3", "staubli", "Staubli JC3", "J", ".jc3", ""},
    {" JC4", "staubli", "Staubli JC4", "J", "@hooks", ""},
    {" JC4B", "staubli", "Staubli JC4B", "J", "@hooks", ""},
    {" JC5", "staubli", "Staubli JC5", "J", "@gzip:.jc5:.zc5", ""},
    {" JC6", "staubli", "Staubli JC6", "J", "@gzip:.jc5:.zc5", ""},
    {" .DAT", "takemura", "Takemura .DAT", "J", ".dat", ""},
    {" Actrom", "tis", "TIS", "J", "@prefix:d:.s01", "@prefix:s:.p"},
    {" .UPT", "muller", "Muller .UPT", "J", ".upt", ""},
    {" .PAT", "varitex", "Varitex .PAT", "J", ".pat", ""},
    {" .BMP", "DigitalWeavingNorway", "BMP", "J", ".bmp", ""},
    {" .GIF", "emblem-photos", "GIF", "J", ".gif", ""},
    {" card", "eat", "EAT card", "J", "", ""},
    {" .PNG", "emblem-photos", "PNG", "J", ".png", ""},
    {"Sophis card", "sophis", "Sophis card", "J", "", ""},
    {" 19.33", "staubli", "Staubli 19.33", "J", "", ""},
    {" .TIFF", "emblem-photos", "TIFF", "J", ".tif", ""},
    {" .TXT", "card", "TXT", "J", "", ""},
    {" CCI Tech Dobby .SF2", "CCI", "CCI Tech Dobby .SF2", "D", ".sf2", ""},
    {"AT-AMV Dialog Panel II", "dornier", "Dornier AT-AMV Dialog Panel II", "D", "", ""},
    {"DoStyle", "dornier", "Dornier DoStyle", "D", "", ""},
    {"DoTech .PAT", "dornier", "Dornier DoTech .PAT", "D", ".pat", ""},
    {"DoWeave .DES", "dornier", "Dornier DoWeave .DES", "D", ".des", ""},
    {" JiangYin TongYuan .DY", "tongyuan", "JiangYin TongYuan .DY", "D", ".dy", ""},
    {" NAX", "nissan", "Nissan NAX", "D", "", ""},
    {" FAST .ARM", "NuovoPignone", "Nuovo Pignone FAST .ARM", "D", ".arm", ""},
    {" .d", "panter", "Panter .d", "D", "d.d", ""},
    {" .d00 .w00 .a00", "panter", "Panter .d00 .w00 .a00", "D", "@opt:.d00:.w00:.a00", ""},
    {" .DES", "picanol", "Picanol .DES", "D", ".des", ""},
    {" G6300 .ARM", "SMITtextile", "SMIT Textile G6300 .ARM", "D", ".arm", ""},
    {" .ARM", "somet", "Somet .ARM", "D", ".arm", ""},
    {" .DOP .COP", "somet", "Somet .DOP .COP", "D", "@bit1:.dop", "@bit2:.cop"},
    {" 1858 III .DB1", "staubli", "Staubli 1858 III .DB1", "D", ".db1", ""},
    {" .UWF", "SULZERtextil", "SULZER Textil .UWF", "D", ".uwf", ""},
    {" JAT710", "toyota", "Toyota JAT710", "D", "", ""},
    {" .DP5", "tsudakoma", "Tsudakoma .DP5", "D", ".dp5", ""},
    {" .PID .PIW", "vamatex", "Vamatex", "D", "@bit1:.pid", "@bit2:.piw"},
    {"Weaving Information File .WIF", "", "Weaving Information File .WIF", "", ".wif", ""},
    {"Delta 100/110/200", "staubli", "Staubli Delta 100/110/200", "V", "", ""},
    {" SuperVega .SVI", "", "SuperVega .SVI", "DV", ".svi", ""},
    {"Vega .VIF", "elm", "Vega .VIF", "DV", ".vif", ""},
    {" CCI Tech Warper .SF2", "CCI", "CCI Tech Warper .SF2", "", ".sf2", ""},
    {" JiangYin TongYuan .CEL", "tongyuan", "JiangYin TongYuan .CEL", "", ".cel", ""},
    {" Gir-O-Matic .AUF", "KarlMayer", "Karl Mayer Gir-O-Matic .AUF", "", ".auf", ""},
    {"Suzuki .MZ", "suzuki", "Suzuki MZ", "", ".m48", ""},
};

namespace {
// A number outside the table falls back to row 0, so the name functions below return a valid
// string even for -1 or a number past the end.
const CardFormatRow &row(int n) { return CardFormatTable[n >= 0 && n < kCardFormats ? n : 0]; }
}  // namespace

const char *getCardFormatName(int n) { return row(n).label; }
const char *getCardFormatMaker(int n) { return row(n).maker; }
const char *getCurrentCardFormatName() { return row(loomLayout.cardFormat).label; }
const char *getCurrentCardFormatFullName() { return row(loomLayout.cardFormat).fullName; }
int currentCardFormat() { return loomLayout.cardFormat; }

// Finds the first row whose full name begins with the text, so a shortened name matches too:
// "Staubli JC4" gives 5, and "Staubli JC4B" is needed to reach 6. Null, an empty text and an
// unknown name all give 0, which a caller cannot tell from a real match on format 0.
int findCardFormatByName(const char *text) {
    if (!text) return 0;
    std::string t = text;
    // The table spells its names in plain ASCII, so the Latin-1 byte for a-umlaut is turned into
    // "a" before comparing. The cast matters because a signed char would never equal 0xE4.
    for (char &c : t)
        if (static_cast<unsigned char>(c) == 0xE4) c = 'a';
    for (int n = 0; n < kCardFormats; ++n)
        if (std::strncmp(CardFormatTable[n].fullName, t.c_str(), t.size()) == 0) return n;
    return 0;
}

bool isJacquardFormat(int n) { return n >= 0 && n <= 20; }
// Formats 42 and 43 belong to the D class and the V class at once, while 40, 41 and 44 to 47 are
// not dobby formats.
bool isDobbyFormat(int n) { return (n >= 21 && n <= 39) || n == 42 || n == 43; }

// Pairs a control, given by the first two numbers, with the condition under which it shows. A new
// condition also needs its case in loomControlShown, which otherwise returns false and hides the
// control.
const LoomControlRow loomControlTable[] = {
    {0, 123, kCondD},
    {0, 981, kCond35},
    {0, 581, kCondJDnotV},
    {2, 108, kCondJ}, {2, 113, kCondJ}, {0, 120, kCondJ}, {0, 122, kCondJ}, {0, 125, kCondJ}, {0, 129, kCondJ},
    {0, 698, kCondJ}, {0, 743, kCondJ}, {0, 938, kCondJ}, {1, 33, kCondJ},
    {1, 34, kCondJS}, {1, 210, kCondJS}, {1, 247, kCondJS}, {0, 295, kCondJS}, {0, 957, kCondJS},
    {0, 958, kCondJOrReadBack},
    {0, 127, kCondJnotW},
    {0, 126, kCondBonasWeft},
    {0, 117, kCondNot18}, {0, 132, kCondNot18}, {0, 133, kCondNot18}, {0, 1098, kCondNot18},
    {0, 119, kCondWeftMenu},
    {0, 424, kCondS456},
    {1, 66, kCondJorD},
    {1, 211, kCondDonly},
    {1, 100, kCondJDnotV}, {1, 164, kCondJDnotV},
    {0, 773, kCondDVnotJ},
    {0, 1099, kCond41}, {0, 1100, kCond41}, {0, 1101, kCond41}, {1, 278, kCond41}, {1, 279, kCond41},
    {1, 92, kCondRepeats},
    {1, 118, kCond1S}, {0, 1053, kCond1S},
    {0, 824, kCond1SnotW},
    {1, 36, kCondV}, {0, 130, kCondV}, {0, 131, kCondV},
    {2, 112, kCond78S},
    {1, 85, kCondEJ}, {1, 94, kCondEJ}, {2, 121, kCondEJ},
    {0, 128, kCondNotEType8},
    {1, 229, kCondNot18Dest6}, {0, 625, kCondNot18Dest},
};
const int loomControlCount = int(sizeof loomControlTable / sizeof loomControlTable[0]);

// Some conditions test the class flags and others the format number, and the two can differ: with
// the hooks taken from the weave, format 34 has its D flag cleared, so kCondD fails while
// kCondJOrReadBack still holds.
bool loomControlShown(LoomControlCondition c) {
    const int n = loomLayout.cardFormat;
    const LoomOutputState &o = loomOutputState;
    const bool J = o.classJ, D = o.classD, V = o.classV, W = o.hooksFromWeave, E = o.edgesAndFringe;
    const bool S = userMode != -1;  // not the simplified user mode
    const int dest = loomOutput.destination;
    switch (c) {
    case kCondD: return D;
    case kCond35: return n == 35;
    case kCondJDnotV: return (J || D) && !V;
    case kCondJ: return J;
    case kCondJS: return J && S;
    case kCondJOrReadBack:
        // These are the same formats for which cardFileLoader names a loader, so 29, 31 and 37 are
        // left out. A format that gains a loader there must be added here too.
        return J || (n >= 23 && n <= 28) || n == 30 || (n >= 32 && n <= 36) || n == 38 || n == 39;
    case kCondJnotW: return J && !W;
    // Format 1 needs no weft bytes for this, but 7 and 8 qualify only while weftBytes is not zero.
    case kCondBonasWeft: return S && !W && (n == 1 || ((n == 7 || n == 8) && loomLayout.weftBytes != 0));
    case kCondNot18: return n != 18;
    // Formats 4 to 6 are left out here and have kCondS456 instead, so the two conditions never
    // hold together. Among formats with the D flag only 34 and 39 pass, the ones that write two
    // files.
    case kCondWeftMenu: return S && n != 18 && !(n >= 4 && n <= 6) && (!D || n == 34 || n == 39);
    case kCondS456: return S && n >= 4 && n <= 6;
    case kCondJorD: return J || D;
    case kCondDonly: return D;
    case kCondDVnotJ: return (D || V) && !J;
    case kCond41: return n == 41;
    case kCondRepeats: return (n == 2 || n == 4 || n == 7 || n == 8) && !W;
    case kCond1S: return n == 1 && S;
    case kCond1SnotW: return n == 1 && S && !W;
    case kCondV: return V;
    case kCond78S: return (n == 7 || n == 8) && S;
    case kCondEJ: return E && J;
    case kCondNotEType8: return !E && conversionSettings.conversionType == 8;
    case kCondNot18Dest: return n != 18 && (dest == 0 || dest == 6);
    case kCondNot18Dest6: return n != 18 && dest == 6;
    }
    return false;
}

// Fills four labels for the formats that have a choice of variants and returns true; for the
// others it returns false and leaves `labels` untouched. The pointers refer to string literals, so
// the caller must not free them.
bool formatOptionLabels(int n, const char *labels[4]) {
    static const char *const table[4][5] = {
        {"34", "Somet", "DOP COP", "DOP", "COP"},
        {"39", "Vamatex", "PID PIW", "PID", "PIW"},
        {"30", "Panter", ".a00", ".d00", ".w00"},
        {"41", "Delta", "100", "110", "200"},
    };
    for (const auto &r : table)
        if (std::atoi(r[0]) == n) {
            // Column 0 holds the format number, so the labels start one column later: 34 gives
            // "Somet", "DOP COP", "DOP" and "COP".
            for (int i = 0; i < 4; ++i) labels[i] = r[i + 1];
            return true;
        }
    return false;
}

// One number carries two kinds of choice: below 100 it is a format, from 100 to 199 a destination.
// So 106 sets destination 6 and leaves the format and its class flags alone. Numbers outside 0 to
// 199 change nothing but the selection counter, which is raised before the test.
void selectLoomFormat(int number) {
    LoomOutputState &o = loomOutputState;
    ++loomOutput.formatSelections;
    if (number < 0 || number >= 200) return;
    if (number >= 100) {
        loomOutput.destination = number - 100;
        if (loomDialogUi.showDestination) loomDialogUi.showDestination();
        return;
    }
    loomLayout.cardFormat = number;
    const int n = number;
    // Negative numbers were turned away above, so the upper limit alone is enough here.
    o.classJ = n <= 20;
    o.classD = isDobbyFormat(n);
    o.classV = n >= 41 && n <= 43;
    // Must follow the three assignments, as it overrides two of them. With D cleared, the draft
    // mode at the end of this function is not switched on either.
    if (o.hooksFromWeave) o.classD = o.classV = 0;
    // Set before the hooks run, so that dialog code called from here on already finds the new
    // destination.
    if (n == 22) loomOutput.destination = 0;
    if (loomDialogUi.showFormat) loomDialogUi.showFormat();
    if (loomDialogUi.layoutChanged) loomDialogUi.layoutChanged();
    // This controller takes its cards from the floppy only.
    if (n == 22 && loomDialogUi.showDestination) loomDialogUi.showDestination();
    if (loomDialogUi.refillSendList) loomDialogUi.refillSendList(n);
    if (loomDialogUi.applyUserMode) loomDialogUi.applyUserMode();
    // A dobby format wants the draft shown: the weave editor's draft mode on.
    if (o.classD && !weaveState.dobbyWeave && loomDialogUi.weaveOperation) loomDialogUi.weaveOperation(142);
}

void setDobbyFormat(int n) { loomLayout.dobbyFormatOption = n; }
void setHeddleType(int n) { loomOutputState.heddleType = n; }

namespace {

// Opens or closes a gap at the cursor row in a table of fixed length. Inserting pushes the last
// row out, and a cursor outside the table leaves the rows as they are.
void moveRows(LayoutRow *rows, int at, bool insert) {
    if (at < 0 || at >= kLayoutRows) return;
    if (insert) {
        // Goes from the end towards the cursor so that each row is copied before it is
        // overwritten; the other direction would spread one row over all that follow.
        for (int i = kLayoutRows - 1; i > at; --i) rows[i] = rows[i - 1];
        rows[at] = LayoutRow{0, 1};
    } else {
        for (int i = at; i < kLayoutRows - 1; ++i) rows[i] = rows[i + 1];
    }
}
}  // namespace

// Maps a command to the setting it controls and returns a pointer into the shared structs, so the
// caller changes the live value. Null marks commands without a stored value, such as 414, 420 to
// 423, 428 and 500.
int *loomToggleValue(int command) {
    LoomLayoutSettings &L = loomLayout;
    LoomOutputState &o = loomOutputState;
    switch (command) {
    case 400: return &L.repeatFirst;
    case 401: return &L.gzip;
    case 402: return &L.raiseUnused;
    case 403: return &L.weftBytesFirst;
    case 404: return &L.selvedgeShuffle;
    case 405: return &o.edgesAndFringe;
    case 406: return &L.cutMark;
    case 407: return &L.mirrorDobby;
    case 408: return &L.centerFringe;
    case 409: return &L.filCoupeSelvedge;
    case 410: return &L.preSelect;
    case 411: return &L.invertRegulator;
    case 412: return &L.selvedgeShaftsLast;
    case 413: return &L.plainWeaveOnSkippedHooks;
    case 417: return &L.dosLineEnds;
    case 418: return &L.linePadding;
    case 424: return &L.elongateIndivisibleSelvedge;
    case 425: return &L.invertWeave;
    case 426: return &L.preSelectSpeed;
    case 427: return &L.multiFloppyIndependentFiles;
    case 429: return &L.idleWeaveOnFringe;
    case 430: return &o.hooksFromWeave;
    case 431: return &L.eightDensities;
    default: return nullptr;
    }
}

// The value is stored before the switch, so the follow-up work sees the new one. A negative
// `state` flips the toggle: 401 with -1 turns gzip from 1 to 0. For 404 a state of 2 is first
// stored as 1 and then corrected to 2, while flipping moves only between 0 and 1 and takes 2 to 0.
// Toggles without a case below need nothing more than the store.
void loomOutputCommand(int n, int state) {
    LoomLayoutSettings &L = loomLayout;
    LoomOutputState &o = loomOutputState;
    // A toggle's value: the toggle's state, or turned over without one.
    if (int *v = loomToggleValue(n)) *v = state < 0 ? (*v ? 0 : 1) : state ? 1 : 0;
    // The selvedge shuffle is a mode of three: off, the selvedges, every hook.
    if (n == 404 && state >= 0) L.selvedgeShuffle = std::min(state, 2);
    auto layoutChanged = [] {
        if (loomDialogUi.layoutChanged) loomDialogUi.layoutChanged();
    };
    switch (n) {
    case 404: updateCardOrderLists(); break;
    case 405:
        // The counts are cleared only when the toggle goes off; switching it on again does not
        // bring the earlier counts back.
        if (!o.edgesAndFringe) L.fringe = L.topEdge = L.bottomEdge = 0;
        if (loomDialogUi.showEdgesAndFringe) loomDialogUi.showEdgesAndFringe();
        layoutChanged();
        break;
    case 413:
    case 429: layoutChanged(); break;
    case 414: updateCardOrderLists(); break;
    case 418: llibSetBonasLinePadding(L.linePadding); break;
    case 420:
    case 421:
        // The even command works on the hook layout and the odd one on the weft layout, each with
        // its own cursor. Commands 422 and 423 follow the same pattern for removal.
        moveRows(n == 420 ? L.hookLayout : L.weftLayout, n == 420 ? o.hookRowCursor : o.weftRowCursor, true);
        if (loomDialogUi.refreshLayoutRows) loomDialogUi.refreshLayoutRows();
        break;
    case 422:
    case 423:
        moveRows(n == 422 ? L.hookLayout : L.weftLayout, n == 422 ? o.hookRowCursor : o.weftRowCursor, false);
        if (loomDialogUi.refreshLayoutRows) loomDialogUi.refreshLayoutRows();
        break;
    case 428:
        // Destination 0 goes through the load dispatcher, with a command of its own for format 5;
        // for other destinations a window slot is shown instead.
        if (loomOutput.destination == 0) {
            if (loomDialogUi.dispatcherCommand) loomDialogUi.dispatcherCommand(L.cardFormat == 5 ? "96" : "9");
        } else if (loomDialogUi.showSlot) {
            loomDialogUi.showSlot(809, 1);
        }
        break;
    case 430:
        if (o.hooksFromWeave) {
            // A weave that is loaded gives its own width; without one the end count of the weave
            // state is used.
            const int ends = weaveState.weave.bits ? weaveState.weave.width : weaveState.ends;
            L.hooks = ends;
            L.weftBytes = 0;
            // The first layout row then covers the whole weave: 8 ends give 8 hooks and the row
            // {1, 8}.
            L.hookLayout[0] = LayoutRow{1, ends};
            fabricProperties.jacquardWeaveRepeats = 0;
            // Edges and fringe off as the toggle (405) turns them off: their
            // counts go too, so that the card gets no rows whose entries are hidden.
            o.edgesAndFringe = 0;
            L.fringe = L.topEdge = L.bottomEdge = 0;
        }
        if (loomDialogUi.showHooksFromWeave) loomDialogUi.showHooksFromWeave();
        // Selecting the current format again recomputes the class flags. Turning the option on
        // clears D and V, and turning it off restores them from the format number.
        selectLoomFormat(L.cardFormat);
        break;
    // Repeats the selection without changing the format, which brings the flags and the dialog
    // back in line with the settings.
    case 500: selectLoomFormat(L.cardFormat); break;
    default: break;
    }
}
