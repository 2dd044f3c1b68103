// mantel's X side: the widget table, the display state, the program's Wc
// callbacks, start-up and the one exit.
#pragma once

#include <X11/Intrinsic.h>
#include <ctime>
#include <string>
#include <X11/Xft/Xft.h>

#include "drape/widget_ids.h"
#include "drape_engine/drape_records.h"
#include "motifc/layer.h"

extern Widget drapeWidgets[kDrapeWidgetCount];
inline Widget drapeWidget(int id) { return id >= 0 && id < kDrapeWidgetCount ? drapeWidgets[id] : nullptr; }

// Start-up requests that later parts read.
extern bool drapeBatch;             // "-o" given
extern bool drapeHideModel;         // "-hidemodel"
extern bool drapeUsingShm;          // the off-screen image is in shared memory
extern bool drapeShmPixmaps;
extern bool drapeInXErrorHandler;  // the exit runs from an X error handler
// Runs once when start-up is done, before the main loop (GUI tests drive the
// program from it).
extern void (*drapeStartupDoneHook)();

// Display state, set once by setUpDisplay.
struct DrapeDisplay {
    Display *display = nullptr;
    int screen = 0;
    Visual *visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    Colormap colormap = 0;
    int width = 0, height = 0;
    int dpiX = 1000, dpiY = 1000;   // dots per inch x 1000
    unsigned long black = 0, white = 1;
    Cursor watch = 0, fleur = 0, hand2 = 0, leftPtr = 0, cross = 0, topLeftArrow = 0, sbLeftArrow = 0,
           sbUpArrow = 0;
};
extern DrapeDisplay drapeDisplay;

// Xft fonts and colours: black, white, blue, yellow, red.
extern XftFont *drapeNormalFont;
extern XftFont *drapeSmallFont;
extern XftColor drapeXftColours[5];

int mantelMain(int argc, char **argv);
[[noreturn]] void exitDrapeProgram();
// The exit with a status: 0 for the user's close, 1 for failures.
[[noreturn]] void exitDrapeProgramWith(int status);
// The off-screen image could not be made: message 174 in the error dialog,
// whose OK ends the program (shown once the dialogs exist).
void drapeSharedImageFailed();
void registerDrapeWcNames(XtAppContext app);
bool setUpDisplay(Widget top);
void openXftFontsAndColours();

// The window icon: a picture (a name without "/" is looked for in
// ../common/icons) as a pixmap in the screen's format; 0 on any failure.
Pixmap readWindowIcon(const char *name);
// One row of picture pixels as screen pixels of the given depth (16: 5-6-5
// bits; 24 and 32: 0x00RRGGBB): type 0 bilevel (1 set: black), 1 indexed
// through the palette, 2 R G B, 7 A R G B (the first byte dropped). False
// for other depths.
bool iconRowPixels(const unsigned char *in, int type, const unsigned char *palette, int width, int depth,
                   unsigned long *out);
// The pixmap "../common/icons/apply.png" on the given background.
Pixmap loadApplyPixmap(unsigned long background);
extern Pixmap drapeApplyPixmap;

// Main window (set-up, title, colours).
bool initDrapeMainWindow();
void updateDrapeWindowTitle(const char *fileName, int mode);
struct DrapeColour {
    int r = 0, g = 0, b = 0;
    unsigned long pixel = 0;
};
unsigned long pixelFromRgb(DrapeColour *colour);
void palettePixels(ColorEntry *palette);
extern DrapeColour drapeColourGrey, drapeColourLightGrey, drapeColourWhite, drapeColourBlack;
extern int drapeCustomColour[3];
extern unsigned char drapeBitCounts[256];

// Hands mantel's messages, dialogs, switches and exit to the shared Motif
// layer (motifc/layer.h); the fatal-signal path removes the given private
// temporary folder.
void setDrapeLayerHooks(const char *tempFolder);
// The switch that puts icons on buttons ("-o" turns it off).
void setButtonIconsEnabled(bool on);
bool buttonIconsEnabled();

// A recent-file menu entry's text: the path (tag 133) or its base name, the
// modification time "%d.%b.%Y %H:%M" (tag 136) after a blank (tag 135) or a
// line end; and the entry's label.
std::string drapeRecentFileText(const std::string &path, int type, time_t modified);
// With the file's image record: under tag 135 a second line "<loader> (WxH"
// (no loader name for textures, type 1) closed by ")", or for an indexed
// model or project by " <colours> colours)".
struct BrowseImageRecord;
std::string drapeRecentFileText(const std::string &path, int type, time_t modified, const BrowseImageRecord *info);
void showRecentFileInfo(Widget w, const char *path, int type);

// The image browser's load hook for a load type (3, 4, 5; null otherwise):
// ignores the file while a load runs, else clears the project-load flag,
// loads it and copies the path into the textures, projects or models folder.
void (*drapeBrowseHook(int loadType))(const char *path);
// The number of textures the last resolveTexturePaths (true) examined.
int drapeExaminedTextures();

// Callbacks of this program's own.
void getWidgetIDCB(Widget, XtPointer, XtPointer);
void deleteWindowCB(Widget, XtPointer, XtPointer);
void showInfoDlgCB(Widget, XtPointer, XtPointer);
void oddCB(Widget, XtPointer, XtPointer);
