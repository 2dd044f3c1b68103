// Sectional warping: the warper table (machines and their creels), the
// division of the warp into sections, the analysis of which sections reuse
// the cones of an earlier one, the pictures of the section rows and the
// warping page. Program-wide state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fabric/fabric_state.h"

struct _XImage;

struct CreelRecord {
    std::string name;
    int coneCount = 0;
    unsigned groups = 0;  // at most 50
    int columns[50] = {};
    int rows[50] = {};
    int firstCone[50] = {};
    int conesAfter[50] = {};
};

struct WarperRecord {
    std::string name;
    int width = 0;  // cones of all creels
    unsigned creels = 0;  // at most 5
    uint8_t directionCount = 0;
    uint8_t directions[11] = {};
    CreelRecord creel[5];
};

constexpr int kMaxWarpers = 5;
extern WarperRecord warperTable[kMaxWarpers];
extern int warperCount;
// The warper in use ("WARPER_NUM=").
int &currentWarperIndex();
const WarperRecord &currentWarper();

// Start-up: the warper file (or the built-in warper), the direction indexes
// cleared, WARP_INCLUDE_SELVEDGES= on, the first warper current.
void initWarpSectionTable();
// The built-in warper (message 952): direction codes 1 and 2, creels "A" and
// "B" of one group of 24 x 7 cones each.
void makeBuiltInWarper();
// First cone, cones after and cone count of every group and creel, and the
// warper widths.
void computeCreelSums();
// Reads the warper file ".warper" in the folder of PATH_WARP=; 1 when every
// warper it announces was read.
int readWarperFile();
// The same from a text (the file's content); the reader's diagnostics go to
// standard output with the program's name.
int parseWarperText(const std::string &text);

// Cone index of the cell in row r, column j of a group of a columns and b rows
// for direction code d (low 3 bits); never negative.
int coneIndex(int d, int a, int b, int r, int j);

// The section rows as they are used: a row the fabric never set (no ends and
// no count) stands for the start values of the window's fields, 300 ends, one
// section, no reuse, its own direction. Such rows are not stored in the
// fabric until the user changes them.
WarpSection warpSectionRow(int i);
std::array<WarpSection, kWarpSections> warpSectionRows();

// The sectioned warp: colour of each thread (0..24), selvedges included when
// WARP_INCLUDE_SELVEDGES= is on.
std::vector<uint8_t> sectionedWarpColours();
int sectionedSelvedgeThreads();

struct ConeUseEntry {
    int cones = 0;
    int perColour[25] = {};
};
struct WarpSectionAnalysis {
    bool identical[40] = {};
    bool reversed[40] = {};
    unsigned matched[40] = {};
    int firstThread[40] = {};   // from 0
    int firstSection[40] = {};  // from 1
    ConeUseEntry coneUse[100];
    int coneUseEntries = 0;
};
extern WarpSectionAnalysis warpSectionAnalysis;
void analyseWarpSections();

// Page options of the warp sections window.
extern bool coneTablesStacked;
extern bool coneNumbersShown;

// Pixels (RGB, 3 bytes each) of row i as the window shows it: width cones
// wide, height pixel rows. uniform: all sections complete and equal.
std::vector<uint8_t> drawWarpSectionRow(int row, int width, int height, bool *uniform);

// The warping page. The first call of the process runs firstPageHook
// (the window reads its fields then).
const std::string &buildWarpSectionsHtml(int document, int head, int details, int window);
extern void (*warpSectionsFirstPageHook)();
// Set by the warp sections window: brings its rows and page up to date.
extern void (*warpSectionsPageRefresh)();
// Shows an error message (message 41 when a section image cannot be made).
extern void (*warpSectionsErrorHook)(const char *text);
// The texts of the window's warp data fields (reed text of slot 449 included).
std::string warpReedText();

