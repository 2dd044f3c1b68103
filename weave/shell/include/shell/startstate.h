// The main window's start state: the settings without a setup key get their
// start values once, after the setup file was read and the widgets exist.
// The values here are logic; setStartupDefaults (startstate_x.cpp) binds them
// to their spin entries and widgets.
#pragma once

#include <string>

// Runs once after the setup file, the message table and the widgets exist;
// false when the colour tables cannot be made.
bool setStartupDefaults();

// Entry i = number of 1 bits in i.
extern unsigned char bitCountTable[256];
void fillBitCountTable();

// "Pictolume4-22" with its digit replaced by OPEN_WITH_PICTOLUME=.
std::string paintButtonIconName(int digit);
extern std::string paintButtonIcon;
// The current HTML options file: the folder of PATH_LOOM=, "/", message 550
// and ".velmor".
std::string htmlOptionsFileName(const char *loomPath, const char *message550);
extern std::string htmlOptionsPath;

// The three 2 x 2 start matrices: plain weave (bits (0,0) and (1,1) set),
// all four bits set, and empty.
struct BitMatrix;
enum StartMatrix { kStartMatrixPlain, kStartMatrixFull, kStartMatrixEmpty, kStartMatrixCount };
extern BitMatrix startMatrices[kStartMatrixCount];
// Makes the three start matrices; false when memory ran out.
bool makeStartMatrices();

// The zoom radio box choice of the fabric view for a zoom.
int viewZoomChoice(int zoom);

// Spin entries bound at start with their start values, for variables whose
// subsystems keep them (the entries with a setup key are bound to the setting
// itself). A subsystem that owns one of these variables rebinds the entry to
// its own variable when it sets up its window.
struct StartSpinValue {
    int entry;
    int value;
};
constexpr int kStartSpinValueCount = 45;
extern const StartSpinValue kStartSpinValues[kStartSpinValueCount];
// The variables behind those entries, in the order of kStartSpinValues.
extern int startSpinVariables[kStartSpinValueCount];
// The loom-layout entries, bound to the loom layout's own values, with their
// start values.
struct LoomLayoutSpinBinding {
    int entry;
    int *field;  // a value of the loom layout
    int value;
};
constexpr int kLoomLayoutSpinBindingCount = 13;
extern const LoomLayoutSpinBinding kLoomLayoutSpinBindings[kLoomLayoutSpinBindingCount];
// Byte entries 133 and 158 (fabric properties).
extern unsigned char startSpinBytes[2];
// Spin entries bound to setup keys: entry number and key.
struct SetupSpinBinding {
    int entry;
    int key;  // SetupKey
};
constexpr int kSetupSpinBindingCount = 17;
extern const SetupSpinBinding kSetupSpinBindings[kSetupSpinBindingCount];
// Gives the variables above and the price values their start values.
void resetStartValues();

// Price values behind unit fields 40 to 47 at start.
constexpr double kStartPrices[8] = {1.0, 2.0, 4.0, 5.0, 6.0, 7.0, 8.0, 0.7};
// Further price values of the price section at start.
constexpr double kStartFurtherPrices[7] = {3.0, 1.2, 9.0, 10.0, 11.0, 12.0, 1.0};
extern double furtherPriceValues[7];
