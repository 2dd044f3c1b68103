// The calls of the weaving program between its subsystems: the fabric model
// and files, the weave editor, colours and yarns, the simulation and its
// output, jacquard conversion and loom output, and the browsers, with the Wc
// callbacks each subsystem registers. Each subsystem's own module defines
// what is declared here.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xft/Xft.h>
#include <cstdint>
#include <cstdio>

// ---- fabric model and files --------------------------------------------
void initTextTagLengths();

// The HTML report's logo.
void prepareHtmlLogo();
// The fabric data window's type and finishing bit toggles: named by their
// lists' first 16 names, those past the lists' ends hidden.
void relabelBitToggles();

// ---- weave editor --------------------------------------------------------
// The editor's mouse (press and pointer tracking), the float histogram's and
// the level selector's presses; the double-weave layout window's set-up.
void weavePressHandler(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void trackWeavePointer(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void floatHistogramPress(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void levelSelectorPress(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void initDoubleLayoutWindow();

// ---- colours, yarns and colour patterns ----------------------------------
// The pattern unit of the colour-pattern editor is a length unit (non-zero).
int patternUnitIsLength();
// Notes the warp and weft pattern hashes (1 before, 0 after applying).
void notePatternHashes(int flag);
// The yarn library's grid shell (window 23).
Widget yarnLibraryGrid();


// ---- fabric simulation, view and output ----------------------------------
// The fabric-data fields read and the thread spacing rebuilt; the
// consumption window's refresh.
void readFabricDataFields();
void refreshConsumptionWindow();
// The thread-spacing (84) or density (193) field holds a value that does not
// fit (its focus colour is then the warning variant).
int fieldValueMisfits(int slot);
// The thread-position record allows the button of slot 959.
int threadPositionSensitive();
// One tick of the metallic blink: re-renders the threads with metallic yarns.
void metallicBlinkTick(double brightness);
void initWarpSectionTable();
// The views after a weave change.
void redisplayAfterWeaveChange();
// The fabric-modified flag and its setter.
extern uint8_t fabricModified;
void setFabricModified(int flag);
// Whether the fabric differs from what was opened or last saved (an edit
// undone is none; a weave replaced is one): what the save questions ask on.
int fabricHasUnsavedWork();

// ---- jacquard conversion and loom output ---------------------------------
struct TemporaryCardFile {
    char path[512];
    int flag;
};
extern TemporaryCardFile temporaryCardFile;
// The loom list read at start (weave/jacquard/loom_send_x.cpp).
void readLoomList(int first);
// One zoom step of the loom weaves view (set by weave/jacquard/loom_output_x.cpp).
extern void (*loomWeavesZoom)(bool in);

// The jacquard information text.
void updateJacquardInfoText();

// ---- browsers --------------------------------------------------------------
void setImageBrowseDisplay(int mode);
void setIconBaseDir(const char *dir);
void createZoomedIcons(int percent);
void setOpenWithPaintProgram(int digit);
void setIconWorkerCount(int count);
void setImageBrowseMessageWidgets(Widget error, Widget question, Widget information);
void setImageBrowseXftResources(XftFont *normal, XftFont *small, XftColor *colors);
void trimFabricIconCacheSometimes();
const char *iconPathOfImage(const char *name);
extern int iconsEnabled;
Widget getImageBrowserShell();
Widget getImageBrowserGridShell();
Widget getFabricBrowserGridShell();

// Wc callbacks of the fabric model and files (weave/fabric).
void readFloppyCB(Widget w, XtPointer client, XtPointer call);
void loadCB(Widget w, XtPointer client, XtPointer call);
void saveCB(Widget w, XtPointer client, XtPointer call);
void savePreviousCB(Widget w, XtPointer client, XtPointer call);
void doSaveCB(Widget w, XtPointer client, XtPointer call);
void supportCB(Widget w, XtPointer client, XtPointer call);
void setFilePathCB(Widget w, XtPointer client, XtPointer call);
void printToPrinterCB(Widget w, XtPointer client, XtPointer call);
void forceFabricCB(Widget w, XtPointer client, XtPointer call);
void threeFabricsCB(Widget w, XtPointer client, XtPointer call);
void fabricOptionCB(Widget w, XtPointer client, XtPointer call);
void convertWeaveDatabaseCB(Widget w, XtPointer client, XtPointer call);
void convertImageDatabaseCB(Widget w, XtPointer client, XtPointer call);
void multiFloppyCB(Widget w, XtPointer client, XtPointer call);
void setBrowseLoadCB(Widget w, XtPointer client, XtPointer call);
void showPathSetupCB(Widget w, XtPointer client, XtPointer call);
void extractCardLayoutCB(Widget w, XtPointer client, XtPointer call);
void menuChooseFileCB(Widget w, XtPointer client, XtPointer call);
void setImageFormatCB(Widget w, XtPointer client, XtPointer call);
void setColorFormatCB(Widget w, XtPointer client, XtPointer call);
void setTextureFormatCB(Widget w, XtPointer client, XtPointer call);
void setWeaveFormatCB(Widget w, XtPointer client, XtPointer call);
void generateFilenameCB(Widget w, XtPointer client, XtPointer call);
void fsbNewDirCB(Widget w, XtPointer client, XtPointer call);
void loadRecentCB(Widget w, XtPointer client, XtPointer call);
void simulationHTMLtypeCB(Widget w, XtPointer client, XtPointer call);

// Wc callbacks of the weave editor and dobby draft (weave/weave_editor).
void exposeWeaveCB(Widget w, XtPointer client, XtPointer call);
void editNumericWeaveCB(Widget w, XtPointer client, XtPointer call);
void selectSrcCB(Widget w, XtPointer client, XtPointer call);
void copyDstCB(Widget w, XtPointer client, XtPointer call);
void changeDimWeaveCB(Widget w, XtPointer client, XtPointer call);
void initWeaveCB(Widget w, XtPointer client, XtPointer call);
void applyToWeaveCB(Widget w, XtPointer client, XtPointer call);
void applyToDoubleWeaveCB(Widget w, XtPointer client, XtPointer call);
void basicWeaveCB(Widget w, XtPointer client, XtPointer call);
void weaveEvolutionCB(Widget w, XtPointer client, XtPointer call);
void extendWeaveCB(Widget w, XtPointer client, XtPointer call);
void checkWeaveCB(Widget w, XtPointer client, XtPointer call);
void setDoubleLayoutCB(Widget w, XtPointer client, XtPointer call);
void exposeDoubleCB(Widget w, XtPointer client, XtPointer call);

// Wc callbacks of colours, yarns and colour patterns (weave/colour).
void applyPatternCB(Widget w, XtPointer client, XtPointer call);
void browseWWCB(Widget w, XtPointer client, XtPointer call);
void storePatternCB(Widget w, XtPointer client, XtPointer call);
void createWWCB(Widget w, XtPointer client, XtPointer call);
void remapWWCB(Widget w, XtPointer client, XtPointer call);
void resizeWarpWeftCB(Widget w, XtPointer client, XtPointer call);
void divisibleWarpWeftCB(Widget w, XtPointer client, XtPointer call);
void selectPatternTypeCB(Widget w, XtPointer client, XtPointer call);
void warp2weftCB(Widget w, XtPointer client, XtPointer call);
void changeColorCB(Widget w, XtPointer client, XtPointer call);
void sortColorsCB(Widget w, XtPointer client, XtPointer call);
void findColorCB(Widget w, XtPointer client, XtPointer call);
void toggleScrPrtLinkCB(Widget w, XtPointer client, XtPointer call);
void setColorModelCB(Widget w, XtPointer client, XtPointer call);
void drawYarnLabelCB(Widget w, XtPointer client, XtPointer call);
void setYarnSizeCB(Widget w, XtPointer client, XtPointer call);
void initFibreCB(Widget w, XtPointer client, XtPointer call);
void doColorListCB(Widget w, XtPointer client, XtPointer call);
void updateMouseCursorCB(Widget w, XtPointer client, XtPointer call);
void exposeEdgesCB(Widget w, XtPointer client, XtPointer call);
void twoWarpBeamsCB(Widget w, XtPointer client, XtPointer call);
void dividedWarpWeftCB(Widget w, XtPointer client, XtPointer call);
void setUnitCB(Widget w, XtPointer client, XtPointer call);
void setBracketCB(Widget w, XtPointer client, XtPointer call);
void yarnDrawCB(Widget w, XtPointer client, XtPointer call);
void browseYCB(Widget w, XtPointer client, XtPointer call);
void centerCB(Widget w, XtPointer client, XtPointer call);
void randColorsCB(Widget w, XtPointer client, XtPointer call);
void helpFibreCB(Widget w, XtPointer client, XtPointer call);
void setCountUnitCB(Widget w, XtPointer client, XtPointer call);
void setTwistCB(Widget w, XtPointer client, XtPointer call);
void setYarnModelCB(Widget w, XtPointer client, XtPointer call);
void fixYarnColorCB(Widget w, XtPointer client, XtPointer call);
void doBlanketCB(Widget w, XtPointer client, XtPointer call);
void selectBlanketCB(Widget w, XtPointer client, XtPointer call);
void measureColorCB(Widget w, XtPointer client, XtPointer call);
void variantsCB(Widget w, XtPointer client, XtPointer call);
void findVarCB(Widget w, XtPointer client, XtPointer call);
void weftBlanketCB(Widget w, XtPointer client, XtPointer call);
void customizeColSelCB(Widget w, XtPointer client, XtPointer call);
void firstWarpFromCB(Widget w, XtPointer client, XtPointer call);
void secondWarpFromCB(Widget w, XtPointer client, XtPointer call);

// Wc callbacks of the fabric simulation, view and output (weave/simulation).
void exposeFabricCB(Widget w, XtPointer client, XtPointer call);
void exposeSBCB(Widget w, XtPointer client, XtPointer call);
void resizeViewCB(Widget w, XtPointer client, XtPointer call);
void realViewCB(Widget w, XtPointer client, XtPointer call);
void guessingFunctionCB(Widget w, XtPointer client, XtPointer call);
void previewYarnCB(Widget w, XtPointer client, XtPointer call);
void consumptionCB(Widget w, XtPointer client, XtPointer call);
void redrawRulerCB(Widget w, XtPointer client, XtPointer call);
void warpSectionsCB(Widget w, XtPointer client, XtPointer call);
void setViewTextCB(Widget w, XtPointer client, XtPointer call);
// The extent-mode toggles 402 and 403 ("2", "3"); the cross-section window's
// drawing areas (creation, "0" along a pick, "1" along an end).
void extentModeCB(Widget w, XtPointer client, XtPointer call);
// The View menu's fit ("0"), zoom in ("1") and zoom out ("-1").
void viewZoomStepCB(Widget w, XtPointer client, XtPointer call);
// The fabric view's arrow keys (the view, the rulers and their corner) and
// the flag the shortcut handler sets while it selects a radio choice.
void scrollViewByHalfPages(Widget w, int dx, int dy);
extern int keyboardRadioChange;
void crossSectionCB(Widget w, XtPointer client, XtPointer call);
void printPreviewCB(Widget w, XtPointer client, XtPointer call);
void changePrintTBCB(Widget w, XtPointer client, XtPointer call);
void printMultiFabricCB(Widget w, XtPointer client, XtPointer call);
void setPrintInfoLabelsCB(Widget w, XtPointer client, XtPointer call);
void fullPagePrintCB(Widget w, XtPointer client, XtPointer call);
void cancelPrintCB(Widget w, XtPointer client, XtPointer call);
void initPrtInterfaceCB(Widget w, XtPointer client, XtPointer call);
void setPrintToFileCB(Widget w, XtPointer client, XtPointer call);
void updateYarnCB(Widget w, XtPointer client, XtPointer call);
void setRaisedDirCB(Widget w, XtPointer client, XtPointer call);
void printListSelectedCB(Widget w, XtPointer client, XtPointer call);
void printDialogPrintCB(Widget w, XtPointer client, XtPointer call);
void drawRaisedPreviewCB(Widget w, XtPointer client, XtPointer call);
void setMultiFabricTitle1CB(Widget w, XtPointer client, XtPointer call);
void setMultiFabricTitle2CB(Widget w, XtPointer client, XtPointer call);

// The jacquard assignment panel (weave/jacquard): its key, button and
// tooltip handlers and tooltip time-out, its cell sizes, scrolling to the
// current colour and the redraw around a colour change.
void weavePanelKey(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void weavePanelPress(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void weavePanelTooltip(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void weavePanelTooltipTimeout(XtPointer client, XtIntervalId *id);
void applyWeaveDisplaySize();
void scrollToCurrentColor();
void redrawAroundColorChange(int oldColor, int newColor);

// Wc callbacks of jacquard conversion and loom output (weave/jacquard).
void sendJacCB(Widget w, XtPointer client, XtPointer call);
void editLoomNetworkCB(Widget w, XtPointer client, XtPointer call);
void setWeavesSelectionCB(Widget w, XtPointer client, XtPointer call);
void exposeImageScrollBarCB(Widget w, XtPointer client, XtPointer call);
void loadDefaultWeaveCB(Widget w, XtPointer client, XtPointer call);
void exposeImageCB(Widget w, XtPointer client, XtPointer call);
void exposeJacWeavesCB(Widget w, XtPointer client, XtPointer call);
void imageZoomCB(Widget w, XtPointer client, XtPointer call);
void convertImageCB(Widget w, XtPointer client, XtPointer call);
void pointTieTextCB(Widget w, XtPointer client, XtPointer call);
void blanketTitleCB(Widget w, XtPointer client, XtPointer call);
void setJacWeaveCB(Widget w, XtPointer client, XtPointer call);
void rayeCB(Widget w, XtPointer client, XtPointer call);
void multiImageConvertCB(Widget w, XtPointer client, XtPointer call);
void multiFileSaveCB(Widget w, XtPointer client, XtPointer call);
void initJacFormatCB(Widget w, XtPointer client, XtPointer call);
void registerLoomWCB(Widget w, XtPointer client, XtPointer call);
void displayPunchInfoCB(Widget w, XtPointer client, XtPointer call);
void exposeLoomWeavesCB(Widget w, XtPointer client, XtPointer call);
void exposeCardScrollBarCB(Widget w, XtPointer client, XtPointer call);
void previewJacCB(Widget w, XtPointer client, XtPointer call);
void previewVerdolCB(Widget w, XtPointer client, XtPointer call);
void extractWeaveUsingLayoutCB(Widget w, XtPointer client, XtPointer call);
void extractWeaveUsingLayoutXCB(Widget w, XtPointer client, XtPointer call);
void shuffleDoubleRepeatCB(Widget w, XtPointer client, XtPointer call);
void setDobbyFormatCB(Widget w, XtPointer client, XtPointer call);
void jacHeaderFooterCB(Widget w, XtPointer client, XtPointer call);
void heddleTypeCB(Widget w, XtPointer client, XtPointer call);
void setJacShadeDirCB(Widget w, XtPointer client, XtPointer call);
void guessImageCB(Widget w, XtPointer client, XtPointer call);

// Wc callbacks of the weaving program browsers (weave/browse).
void browseWCB(Widget w, XtPointer client, XtPointer call);
void filterWCB(Widget w, XtPointer client, XtPointer call);
void sortWCB(Widget w, XtPointer client, XtPointer call);
void setupDropDownPositionCB(Widget w, XtPointer client, XtPointer call);
void browseICB(Widget w, XtPointer client, XtPointer call);
void sortICB(Widget w, XtPointer client, XtPointer call);
void exposeFullImageCB(Widget w, XtPointer client, XtPointer call);
void filterICB(Widget w, XtPointer client, XtPointer call);
void browseIGCB(Widget w, XtPointer client, XtPointer call);
void browseFCB(Widget w, XtPointer client, XtPointer call);
void sortFCB(Widget w, XtPointer client, XtPointer call);
void filterFCB(Widget w, XtPointer client, XtPointer call);
void browseFGCB(Widget w, XtPointer client, XtPointer call);

// Texts that other modules build from messages, refreshed after a change of
// language.
void fillYarnDropDowns();
void updatePrintInfoText();
void updateDirectionArrow();
void setColorModelLabels();
void redisplayAll();
