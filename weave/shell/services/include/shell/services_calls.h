// Calls of the shell's services into other subsystems of the weaving program,
// each defined by the subsystem's own module.
#pragma once
#include <X11/Intrinsic.h>

// Weave editor and dobby draft.
void redrawWeaveEditor();
void numericWeaveKey(Widget w);
void drawNumericWeaveEditor(int which);
void setBasicWeave(int n);
void makeSatinWeave(int ctrl, int value);
void setLayerBasicWeave(int n);
void makeLayerSatin(int ctrl, int value);
// The arrow and page keys' half-page scroll of the weave editor; only for
// its drawing widget (slot 156) having the focus.
void scrollWeaveView(Widget focus, int dx, int dy);
// Fabric model and files.
void updateExportSizeInfo();
int loadFileByType(const char *path, int type);
// Colours, yarns and colour patterns.
void updateVariantButtons();
int variantCount(int which);  // the two variant counts (0, 1)
// area: the widget slot with the focus (940 yarn bar, 800 blanket; for
// moveInBlanket also 911 and 917, the variant lists).
void selectBlanketCell(int area, int index);
void swapBlanketPosition(int direction);
void moveInBlanket(int area, int dx, int dy);
void showBlanketHelp();
// The colour table window's keyboard move of the current colour.
void selectCurrentColor(Widget w, int dx, int dy);
// Fabric simulation, view and output.
void redisplayAll();
void updateModeButtonColors();
void syncRulersWithScroll();
void setViewZoom(int zoom);
int viewZoom();
int fabricDisplayMode();
void setFabricDisplayMode(int mode);
int fabricViewFlags();
// Jacquard conversion and loom output.
void refreshWeaveAssignment();
// The card preview's zoom: step > 0 in, < 0 out; set > 0 sets it (1..16).
void zoomCardPreview(int step, int set);
// Half a page of the card preview's scroll bar (vertical or not), forward
// for direction > 0.
void scrollCardPreviewByKey(int vertical, int direction);
// The jacquard image window scrolled by half a page (nothing in fit mode).
void scrollJacquardImageByKey(int vertical, int direction);
void makeBasicWeaveEntry(int which, int n);
// Browsers.
void setWeaveBrowseIconSize(int size);
void setWeaveBrowsePath(const char *path);
// The weave browser was opened to pick the weave of a jacquard colour.
int isWeaveBrowsePickingJacquardWeave();
// Variable levels: the switches of the pattern fields (the dispatcher's) and
// the technical-density mode.
int patternFieldSwitch(int field);
int fabricTechnicalDensity();
// Floppy emulator: the chosen slot range and the current card format index
// (jacquard loom output).
void floppyEmulatorSlotRange(int *first, int *last);
int currentCardFormat();
// The Space key: picking the colour under the pointer in the main window.
int isColorPickCursorWanted();
void pickColourUnderPointer();

// ---- calls of the command dispatcher ---------------------------------------------
#include <string>
#include <vector>
// Fabric model and files: the HTML output file name (into the HTML path),
// the floppy-emulator slots, the fabric data window.
std::string buildHtmlFileName();
void readFloppyEmulatorSlots();
void fillFabricDataDialog();
// Weave editor: the picks of the weave and the denting text.
int weavePickCount();
int updateDentingText(int side, int count);
// Colours: the screen-match errors, a widget's background
// in the configured colour, the pattern editor's information label.
void resetScreenMatchErrors();
void paintWidgetBackground(Widget w);
void updatePatternInfoLabel();
// The colours of the colour-table window with their screen and print RGB,
// matched to the devices first, and the colour-table file.
struct SwatchColour {
    std::string name, code;
    unsigned char screen[3], print[3];
};
std::vector<SwatchColour> colourTableSwatches();
const char *colourTableFileName();
// Simulation and view: real view (the simulated cloth shown), the yarn preview, the view kind, one re-layout and redraw of the fabric
// view, the simulation image size.
int realViewActive();
void updateYarnPreview(int flag);
void switchViewKind(int kind, int redraw);
void relayoutFabricWindow();
void simulationImageSize(int *width, int *height);
