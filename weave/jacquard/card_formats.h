// The 48 card and machine formats of the loom output, the lookups other code
// makes in them, the format and destination choice and the numbered option
// commands of the loom output dialog, and which of its controls a format
// shows. Logic only: the dialog installs loomDialogUi (loom_card.h).
#pragma once

constexpr int kCardFormats = 48;

struct CardFormatRow {
    const char *label;     // menu label (maker shown by the icon)
    const char *maker;     // maker icon name, "" for none
    const char *fullName;  // stored in loom layouts
    const char *classes;   // "J", "D", "V", "DV" or "" (none)
    const char *suffix;    // suffix rule of the first file (see cardFileSuffixRule)
    const char *suffix2;   // second file, "" for none
};
// Suffix rules: a plain suffix ("." ...) is appended; "" keeps the typed
// name; "@hooks" appends "." and NO_HOOKS= (".jc4" with DO_DOS_JAC=);
// "@gzip:A:B" A, or B with DO_GZIP_JAC=; "@prefix:P:S" prefixes P and
// appends S; "@opt:..." chooses by DOBBY_FORMAT_OPT= (see the table).
extern const CardFormatRow CardFormatTable[kCardFormats];

const char *getCardFormatName(int n);
const char *getCardFormatMaker(int n);
const char *getCurrentCardFormatName();
const char *getCurrentCardFormatFullName();
// First format whose full name begins with the whole text (each byte 0xE4,
// a-umlaut in ISO 8859-1, read as 'a'); 0 when none matches.
int findCardFormatByName(const char *text);
bool isJacquardFormat(int n);
bool isDobbyFormat(int n);

// Numbers 0..99 select a format, 100..199 the destination number - 100.
void selectLoomFormat(int number);
// The numbered commands of the loom output dialog (see initJacFormatCB).
// A command of a toggle (loomToggleValue) sets its value to `state` (0 or
// 1); with `state` -1 it turns the value over.
void loomOutputCommand(int n, int state = -1);
// The setting a toggle of the loom output dialog shows, by the toggle's
// command (400..431); null for the commands that are no toggle.
int *loomToggleValue(int command);
void setDobbyFormat(int n);
void setHeddleType(int n);

// The controls a format shows: kind 0 a widget slot, 1 a spin entry, 2 the
// row (container) of a widget slot.
enum LoomControlCondition {
    kCondD, kCond35, kCondJDnotV, kCondJ, kCondJS, kCondJOrReadBack, kCondJnotW, kCondBonasWeft,
    kCondNot18, kCondWeftMenu, kCondS456, kCondJorD, kCondDonly, kCondDVnotJ, kCond41, kCondRepeats,
    kCond1S, kCond1SnotW, kCondV, kCond78S, kCondEJ, kCondNotEType8, kCondNot18Dest, kCondNot18Dest6
};
struct LoomControlRow {
    int kind;
    int number;
    LoomControlCondition condition;
};
extern const LoomControlRow loomControlTable[];
extern const int loomControlCount;
// Whether a condition holds for the current format and switches.
bool loomControlShown(LoomControlCondition c);
// Labels of the format option group for format n (title and three choices);
// false when the format has none.
bool formatOptionLabels(int n, const char *labels[4]);
