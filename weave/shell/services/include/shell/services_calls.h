// Calls of the shell's services into other subsystems of the weaving program.
// Each has its real name; services_pending.cpp holds weak stand-ins that do the
// least until the subsystem's own module defines it.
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
void scrollWeaveView(int dx, int dy);
// Fabric model and files.
void updateExportSizeInfo();
int exportOptionShown(int which);  // the two export options of dispatcher command 49
int loadFileByType(const char *path, int type);
// Colours, yarns and colour patterns.
void updateVariantButtons();
int variantCount(int which);  // the two variant counts (0, 1)
int colourOptionForPrintSlots();  // the colour option of entry 53
int yarnListShown();
int currentYarnFlag();            // the flag byte of the current yarn record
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
int conversionOptionForSlot878();
// The card preview's zoom: step > 0 in, < 0 out; set > 0 sets it (1..16).
void zoomCardPreview(int step, int set);
// Half a page of the card preview's scroll bar (vertical or not), forward
// for direction > 0.
void scrollCardPreviewByKey(int vertical, int direction);
// The jacquard image window scrolled by half a page (nothing in fit mode).
void scrollJacquardImageByKey(int vertical, int direction);
void makeBasicWeaveEntry(int which, int n);
// Frees the current loom weave entry (1: of the header/footer weaves) and redraws.
void freeCurrentLoomWeave(int headerFooter);
// Fabric options.
int fabricOptionForEntries202();
// Browsers.
void setWeaveBrowseIconSize(int size);
void setWeaveBrowsePath(const char *path);
// The weave browser was opened to pick the weave of a jacquard colour.
int isWeaveBrowsePickingJacquardWeave();
// Variable levels: the switches of the pattern fields (Part of the dispatcher),
// the conversion setting "REGULATOR_WW=" and the technical-density mode.
int patternFieldSwitch(int field);
int conversionRegulatorWW();
int fabricTechnicalDensity();
// Floppy emulator: the chosen slot range and the current card format index
// (jacquard loom output).
void floppyEmulatorSlotRange(int *first, int *last);
int currentCardFormat();
// The fabric's base weft density (threads per 10 cm) and whether the weft
// density's unit field is metric.
float baseWeftDensity();
int weftDensityFieldMetric();
// Frees an image record of the image panels.
void freePanelImage(void *image);
// The Space key: picking the colour under the pointer in the main window, and
// the colour file of the current variant or the name of the current yarn.
int isColorPickCursorWanted();
void pickColourUnderPointer();
const char *currentVariantColourFile();
const char *currentYarnName();
// The image browser's user-mode widgets (browsers).
void showImageBrowserModeWidgets(int shown);

// ---- calls of the command dispatcher ---------------------------------------------
#include <string>
#include <vector>
// Fabric model and files: the HTML output file name (into the HTML path),
// the floppy-emulator slots, the fabric data window.
std::string buildHtmlFileName();
void readFloppyEmulatorSlots();
void fillFabricDataDialog();
// Weave editor: layers, the long-float check, the weave size, the denting
// text and the thread numbers beside the editor.
int weaveHasLayers();
int longFloatCheckActive();
int weaveEndCount();
int weavePickCount();
int updateDentingText(int side, int count);
void drawWeaveRowNumbers();
// Colours: the pointer colour, the screen-match errors, a widget's background
// in the configured colour, the pattern editor's information label.
void applyCursorColor();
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
// The print output name part for the chosen print colour profile and the two
// print resolutions; null when no print profile is chosen.
const char *printProfileOutputName();
// Simulation and view: real view, the relief settings (four and two more),
// the yarn preview, the view kind, one re-layout and redraw of the fabric
// view, the simulation image size.
int realViewActive();
int *simulationReliefValues();
void updateYarnPreview(int flag);
void switchViewKind(int kind, int redraw);
void relayoutFabricWindow();
void simulationImageSize(int *width, int *height);
// Browsers: one cell of an image panel (icon and caption).
void drawImageIconCell(Widget panel, const void *image, int x, int y);
