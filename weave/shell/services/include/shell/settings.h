// The settings callbacks of the weaving program: language, defaults, reed and
// warp-length preferences, report and feature controls, radio groups, user
// modes, start-up completion and the fixed widget sizes.
#pragma once
#include <X11/Intrinsic.h>

#include "shell/settings_logic.h"

void setLanguageCB(Widget w, XtPointer client, XtPointer call);
void initButtonCB(Widget w, XtPointer client, XtPointer call);
void resetToDefaultsCB(Widget w, XtPointer client, XtPointer call);
void setReedDentsCB(Widget w, XtPointer client, XtPointer call);
void setWarpLengthOptCB(Widget w, XtPointer client, XtPointer call);
void enterActivateCB(Widget w, XtPointer client, XtPointer call);
void setFilCoupeTypeCB(Widget w, XtPointer client, XtPointer call);
void setFabricCutCB(Widget w, XtPointer client, XtPointer call);
void setCreateWWTypeCB(Widget w, XtPointer client, XtPointer call);
void setFSBtitleCB(Widget w, XtPointer client, XtPointer call);
void setPrintTitleCB(Widget w, XtPointer client, XtPointer call);
void modeCB(Widget w, XtPointer client, XtPointer call);

void updateAlternateControls();
void updateHtmlReportControls();
void relabelOptionMenus();
void updateFeatureControls();
void updateFilCoupeControls();
const char *getSaveNameText();
void finishStartup(XtPointer client, XtIntervalId *id);
// Readies the setup window shown at a first start (no setup file read).
void prepareFirstSetupWindow(Widget window);
int fontCoversTestCharacters(const char *family, int italic, int bold);
void applyUserMode(int flag);
void selectUserModeButton(int mode);
void scaleFixedWidgetSizes();
void fillListWidget(Widget list, StringList *strings);
void fillCodeNameListWidget(Widget list, CodeNameList *pairs);

// The settings these callbacks keep that belong to no setup key.
// The fabric's fil-coupé simulation ("COUPE_SIM=") and its float type
// ("COUPE_TYPE_SIM=": 1 warp, 2 weft, 3 both), which the renderer reads.
extern int &filCoupeOn;
extern int &filCoupeType;
extern int fabricCutType;        // fabric cut 0..2
extern int floatTablesRebuild;   // the float tables are rebuilt before the next render
extern int alternateControls;    // the setting of dispatcher command 278

// ---- variable levels (weft density, warp tension, loom speed, pile height) ----
enum LevelKind { kLevelWeftDensity, kLevelWarpTension, kLevelLoomSpeed, kLevelPileHeight, kLevelKinds };
// The pattern record of each kind (3, 4, 5, 8).
extern const int kLevelPatternRecord[kLevelKinds];
// Row widgets by kind, row set (weft density has two) and level 0..8; the
// dispatcher's creation-time commands fill them.
extern Widget levelLabels[kLevelKinds][2][9];
extern Widget levelValues[kLevelKinds][2][9];
// VAR_LOOM_SPEED_VALUES= (1..5000) and VAR_WARP_TENSION_VALUES= (0..999999):
// the fabric's own values, which the readers fill and the writers save.
extern int (&varLoomSpeedValues)[9];
extern int (&varWarpTensionValues)[9];
void showVariableWeftDensityRows();
void showVariableLoomSpeedRows();
void showVariableWarpTensionRows();
void showVariablePileHeightRows();
void showLoomSpeedValues();
void readLoomSpeedValues();
void showWarpTensionValues();
void readWarpTensionValues();
// The font sample of the setup window (its drawing area, set by the window
// that holds it): 1 the print font, 0 the three screen fonts.
extern Widget fontSampleWidget;
void drawFontSample(int print);
// The Xft name of the print font sample: "family-size" with ":bold" and
// ":slant=italic" by the print font's two switches.
std::string printFontSampleName();

// Writes the floppy image of the current card format into the chosen slots of
// the USB floppy emulator; 1 on success. The timer form is what the
// dispatcher schedules.
int formatFloppyEmulatorSlots();
void formatFloppyEmulatorSlotsTimer(XtPointer client, XtIntervalId *id);

// Weft-density levels: the pick mask of each level (count bits, most
// significant first; none when the count is 0) and its density.
struct WeftDensityLevel {
    int count;
    unsigned char *mask;
    float density;
};
extern WeftDensityLevel weftDensityLevels[9];
// The spacing text that updateThreadSpacing reads for source 3.
extern const char *levelSpacingText;
void recomputeWeftDensityLevel(int level);
void setWeftDensityLevelValue(int level, int value);

// ---- image panels ---------------------------------------------------------------
// The two image slots of the two-image panel: the image record, a byte
// setting (spin entries 133, 158), two numeric settings (slots 247, 248) and
// a flag (toggle 466).
struct PanelImageSlot {
    void *image;
    unsigned char byteSetting;
    int numbers[2];
    int flag;
};
extern PanelImageSlot panelImageSlots[2];
extern int currentPanelSlot;
// The panels show the fabric's overlay images: slot k the overprint image k
// (while it has pixels), the single image the wrinkle map. Points the slots'
// records at them.
void syncPanelImages();
// Frees a panel's image (an overprint image or the wrinkle map) and its file
// name; the fabric is modified.
void freePanelImage(void *image);
void twoImagePanelEH(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void singleImagePanelEH(Widget w, XtPointer client, XEvent *event, Boolean *cont);
