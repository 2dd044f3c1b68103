#include "fabric/load_dispatch.h"
#include "fabric/window_titles.h"
#include "fabric/recent_menus.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "colour/colour_tables.h"
#include "colour/palette_edit.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/current_file.h"
#include "fabric/failure_words.h"
#include "fabric/fabric_file.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_sections.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_writer.h"
#include "fabric/foreign_fabrics.h"
#include "fabric/image_loads.h"
#include "fabric/load_readers.h"
#include "fabric/load_unpack.h"
#include "fabric/save_files.h"
#include "fabric/palette_files.h"
#include "fabric/tech_file.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "fabric/weft_blanket.h"
#include "fabric/wif_faults.h"
#include "qload.h"
#include "fabric/yarn_file.h"
#include "iconio/qiconio.h"
#include "jacquard/card_files_multi.h"
#include "qbase/tempdir.h"
#include "jacquard/card_formats.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "fabric/browse_hooks.h"
#include "jacquard/header_footer.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/weave_panel.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/xt_types.h"

const char *message(int n);
void setFabricModified(int flag);
int fabricHasUnsavedWork();

namespace {
// A fabric open that read a picture or a weave into the open fabric.
bool weaveReplacedInFabricLoad = false;
// The design being loaded was chosen in the file dialog.
bool designChosenInDialog = false;
SavedFabricState savedBeforeWeaveReplaced;
}  // namespace
void beep();
extern uint8_t fabricModified;

// Calls into the windows of other parts of the program (Wc callbacks).
void weftBlanketCB(Widget, XtPointer, XtPointer);
void consumptionCB(Widget, XtPointer, XtPointer);
void changeColorCB(Widget, XtPointer, XtPointer);
void doColorListCB(Widget, XtPointer, XtPointer);
void setWeavesSelectionCB(Widget, XtPointer, XtPointer);
void extractWeaveUsingLayoutCB(Widget, XtPointer, XtPointer);
void multiFileSaveCB(Widget, XtPointer, XtPointer);
void multiImageConvertCB(Widget, XtPointer, XtPointer);

void (*loadFailureSink)(const char *text) = nullptr;

int currentLoadType = 0;
bool loadInProgress = false;
std::string &pendingFabricPath = pendingLoadFileName;
std::string cardFilePath;  // the HTML-options path is the shell's (start state)
std::string cardListPaths[kCardListSlots];
int cardListIndex = 0;
std::string multiImagePaths[kMultiImageSlots];
int multiImageIndex = 0;
// Set while the multi-image conversion loads its images (not recent files).
int multiImageLoadFlag = 0;
int cardsFromLists = 0;
int htmlOptionsLoaded = 0;
std::string forcedFabricPaths[3];
int threeFabrics = 0;
int multiFabricCount = 1;


namespace {

LoadDispatchHooks hooks{};

void showFailure(const std::string &text) {
    if (loadFailureSink)
        loadFailureSink(text.c_str());
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// A packed file that did not unpack: the system's error, else its content.
std::string unpackFailureText(const std::string &path) {
    const int why = errno;
    std::string cause = why ? systemErrorWords(why) : fileReadCause(path);
    if (cause.empty()) cause = loaderCodeWords(7);
    return fileFailureText(message(159), path, cause);
}

void busy(int on) {
    if (hooks.busyCursor) hooks.busyCursor(on);
}

void callWc(void (*cb)(Widget, XtPointer, XtPointer), const char *client) {
    cb(nullptr, const_cast<char *>(client), nullptr);
}

using R = LoadRead;
using P = LoadPath;
using D = LoadDestination;

// Both tables, one row per load type 0..59.
constexpr LoadTypeRow kRows[kLoadTypes] = {
    /* 0 */ {R::Fabric, P::Nothing, 0, -1, 150, D::FabricFollowUps, P::Nothing},
    /* 1 */ {R::WeaveOrImage, P::Nothing, 0, -1, 0, D::ExtractWithLayout, P::Nothing},
    /* 2 */ {R::ColourLibrary, P::Colors, 0, 2, 148, D::Nothing, P::Nothing},
    /* 3 */ {R::Nothing, P::Nothing, 0, -1, 0, D::JacquardColour, P::Weaves},
    /* 4 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 5 */ {R::Nothing, P::Nothing, 0, -1, 0, D::DoubleLayout, P::Weaves},
    /* 6 */ {R::ColourList, P::Colors, 0, -1, 0, D::Nothing, P::Nothing},
    /* 7 */ {R::PaletteNames, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 8 */ {R::Price, P::Price, 0, -1, 0, D::Nothing, P::Nothing},
    /* 9 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 10 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 11 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 12 */ {R::Yarn, P::Yarns, 0, -1, 1047, D::Nothing, P::Nothing},
    /* 13 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 14 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 15 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 16 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 17 */ {R::YarnPicture, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 18 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 19 */ {R::WeaveOrImage, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 20 */ {R::DesignImage, P::Images, 0, 20, 0, D::Nothing, P::Nothing},
    /* 21 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 22 */ {R::Nothing, P::Nothing, 0, -1, 0, D::SelvedgeSlot, P::Selvedges},
    /* 23 */ {R::LoomLayout, P::Loom, 0, 23, 0, D::Nothing, P::Nothing},
    /* 24 */ {R::VariantYarn, P::Yarns, 0, -1, 1047, D::Nothing, P::Nothing},
    /* 25 */ {R::Conversion, P::Conversion, 0, -1, 0, D::Nothing, P::Nothing},
    /* 26 */ {R::ForeignWeave, P::Cards, 1, 1, 0, D::Nothing, P::Nothing},
    /* 27 */ {R::Threading, P::Draftings, 0, -1, 0, D::Nothing, P::Nothing},
    /* 28 */ {R::Tech, P::Warp, 1, -1, 863, D::Nothing, P::Nothing},
    /* 29 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 30 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 31 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 32 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 33 */ {R::CardFile, P::Cards, 0, -1, 0, D::Nothing, P::Nothing},
    /* 34 */ {R::Nothing, P::Nothing, 0, -1, 0, D::BlanketFabric, P::Nothing},
    /* 35 */ {R::Nothing, P::Nothing, 0, -1, 0, D::BlanketWeave, P::Weaves},
    /* 36 */ {R::Nothing, P::Nothing, 0, -1, 0, D::CardList, P::Nothing},
    /* 37 */ {R::WeaveOrImage, P::Nothing, 0, -1, 0, D::ExtractWithLayout, P::Nothing},
    /* 38 */ {R::Denting, P::Denting, 0, -1, 0, D::Nothing, P::Nothing},
    /* 39 */ {R::YarnEffect, P::Yarns, 0, -1, 0, D::Nothing, P::Nothing},
    /* 40 */ {R::Pattern, P::WarpPattern, 0, -1, 160, D::Nothing, P::Nothing},
    /* 41 */ {R::Pattern, P::WeftPattern, 0, -1, 160, D::Nothing, P::Nothing},
    /* 42 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 43 */ {R::Nothing, P::Nothing, 0, -1, 0, D::MultiImage, P::Nothing},
    /* 44 */ {R::Overlay, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 45 */ {R::Overlay, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 46 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 47 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 48 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 49 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 50 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 51 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 52 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 53 */ {R::Nothing, P::Nothing, 0, -1, 0, D::HeaderWeave, P::Nothing},
    /* 54 */ {R::HtmlOptions, P::HtmlOptions, 0, 54, 0, D::Nothing, P::Nothing},
    /* 55 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 56 */ {R::Overlay, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 57 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 58 */ {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing},
    /* 59 */ {R::LoomLayout, P::Loom, 0, -1, 0, D::Nothing, P::Nothing},
};
constexpr LoadTypeRow kEmptyRow = {R::Nothing, P::Nothing, 0, -1, 0, D::Nothing, P::Nothing};

void rememberPath(LoadPath p, const std::string &path) {
    static const struct {
        LoadPath path;
        SetupKey key;
    } keys[] = {
        {P::Weaves, SK_PATH_WEAVES},       {P::Colors, SK_PATH_COLORS},
        {P::Yarns, SK_PATH_YARNS},         {P::Selvedges, SK_PATH_SELVEDGES},
        {P::Images, SK_PATH_IMAGES},       {P::Loom, SK_PATH_LOOM},
        {P::Cards, SK_PATH_CARDS},         {P::Conversion, SK_PATH_CONVERSION},
        {P::Price, SK_PATH_PRICE},         {P::Warp, SK_PATH_WARP},
        {P::WarpPattern, SK_PATH_WARP_PATTERN}, {P::WeftPattern, SK_PATH_WEFT_PATTERN},
        {P::Draftings, SK_PATH_DRAFTINGS}, {P::Denting, SK_PATH_DENTING},
    };
    if (p == P::HtmlOptions) {
        htmlOptionsPath = path;
        return;
    }
    if (p == P::Loom) windowTitleState.loomLayoutPath = path;
    if (p == P::CardFile) {
        cardFilePath = path;
        return;
    }
    for (const auto &k : keys)
        if (k.path == p) setSetupPath(k.key, path.c_str());
}

std::string baseNameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Into the history of the kind the recent-file menus load it back with.
void addRecent(const std::string &path, int type) { addRecentOfLoad(path, type); }

// Type 59: the loom layout of a fabric file starts at its "#LOOM_LAYOUT"
// line (the whole file when it has none).
void seekToLoomLayout(FILE *s) {
    char *line = sharedLineBuffer;
    char *value = nullptr;
    long at = 0;
    while (true) {
        const long here = std::ftell(s);
        if (!readTrimmedLine(s, 1, line, &value)) break;
        if (matchTextTag(line, 95)) {
            at = here;
            break;
        }
    }
    std::fseek(s, at, SEEK_SET);
}

// One line, trailing blanks cut, parsed by the yarn reader into the yarns
// and colours of `colour`.
int readOneYarn(FILE *s, int colour, YarnRecord *yarns, ColorEntry *colours) {
    char *value = nullptr;
    currentFile.status = readTrimmedLine(s, 1, sharedLineBuffer, &value);
    if (!currentFile.status) return 0;
    // A single-yarn read fills the first record it is given: the colour's.
    return readYarnSection(sharedLineBuffer, &currentFile.status, 1, 1, colour, yarns + colour, colours + colour, 250, 0,
                           s, 0);
}

// The open fabric, kept in a private file while a fabric file is read over
// it, with what names it: a read that fails gives it back as it was.
struct KeptFabric {
    std::string copy;   // empty: nothing kept
    std::string path;   // the fabric's path ("PATH_FABRIC=")
    uint8_t modified = 0;
    // The yarns as they are: a draft's yarns (a WIF's) hold values that a
    // fabric file gives its defaults.
    std::vector<YarnRecord> yarns;
};

// Only a file that begins as a fabric file is read over the open fabric
// (anything else leaves it before a change).
bool beginsAsFabricFile(FILE *s) {
    if (!s) return false;
    const long at = std::ftell(s);
    char *value = nullptr;
    const bool fabric = readTrimmedLine(s, 1, sharedLineBuffer, &value) &&
                        (matchTextTag(sharedLineBuffer, 43) || matchTextTag(sharedLineBuffer, 44));
    std::fseek(s, at, SEEK_SET);
    return fabric;
}

KeptFabric keepOpenFabric() {
    KeptFabric k;
    k.path = setupPath(SK_PATH_FABRIC) ? setupPath(SK_PATH_FABRIC) : "";
    k.modified = fabricModified;
    k.copy = qbase::makeTempFile("open-fabric", ".qlf");
    if (!k.copy.empty() && !writeFabricCopy(k.copy, k.path)) {
        ::unlink(k.copy.c_str());
        k.copy.clear();
    }
    if (!k.copy.empty()) {
        k.yarns.resize(kYarnRecords);
        for (int i = 0; i < kYarnRecords; ++i) copyYarn(&yarnTable[i], &k.yarns[size_t(i)]);
    }
    return k;
}

// Reads the kept copy back in the place of the failed file, under the
// fabric's own path (no new recent file, the same name). True when it read.
bool bringBackOpenFabric(const KeptFabric &k) {
    if (k.copy.empty()) return false;
    FILE *copy = std::fopen(k.copy.c_str(), "r");
    if (!copy) return false;
    FILE *failed = currentFile.stream;
    const std::string failedName = currentFile.fileName;
    currentFile.stream = copy;
    currentFile.fileName = k.path;
    const int r = readFabricFile();
    std::fclose(copy);
    currentFile.stream = failed;
    currentFile.fileName = failedName;
    if (!k.path.empty()) setFabricPath(k.path.c_str());
    if (r > 0)
        for (size_t i = 0; i < k.yarns.size() && i < size_t(kYarnRecords); ++i) copyYarn(&k.yarns[i], &yarnTable[i]);
    return r > 0;
}

void dropKeptFabric(KeptFabric &k) {
    if (!k.copy.empty()) ::unlink(k.copy.c_str());
    k.copy.clear();
    for (YarnRecord &y : k.yarns) freeYarn(&y, 1);
    k.yarns.clear();
}

// Set while a failed fabric read gave the open fabric back: its modified
// mark, which the fabric's follow-ups would clear, is set again at the end.
int restoredModified = -1;

int isThreadColour() { return currentColorKind == 1 && currentColorIndex >= 0 && currentColorIndex < 50; }

// Phase one: the reader of the load type. Returns 1 read, 0 not.
int readByType(int type, const std::string &path) {
    const LoadTypeRow &row = loadTypeRow(type);
    FILE *s = currentFile.stream;
    int r = 0;
    switch (row.read) {
    case R::Nothing: return 0;
    case R::Fabric:
        // A WIF file (not begun as a fabric file is) is read as one.
        // A WIF that does not load whole may still be an image.
        if (readsAsWif(path.c_str())) {
            std::string cause;
            if (loadWifByType(path.c_str(), &cause) == 1) {
                // A draft opened as the fabric is one of the recent fabrics.
                if (!multiImageLoadFlag) addRecent(path, kLoadFabric);
                if (fabricValuesReplaced) fabricValuesReplaced();
                return 1;
            }
            // A file that is no WIF at all is named as such, whatever the
            // image path makes of it. As for any fabric, the weave it
            // replaces is one undo step away.
            saveUndoSnapshot();
            savedBeforeWeaveReplaced = savedFabricState();
            r = loadWeaveOrImage(0);
            // Mended: the weave read in place of the draft replaced the open
            // fabric's weave, a change to save as for any other picture read
            // by a fabric open; left unmarked, the next open asked nothing
            // and the replaced weave was lost without a word.
            weaveReplacedInFabricLoad = r > 0;
            if (!looksLikeWif(path))
                showFailure(std::string(message(290)) + " (WIF)\n" + (r > 0 ? std::string(message(1298)) + "\n" : "") +
                            path + ": " + cause);
            return r > 0;
        }
        {
            KeptFabric kept;
            if (beginsAsFabricFile(s)) kept = keepOpenFabric();
            saveUndoSnapshot();
            r = readFabricFile();
            if (r == 0 && bringBackOpenFabric(kept)) {
                // The damaged file changed nothing: the open fabric is read
                // back whole, with its name and its modified mark.
                restoredModified = kept.modified;
                setFabricModified(kept.modified);
                if (fabricValuesReplaced) fabricValuesReplaced();
                showFailure(fileFailureText(message(150), path, loadFailureCause(path, LOADER_DAMAGED)));
                dropKeptFabric(kept);
                return 0;
            }
            dropKeptFabric(kept);
        }
        if (r > 0) {
            setFabricModified(0);
            if (fabricValuesReplaced) fabricValuesReplaced();
        } else if (r == 0) {
            setFabricModified(1);
            showFailure(fileFailureText(message(150), path, loadFailureCause(path, LOADER_DAMAGED)));
        } else {
            std::string lower = path;
            for (char &c : lower) c = char(std::tolower((unsigned char)c));
            const auto ends = [&](const char *t) {
                return lower.size() >= std::strlen(t) && lower.compare(lower.size() - std::strlen(t), std::string::npos, t) == 0;
            };
            const int kind = ends(".dby") ? 2 : ends(".dis") ? 3 : 0;
            const int foreign = kind && path.size() > 4 ? loadForeignFabric(path.c_str(), kind) : 0;
            if (foreign > 0) {
                if (!multiImageLoadFlag) addRecent(path, kLoadFabric);
                if (fabricValuesReplaced) fabricValuesReplaced();
                return 1;
            }
            // An archive of which no member opens ends with its own lines.
            if (foreign == kForeignNothingOpened) {
                showFailure(std::string(message(1334)) + "\n" + path);
                return 0;
            }
            // An archive refused unopened (a member too large): said, with
            // the member, and not read as an image either.
            if (foreign < 0) {
                showFailure(std::string(message(291)) + "\n" + foreignArchiveRefusal + "\n" + path);
                return 0;
            }
            // Any other file (or a foreign one that did not read) may be an
            // image or a weave: it becomes the open fabric's weave, as said.
            savedBeforeWeaveReplaced = savedFabricState();
            r = loadWeaveOrImage(0);
            // A picture is said to be one; a weave file is the weave the
            // open fabric takes, as the program always did.
            if (r > 0 && weaveOrImageWasPicture) showFailure(std::string(message(1298)) + "\n" + path);
            // Either way the open fabric's weave is replaced: a change to
            // save, not a fabric opened (the follow-ups leave it so).
            weaveReplacedInFabricLoad = r > 0;
        }
        return r > 0;
    case R::WeaveOrImage:
        // A WIF opened as a weave is read as the fabric it opens as: its
        // draft, colours and spacing, as an earlier request asked (a new
        // user's WIF opened from the File menu keeps the file's threading,
        // lifting plan and colours). Taken as an image, the weave only, the
        // file's draft would be replaced by one derived from the picture.
        if (type == kLoadWeave && readsAsWif(path.c_str())) {
            std::string cause;
            r = loadWifByType(path.c_str(), &cause) == 1;
            if (!r) {
                showFailure(fileFailureText(message(151), path, cause));
                return 0;
            }
            rememberPath(P::Weaves, path);
            addRecent(path, type);
            // A weave opened changes the open fabric: its changes are not
            // taken for saved.
            setFabricModified(1);
            return 1;
        }
        return loadWeaveOrImage(type);
    case R::ColourLibrary:
        r = loadPaletteByType(path.c_str()) == 1;
        if (!r) return 0;  // the reader told why
        callWc(doColorListCB, "6");
        callWc(changeColorCB, "3");
        break;
    case R::ColourList: {
        // The table window shows the count of a table the list enlarged, and
        // the colour editor the colours read, even when the list stops early.
        colourTableEnlarged = [] {
            rememberedPaletteCount = paletteColorCount;
            callWc(doColorListCB, "6");
        };
        static bool listEnded;
        listEnded = false;
        colourListEnded = [] { listEnded = true; };
        r = loadColorListByType(path.c_str()) == 1;
        colourTableEnlarged = colourListEnded = nullptr;
        if (listEnded) callWc(changeColorCB, "3");
        if (!r) return 0;
        break;
    }
    case R::PaletteNames:
        r = loadPaletteNamesByType(path.c_str()) == 1;
        if (!r) return 0;
        callWc(doColorListCB, "6");
        break;
    case R::Price:
        r = readPriceSection(s, 1, 1) == 1;
        if (r) callWc(consumptionCB, "0");
        break;
    case R::Yarn: {
        if (!isThreadColour()) {
            loadBell();
            return 0;
        }
        const int c = currentColorIndex;
        r = readOneYarn(s, c, yarnTable, ThreadColorTable);
        if (r && !keepYarnName) {
            std::string name = baseNameOf(path);
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos && dot > 0) name.resize(dot);
            for (char &ch : name)
                if (ch == '\\') ch = '/';
            std::free(yarnTable[c].name);
            yarnTable[c].name = strdup(name.c_str());
        }
        if (r) {
            // The shades follow the yarn's colours.
            prepareShadedColors(1);
            callWc(consumptionCB, "0");
            callWc(changeColorCB, "3");
        }
        break;
    }
    case R::YarnPicture: r = loadYarnPicture(path.c_str()); return r;
    case R::DesignImage: {
        const bool chosenInDialog = designChosenInDialog;
        designChosenInDialog = false;
        // A design opened alone may be stopped: nothing else waits on it.
        r = loadJacquardImage(true);
        // The reader rang the bell when no loader took the file; a file that
        // a loader refused has its message.
        if (!r) return 0;
        // The conversion controls follow the new design (a design closed
        // before, as the weft blanket does, left them insensitive).
        if (r) callWc(setWeavesSelectionCB, "0");
        // The design is named in the titles by its file; one chosen in the
        // file dialog is shown where it is worked on, the jacquard window
        // (as the image browser and the recent designs show theirs).
        designImage.fileName = path;
        if (chosenInDialog && browseHooksUi.showDesignWindow) browseHooksUi.showDesignWindow();
        break;
    }
    case R::LoomLayout: {
        if (type == kLoadFabricLoomLayout) seekToLoomLayout(s);
        char *value = nullptr;
        if (readTrimmedLine(s, 1, sharedLineBuffer, &value)) r = readLoomLayoutSection() == 1;
        if (!r) {
            loadBell();
            return 0;
        }
        break;
    }
    case R::VariantYarn: {
        // Into the colourway cell chosen in the variants window: the current
        // colourway's yarn of the current colour, unless it is protected.
        const int c = currentColorIndex, n = currentVariant();
        VariantRecord *v = currentColorKind == kVariantColor && c >= 0 && c < kVariantYarns && n >= 0 &&
                                   n < int(variantTable.size())
                               ? variantTable[size_t(n)].get()
                               : nullptr;
        if (!v || !v->colors || currentVariantProtected()) {
            loadBell();
            return 0;
        }
        char *value = nullptr;
        currentFile.status = readTrimmedLine(s, 1, sharedLineBuffer, &value);
        r = currentFile.status && readYarnSection(sharedLineBuffer, &currentFile.status, 1, 1, c, v->yarns + c,
                                                  v->colors + c, kVariantYarns, 0, s, 0);
        if (r && !keepYarnName) {
            std::string name = baseNameOf(path);
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos && dot > 0) name.resize(dot);
            for (char &ch : name)
                if (ch == '\\') ch = '/';
            std::free(v->yarns[c].name);
            v->yarns[c].name = strdup(name.c_str());
        }
        if (r) {
            countYarnColors(v, c);
            rematchVariantYarnColors(v, c);
            v->changed = true;
            loadColorsFromVariant();
            callWc(consumptionCB, "0");
            callWc(changeColorCB, "3");
            // The fabric takes the colourway: every view and both lists.
            redisplayAll();
            if (variantWindowHooks.redrawLists) variantWindowHooks.redrawLists();
        }
        break;
    }
    case R::Conversion:
        r = loadConversionSettingsByType(path.c_str()) == 1;
        // The weave selection and assignment are shown again also after a
        // read that failed (the reader rang the bell): one that failed after
        // "CONVERSION_TYPE=" has freed every assignment weave.
        callWc(setWeavesSelectionCB, "0");
        refreshWeaveAssignment(1);
        if (!r) return 0;
        break;
    case R::ForeignWeave:
        // The own weave file, else the own lifting-plan file and the loom
        // control files of others.
        r = readWeaveSection(fabricReaderSettings.saveSelvedgeInWeave) == 1;
        if (!r && s) {
            std::rewind(s);
            currentFile.status = 1;
            r = loadLiftingPlanChainByType(path.c_str()) == 1;
        }
        if (r) {
            std::string name = baseNameOf(path);
            weaveState.weaveName = name;
            cardNameTexts[0] = name;
            const size_t dot = name.rfind('.');
            cardNameTexts[1] = dot == std::string::npos ? name : name.substr(0, dot);
            if (showCardNameText) {
                showCardNameText(495, cardNameTexts[0].c_str());
                showCardNameText(133, cardNameTexts[1].c_str());
            }
        } else {
            return 0;  // the reader rang the bell
        }
        break;
    case R::Threading:
        r = loadThreadingFile() == 1;
        // The threading is named after its file (saved as DRAFTING_CODE=).
        if (r) weaveState.draftingCode = baseNameOf(path);
        break;
    case R::Tech:
        r = loadTechFile() == 1;
        if (r) {
            // The TECH field names the file: a fabric's linked TECH file is
            // reloaded from it, and the TECH save writes under it.
            techFieldText = baseNameOf(path);
            if (showCardNameText) showCardNameText(446, techFieldText.c_str());
        }
        if (r && fabricValuesReplaced) fabricValuesReplaced();
        break;
    case R::CardFile:
        cardsFromLists = 0;
        r = 1;
        if (cardToSendHook) cardToSendHook(path.c_str());
        break;
    case R::Denting:
        r = loadDentingFile() == 1;
        // The denting is named after its file, as long as the field holds.
        if (r) fabricProperties.dentingCode = baseNameOf(path).substr(0, 49);
        break;
    case R::YarnEffect: r = loadYarnEffect(s); return r;
    case R::Pattern: {
        const int side = type - kLoadWarpPattern;
        r = readStoredPattern(side, nullptr, s) == 1;
        if (r) {
            // The pattern is the stored pattern of that name.
            const std::string name = baseNameOf(path);
            (side ? fabricProperties.weftPatternCode : fabricProperties.warpPatternCode) = name;
            storedPatternNames[side] = name;
            if (patternFieldUi.infoLabel) patternFieldUi.infoLabel();
        }
        break;
    }
    case R::Overlay: return loadOverlayImage(type, path.c_str());
    case R::HtmlOptions: {
        char *value = nullptr;
        int lineNumber = 0;
        r = readTrimmedLine(s, 1, sharedLineBuffer, &value) && readHtmlOptionKeys(s, &value, &lineNumber) >= 0;
        if (!r) {
            loadBell();
            return 0;
        }
        htmlOptionsLoaded = 1;
        // The options hold settings the weave menus show (the units too).
        if (setupWriteLinks.updateWeaveMenus) setupWriteLinks.updateWeaveMenus(0);
        break;
    }
    }
    if (!r) {
        if (row.failureMessage)
            showFailure(message(row.failureMessage));
        else if (row.read != R::ColourList && row.read != R::PaletteNames)
            loadBell();
        return 0;
    }
    rememberPath(row.path, path);
    if (row.recent && !multiImageLoadFlag) addRecent(path, type);
    if (row.titleMode >= 0) updateWindowTitle(path.c_str(), row.titleMode);
    return 1;
}

// The common end's paste: a weave loaded while a selection is shown lands in
// the selection (or in the marks).
void pasteIntoSelection(int type, const std::string &path) {
    if (!weaveState.weaveEditState || (type != kLoadWeave && type != kLoadCardWeave)) return;
    WeaveEntry &e = loomWeaves[kLoomScratchSlot];
    if (loadWeaveFile(path.c_str(), &e, 65533, 0, 0)) {
        if (maskEditMode)
            fillMaskWithWeave(&e.matrix, &floatMarks);
        else
            pasteIntoWeave(&e.matrix);
    }
    freeWeaveEntry(&e);
    setSetupPath(SK_PATH_WEAVES, path.c_str());
    // The editor shows the pasted weave; with the editor closed the other
    // views show it.
    if (!weaveEditorUi.windowMapped || weaveEditorUi.windowMapped(kEditorMappedFlag))
        redrawWeaveEditor();
    else
        redisplayAll();
}

// Phase two: where the read goes.
void sendToDestination(int type, const std::string &path) {
    const LoadTypeRow &row = loadTypeRow(type);
    WeaveEntry &scratch = loomWeaves[kLoomScratchSlot];
    switch (row.destination) {
    case D::Nothing: break;
    case D::FabricFollowUps:
        loadFabricFollowUps(type);
        if (weaveReplacedInFabricLoad) {
            weaveReplacedInFabricLoad = false;
            restoreSavedFabricState(savedBeforeWeaveReplaced);
            setFabricModified(1);
        }
        break;
    case D::ExtractWithLayout:
        if (extractWithLayout) callWc(extractWeaveUsingLayoutCB, "1");
        break;
    case D::JacquardColour:
    case D::SelvedgeSlot:
    case D::HeaderWeave: {
        // The jacquard colour's, the selvedge slot's or the header slot's
        // weave, read into the scratch entry first.
        const int loaded = loadWeaveFile(path.c_str(), &scratch, 65533, 1, 0);
        // The jacquard window goes on to the next colour whether or not the
        // weave read (a weave taken moves it on itself).
        if (!loaded && row.destination == D::JacquardColour) selectNextJacquardColor();
        if (loaded) {
            std::free(scratch.name);
            scratch.name = strdup(baseNameOf(path).c_str());
            if (row.destinationPath != P::Nothing) rememberPath(row.destinationPath, path);
            if (row.destination == D::JacquardColour) {
                addRecent(path, type);
                takeWeaveForCurrentColour(&scratch, scratch.name);
            }
            if (row.destination == D::SelvedgeSlot) {
                // Into the loom weave selected in the loom output window,
                // read again there (entries 0 and 5 take the file's threading
                // for the selvedges); a file that did not read leaves it as
                // it was.
                const int slot = selectedLoomWeave;
                bool taken = false;
                if (slot >= 0 && slot < kLoomWeaveCount && slot != kLoomScratchSlot) {
                    WeaveEntry &target = loomWeaves[slot];
                    if (loadWeaveFile(path.c_str(), &target, 65533, 1, 0)) {
                        std::free(target.name);
                        target.name = strdup(baseNameOf(path).c_str());
                        taken = true;
                    }
                }
                redrawLoomWeaves();
                // Slot 8's weave, once it is read into the slot, sets the
                // jacquard format up again.
                if (taken && slot == 8) loomOutputCommand(414);
            }
            if (row.destination == D::HeaderWeave) {
                // Into the selected band of the header/footer preview.
                copyWeaveEntry(&scratch, &headerFooterWeaves[headerFooterBand]);
                redrawHeaderFooterPreview();
            }
        }
        break;
    }
    case D::DoubleLayout:
        if (loadWeaveFile(path.c_str(), &scratch, 65533, 0, 0)) {
            saveUndoSnapshot();
            layWeaveIntoLayout(&scratch);
            freeWeaveEntry(&scratch);
            rememberPath(P::Weaves, path);
            addRecent(path, type);
            // An open float window shows the histogram of the weave laid in.
            if (weaveEditorUi.windowMapped && weaveEditorUi.windowMapped(kFloatWindow)) updateFloatHistogramView();
        }
        redisplayAll();
        break;
    case D::BlanketFabric:
    case D::BlanketWeave: {
        // A weave may also go to the two references (entries 80 and 81).
        const int n = weftBlanket.selection;
        const int limit = row.destination == D::BlanketWeave ? kBlanketFabrics + kBlanketReferences : kBlanketFabrics;
        if (n < 0 || n >= limit) break;
        FabricSnapshot &e = weftBlanket.entries[n];
        int ok = 0;
        if (row.destination == D::BlanketWeave) {
            // The entry becomes an empty fabric ("6") around the weave read,
            // so the weave is put in after that.
            WeaveEntry weave;
            ok = loadWeaveFile(path.c_str(), &weave, 65533, 0, 0);
            if (ok) {
                callWc(weftBlanketCB, "6");
                freeWeaveEntry(&e.weave);
                copyWeaveEntry(&weave, &e.weave);
                std::free(e.weave.name);
                e.weave.name = strdup(baseNameOf(path).c_str());
                rememberPath(P::Weaves, path);
            }
            freeWeaveEntry(&weave);
        } else {
            ok = readTechFile(path.c_str(), &e) > 0;
        }
        if (ok) {
            e.path = path;
            e.fileName = baseNameOf(path);
            e.fileFlag = row.destination == D::BlanketFabric ? 1 : 2;
            if (row.destination == D::BlanketFabric) callWc(weftBlanketCB, "7");
            callWc(weftBlanketCB, "38");
            callWc(weftBlanketCB, "3");
            if (!weftBlanketLoading) callWc(weftBlanketCB, "27");
            if (blanketEntryLoaded) blanketEntryLoaded();
        }
        break;
    }
    case D::CardList: {
        FabricSnapshot scratchSnapshot;
        if (readTechFile(path.c_str(), &scratchSnapshot) > 0) {
            cardListPaths[cardListIndex] = path;
            multiFileRowFilled(cardListIndex);
            cardListIndex = (cardListIndex + 1) % kCardListSlots;
            callWc(multiFileSaveCB, "3");
        }
        freeFabricSnapshot(&scratchSnapshot, 1);
        break;
    }
    case D::MultiImage:
        if (designImageLoaded() && probedImageTypeMatchesDesign(path.c_str())) {
            multiImagePaths[multiImageIndex] = path;
            callWc(multiImageConvertCB, "13");
            callWc(multiImageConvertCB, "3");
            multiImageIndex = (multiImageIndex + 1) % kMultiImageSlots;
        }
        break;
    }
}

}  // namespace

const LoadTypeRow &loadTypeRow(int type) { return type >= 0 && type < kLoadTypes ? kRows[type] : kEmptyRow; }

void setLoadDispatchHooks(const LoadDispatchHooks &h) { hooks = h; }

void (*fabricValuesReplaced)() = nullptr;

void (*cardToSendHook)(const char *path) = nullptr;
void (*blanketEntryLoaded)() = nullptr;

void loadBell() { beep(); }

int loadDispatcher(const char *typeText) {
    const int type = typeText ? std::atoi(typeText) : 0;
    const FileOperationScope active;
    currentLoadType = type;
    takeSelvedgeSettings();
    if (!sharedLineBuffer) initTextTagLengths();
    const std::string path = currentFile.fileName;
    int r = 0;
    if (type >= 0 && type < kLoadTypes) r = readByType(type, path);
    // The loads that phase two starts run the dispatcher again.
    const int modifiedMark = restoredModified;
    restoredModified = -1;
    // The common end.
    if (currentFile.stream) {
        const int closed = std::fclose(currentFile.stream);
        currentFile.stream = nullptr;
        if (closed != 0) showFailure(message(146));
    }
    pasteIntoSelection(type, path);
    if (type >= 0 && type <= 53) sendToDestination(type, path);
    if (modifiedMark >= 0) setFabricModified(modifiedMark);
    if (!weftBlanketLoading && weftBlanket.exists) callWc(weftBlanketCB, "4");
    busy(0);
    loadInProgress = false;
    return r;
}

int loadFileByType(const char *path, int type) {
    if (!path) return 0;
    // A path that does not exist or is no regular file returns quietly (a
    // start without a fabric of its own names a default path).
    struct stat st;
    if (stat(path, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return int(st.st_mode & S_IFMT);
    if (!openCurrentFile(path)) {
        showFailure(fileFailureText(message(159), path, systemErrorWords(errno)));
        return 0;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", type);
    return loadDispatcher(text);
}

// The file that waited for the answer to the save-first question: loaded as
// a chosen fabric.
void loadPendingBrowserFile(const char *path) { loadFileByType(path, kLoadFabric); }

void loadLoomLayoutFile() {
    const std::string path = setupPath(SK_PATH_LOOM);
    if (!path.empty()) loadFileByType(path.c_str(), kLoadLoomLayout);
}

int requestLoad(const char *chosen, const char *typeText) {
    if (loadInProgress || !chosen) return 0;
    std::string path = chosen;
    const int type = typeText ? std::atoi(typeText) : 0;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        // A name chosen with ".gz" that is unpacked already.
        const std::string bare = path.substr(0, path.size() - 3);
        if (isGzipName(path) && stat(bare.c_str(), &st) == 0) {
            path = bare;
        } else {
            showFailure(std::string(message(144)) + "\n" + path);
            return 0;
        }
    }
    if (!S_ISREG(st.st_mode)) {
        showFailure(std::string(message(147)) + "\n" + path);
        return 0;
    }
    if (isGzipName(path)) {
        if (access(path.c_str(), W_OK) == 0) {
            const std::string bare = path.substr(0, path.size() - 3);
            errno = 0;
            if (!unpackFileTo(path, bare)) {
                showFailure(unpackFailureText(path));
                return 0;
            }
            path = bare;
        } else {
            std::printf("no write access\n");
            std::fflush(stdout);
        }
    }
    if (isPackedCardName(path) && access(path.c_str(), W_OK) == 0) {
        const std::string cards = unpackedCardName(path);
        errno = 0;
        if (!unpackFileTo(path, cards)) {
            showFailure(unpackFailureText(path));
            return 0;
        }
        path = cards;
    }
    if (!openCurrentFile(path.c_str())) {
        showFailure(fileFailureText(message(159), path, systemErrorWords(errno)));
        return 0;
    }
    if (type == kLoadFabric && hooks.askSaveFirst && fabricHasUnsavedWork()) {
        pendingLoadFileName = path;
        pendingLoadFileSet = true;
        pendingLoadAction = nullptr;
        hooks.askSaveFirst();
        return 1;
    }
    if (type != kLoadColourList) busy(1);
    designChosenInDialog = type == kLoadDesignImage;
    loadInProgress = true;
    static char client[16];
    std::snprintf(client, sizeof client, "%d", type);
    if (hooks.schedule)
        hooks.schedule(client);
    else
        loadDispatcher(client);
    return 1;
}

const char *fabricPagePartName(int part) {
    if (!threeFabrics || (part != 1 && part != 2)) return "";
    return forcedFabricPaths[part == 1 ? 2 : 1].c_str();
}

void forceFabric(int kind) {
    switch (kind) {
    case 0: currentFile.fileName = forcedFabricPaths[0]; break;
    case 1: currentFile.fileName = forcedFabricPaths[2]; break;
    case 2: currentFile.fileName = forcedFabricPaths[1]; break;
    case 5: currentFile.fileName = setupPath(SK_PATH_FABRIC); break;
    case 3:
        if (multiFabricCount == 1) threeFabrics = 1;
        [[fallthrough]];
    case 4:
        forcedFabricPaths[1].clear();
        forcedFabricPaths[2].clear();
        return;
    default: break;
    }
    const std::string path = currentFile.fileName;
    if (!openCurrentFile(path.c_str())) {
        showFailure(fileFailureText(message(159), path, systemErrorWords(errno)));
        return;
    }
    busy(1);
    loadInProgress = true;
    loadDispatcher("0");
}
