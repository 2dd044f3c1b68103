// The one door into the loading of files by load type: the load dialog's
// request, the forced fabric loads, loadFileByType and the dispatcher with
// its two tables (what is read, then where it goes).
#pragma once

#include <cstdint>
#include <string>

struct WeaveEntry;

// Load types (the save dialog and the file dialog's presets use the same
// numbers). Only the ones the code names; the tables cover 0..59.
enum LoadType {
    kLoadFabric = 0,
    kLoadWeave = 1,
    kLoadColourLibrary = 2,
    kLoadJacquardWeave = 3,
    kLoadLayoutWeave = 5,
    kLoadColourList = 6,
    kLoadPaletteNames = 7,
    kLoadPrice = 8,
    kLoadYarn = 12,
    kLoadYarnPicture = 17,
    kLoadWeaveImage = 19,
    kLoadDesignImage = 20,
    kLoadSelvedgeWeave = 22,
    kLoadLoomLayout = 23,
    kLoadVariantYarn = 24,
    kLoadConversion = 25,
    kLoadForeignWeave = 26,
    kLoadThreading = 27,
    kLoadTech = 28,
    kLoadCardFile = 33,
    kLoadBlanketFabric = 34,
    kLoadBlanketWeave = 35,
    kLoadCardList = 36,
    kLoadCardWeave = 37,
    kLoadDenting = 38,
    kLoadYarnEffect = 39,
    kLoadWarpPattern = 40,
    kLoadWeftPattern = 41,
    kLoadMultiImage = 43,
    kLoadOverprint = 44,
    kLoadWrinkle = 45,
    kLoadHeaderWeave = 53,
    kLoadHtmlOptions = 54,
    kLoadMetallic = 56,
    kLoadFabricLoomLayout = 59,
    kLoadTypes = 60
};

// What phase one does with a load type, and what phase two does.
enum class LoadRead : uint8_t {
    Nothing, Fabric, WeaveOrImage, ColourLibrary, ColourList, PaletteNames, Price, Yarn, YarnPicture, DesignImage,
    LoomLayout, VariantYarn, Conversion, ForeignWeave, Threading, Tech, CardFile, Denting, YarnEffect, Pattern,
    Overlay, HtmlOptions
};
enum class LoadDestination : uint8_t {
    Nothing, FabricFollowUps, ExtractWithLayout, JacquardColour, DoubleLayout, SelvedgeSlot, BlanketFabric,
    BlanketWeave, CardList, MultiImage, HeaderWeave
};
// Where a successful read leaves its path.
enum class LoadPath : uint8_t {
    Nothing, Weaves, Colors, Yarns, Selvedges, Images, Loom, Cards, Conversion, Price, Warp, WarpPattern, WeftPattern,
    Draftings, Denting, HtmlOptions, CardFile
};
struct LoadTypeRow {
    LoadRead read;
    LoadPath path;           // remembered path written by phase one
    uint8_t recent;          // the path goes into the recent-file list
    int8_t titleMode;        // updateWindowTitle mode after a read (-1 none)
    int16_t failureMessage;  // shown when the reader fails (0: the bell)
    LoadDestination destination;
    LoadPath destinationPath;  // remembered path written by phase two
};
// The row of a load type (types above 59 get an empty row).
const LoadTypeRow &loadTypeRow(int type);

// The load type being worked on (set first by the dispatcher).
extern int currentLoadType;
// Set when a load is scheduled or started; cleared at the dispatcher's end.
extern bool loadInProgress;
// The path that waits for the answer to the save-first question.
extern std::string &pendingFabricPath;
// The remembered paths that live only while the program runs.
extern std::string htmlOptionsPath, cardFilePath;
// The card-list (20) and multi-image (100) lists that types 36 and 43 fill.
constexpr int kCardListSlots = 20;
constexpr int kMultiImageSlots = 100;
extern std::string cardListPaths[kCardListSlots];
extern int cardListIndex;
extern std::string multiImagePaths[kMultiImageSlots];
extern int multiImageIndex;
// Set while the cards come from the card list or the multi-image list.
extern int cardsFromLists;
// Set after HTML report options were loaded.
extern int htmlOptionsLoaded;

// What the window side lends the dispatcher (each may be null: no cursor,
// the dispatcher runs at once instead of 10 ms later, no question: the load
// goes on without asking).
struct LoadDispatchHooks {
    void (*busyCursor)(int on);
    void (*schedule)(const char *typeText);     // loadDispatcher(typeText) in 10 ms
    void (*askSaveFirst)();                     // the three-button question (slot 46)
};
void setLoadDispatchHooks(const LoadDispatchHooks &hooks);
// Called after a fabric was read in: windows whose fields hold fabric values
// show the new ones before anything reads the fields back.
extern void (*fabricValuesReplaced)();
// Load type 33 hands the chosen card file to the send window through this.
extern void (*cardToSendHook)(const char *path);
// After a fabric or weave was loaded into a weft-blanket entry (load types
// 34 and 35): the weave window comes to the front when the blanket window's
// toggle says so (set by the window side; may be null).
extern void (*blanketEntryLoaded)();

// The load dialog's OK with the chosen path and the load type as text: the
// path checks, ".gz" and ".zc5" unpacked, the stream opened, the save-first
// question for a modified fabric, then the dispatcher scheduled. 1 when
// scheduled (or the question asked), 0 when refused.
int requestLoad(const char *path, const char *typeText);
// forceFabricCB's work for fabric kind 0..5.
void forceFabric(int kind);
// The fabrics that kinds 0, 1, 2 and 5 reload (first, third, second, current).
extern std::string forcedFabricPaths[3];
// The fabric page: while the three-fabrics setting is on, the second and
// third print fabrics are stacked below the current one; off, the page shows
// the current fabric alone (the names are kept). Kind 3 switches it on only
// while the print makes a page of one fabric (the multi-fabric count is 1;
// the multi-fabric page has a cell per fabric of its own).
extern int threeFabrics;
extern int multiFabricCount;
// The name of page part 1 or 2 of the fabric page, the fabric that force
// load 1 or 2 reads (the third or the second print fabric): empty while the
// three-fabrics setting is off or none was chosen.
const char *fabricPagePartName(int part);

// Opens `path` into the current stream and runs the dispatcher with the load
// type at once. Returns stat's error number for a missing path, the file-type
// bits for a path that is no regular file, 0 when it cannot be opened
// (message 159), else the phase-one reader's result.
int loadFileByType(const char *path, int type);
// The loom layout file of "PATH_LOOM=" (load type 23), which the start-up
// loads when fabrics do not carry their layout; nothing when that path
// names no file.
void loadLoomLayoutFile();
// The dispatcher: the load type as decimal text; the stream must be open on
// the file. Returns the phase-one result (1 read, 0 failed or nothing).
int loadDispatcher(const char *typeText);

// A weave file (a "#BINDING" block) into `entry`, else the file as an image
// (below `limit` in both sizes unless bilevel; at limit 5000 only from a
// loader that reads a first part; vector files never). 1 when filled.
int loadWeaveFile(const char *path, WeaveEntry *entry, int limit, int wantFloats, int wantInterlacing);

// Shows a failure text (the error dialog in the program; standard error
// without one).
extern void (*loadFailureSink)(const char *text);
// The bell.
void loadBell();
