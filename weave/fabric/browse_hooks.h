// The image and fabric browsers as file choosers: one purpose number
// prepares a browser (its load hook, folder, title, and for the image
// browser its history folder and start file); the hooks take the path the
// user chose. No X here: what the hooks show goes through BrowseHooksUi,
// which the window side fills (browse_hooks_x.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "weave_editor/xt_types.h"

// The browser a purpose prepares.
enum class BrowseTarget : uint8_t { Nothing, Fabric, Weave, Image };

// What a purpose sets (see browsePurpose).
struct BrowsePurpose {
    BrowseTarget target = BrowseTarget::Nothing;
    void (*hook)(const char *path) = nullptr;
    std::string folder;       // the folder (or file) the browser is pointed at
    bool keepFolder = false;  // purpose 0 & co. while the fabric browser is open
    std::string title;
    std::string historyFolder;  // image browser only
    std::string startFile;      // image browser only
};
// The purpose's settings as of now; target Nothing for numbers that do nothing.
BrowsePurpose browsePurpose(int purpose);

// The setters the purposes call (the browsers' own by default; tests record).
struct BrowseSetters {
    void (*fabricHook)(void (*)(const char *));
    void (*fabricPath)(const char *);
    void (*fabricTitle)(const char *);
    void (*imageHook)(void (*)(const char *));
    void (*imagePath)(const char *);
    void (*imageTitle)(const char *);
    void (*imageHistory)(const char *);
    void (*imageStartFile)(const char *);
    void (*weavePath)(const char *);
    int (*fabricBrowserOpen)();
};
extern BrowseSetters browseSetters;
// Prepares the browser for the purpose (nothing for a number that does
// nothing). Returns 1 when a purpose acted.
int applyBrowsePurpose(int purpose);
// The image and card start files: PATH_IMAGES= and PATH_CARDS= as they were
// when this was first called (the shell calls it at start-up).
void rememberBrowseStartFiles();

// Wc callback: client data the purpose as text.
void setBrowseLoadCB(Widget w, XtPointer client, XtPointer call);

// ---- the hooks -------------------------------------------------------------
void browseLoadFabric(const char *path);
void browseSetPrintFabric2(const char *path);
void browseSetPrintFabric3(const char *path);
void browseAddBlanketFabric(const char *path);
void browseAddMultiFileCard(const char *path);
void browseAddMultiImage(const char *path);
void browseAddMultiFabric(const char *path);
void browseLoadDesignImage(const char *path);
void browseLoadCardFile(const char *path);
void browseLoadDobbyCard(const char *path);
void browseLoadOverprint(const char *path);
void browseLoadWrinkle(const char *path);

// The second and third print fabric (at most 511 characters each).
constexpr int kPrintFabricPathMax = 511;
const std::string &printFabricPath(int n);  // n 2 or 3
// The multi-fabric list: the number of fabrics appended (at most 2500).
extern int multiFabricListCount;
// Rings of the multi-file cards (20) and the multi-image list (100): the
// base names shown in the rows' text fields.
extern std::string multiImageNames[];

// What the hooks show and ask (the window side sets these; null: nothing).
struct BrowseHooksUi {
    // The save-first question (slot 46: messages 656, 657, 8; text 655);
    // its answers go to saveChangesAnswerCB with "2", "1" and "3".
    void (*askSaveFirst)();
    // Label slot 10 or 11 shows the path.
    void (*showPrintFabric)(int slot, const char *path);
    void (*bell)();
    // The fabric view shows the simulation (its border is checked apart).
    int (*simulationShownPlain)();
    // A design image opened from the image browser is shown: the jacquard
    // window comes up.
    void (*showDesignWindow)();
};
extern BrowseHooksUi browseHooksUi;

// ---- the icon of a fabric just opened --------------------------------------
// The icon's size for a repeat of x by y millimetres at s dots per inch
// (steps 4..6; oneRepeat as ONE_REPEAT_SIM=). sOut: the resolution the icon
// is rendered with.
void loadedFabricIconSize(double x, double y, double s, int oneRepeat, int *w, int *h, double *sOut);
// Renders and stores the icon when the fabric browser shows the fabric just
// opened without an icon from the fabric view. Returns 1 when stored.
int makeLoadedFabricIcon();

// The quarter turn of a blanket fabric (option two of the weft blanket).
struct FabricSnapshot;
void turnSnapshotQuarter(FabricSnapshot *snapshot, int entry);
