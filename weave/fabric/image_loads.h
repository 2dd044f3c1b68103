// Loads that take images rather than keyword text (a weave as an image, the
// design image, the overlay photographs of the simulation, the yarn picture),
// the yarn-library effect merge and what follows the load of a fabric: the
// further files that the fabric names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "iconio/qiconio.h"

struct BitMatrix;
struct FabricSnapshot;
struct WeaveEntry;
struct YarnRecord;

// 1 for 1, 2, 4, 8 ...; 0 for 0.
int isPowerOfTwo(unsigned n);

// Set while linked yarn files are reloaded (the yarn keeps its name).
extern int keepYarnName;
// The layout-extraction toggle (a weave load extracts through the layout).
extern int extractWithLayout;
// Set while a fabric's weft-blanket files are loaded.
extern int weftBlanketLoading;
// Set while a fabric is being loaded (its follow-ups run).
extern int fabricBeingLoaded;
// Set when the last fabric load changed the fabric it read: with
// RELOAD_CODED= on, a linked TECH file was loaded over it or a linked yarn
// file brought values other than the stored ones. Kept apart from the
// fabric-modified flag, which every load clears; the export batch saves such
// a fabric before exporting it.
extern uint8_t fabricModifiedOnLoad;
// The overprint image that type 44 fills (0 or 1) and the flag that keeps
// its colour entries as they are.
extern int overprintIndex;
extern int keepOverprintColours;
// The keep-colours byte of each overprint image (spin entries 133 and 158).
extern uint8_t overprintKeepColours[2];
// The strengths (percent) of the images; 70 when 0 after a load.
extern int overprintStrength[2], wrinkleStrength, metallicStrength;
// The last image path (yarn pictures, weave images, design images).
extern std::string lastImagePath;

// Loads an image file as weave bits through the bit-plane call-back set: row
// r of the weave is the image's row from the bottom; bilevel bits are taken as
// they are, an indexed pixel is set when R/3 + G/3 + B/3 of its palette entry
// is at most `threshold`, RGB pixels when R + G + B < 256, RGBA pixels also
// when not transparent. 1 done.
int loadImageAsWeave(const char *path, int threshold, BitMatrix *out);

// Load types 0, 1, 19, 37: the stream as a keyword weave, else the file as a
// weave image into the editor. 1 loaded.
int loadWeaveOrImage(int type);
// Set by loadWeaveOrImage: 1 when the file was read as a picture, 0 when as a
// keyword weave or not at all.
extern int weaveOrImageWasPicture;
// Load type 20: the current file name as the design image. 1 loaded.
// `cancellable`: the progress dialog of a large design offers Cancel, which
// stops the load and gives the design back as it was (0 returned).
int loadJacquardImage(bool cancellable = false);
// Load type 17: a yarn picture for the current thread colour.
int loadYarnPicture(const char *path);
// Load types 44, 45 and 56: overprint, wrinkle and metallic images.
int loadOverlayImage(int type, const char *path);

// The icon record of an overprint or wrinkle image: name (the file name),
// width, height, dpi (resolution / 1000), image type (colourType) and the
// transparent index (previewB), with the icon picture that the panels show
// and its own copy of the icon palette.
struct OverlayIcon {
    BrowseImageRecord record{};
    uint8_t palette[768] = {};
    OverlayIcon() = default;
    OverlayIcon(const OverlayIcon &) = delete;
    OverlayIcon &operator=(const OverlayIcon &) = delete;
    ~OverlayIcon() { freeImageI(&record); }
};
// Load type 39: the yarn-library effect line on the stream for the current
// thread colour.
int loadYarnEffect(FILE *stream);

// The ranks of the indices of an indexed image by use, most used first,
// equal counts by lower index; the pixels renumbered by rank. rankOf[i] is
// index i's rank, byRank[r] the index of rank r.
void rankImageIndices(uint8_t *pixels, size_t count, uint8_t rankOf[256], uint8_t byRank[256]);
// One grey byte per pixel of an RGB row: min(255, (306 R + 512 G + 206 B + 512) >> 10).
uint8_t greyOfRgb(int r, int g, int b);
// The mean of the grey bytes, rounded to the nearest integer (0 when empty).
uint8_t meanGrey(const uint8_t *grey, size_t count);
// Merges two effect tables (16 bytes an entry, counts powers of two) as the
// yarn library does: the table with more entries is the target (the old one
// when the counts are equal). Returns 1 when the new table was the target.
int mergeEffectTables(uint8_t *oldTable, int oldCount, uint8_t *newTable, int newCount);
// After a yarn effect line was read into `nu` (the old yarn kept in `old`):
// the two effect tables merged, and `nu` becomes the old yarn with the merged
// table. 0 (nothing changed) when `nu` is not an effect yarn (models 4, 5).
int keepYarnWithMergedEffect(YarnRecord *old, YarnRecord *nu);

// After a fabric load: weft blanket files, overprint images, wrinkle image,
// metallic image, the linked files, then the views.
void loadFabricFollowUps(int type);
// The linked TECH and yarn files (setting RELOAD_CODED=).
void reloadLinkedFiles(int type);
// Loads directory/name (each '/' in the name written as '\') with the load
// type when it is readable. 1 when loaded.
int loadLinkedFile(const char *directory, const char *name, int type);
// Each colour step of the yarn of thread colour `colour` takes the palette
// colour of the same name.
void matchYarnColorNames(int colour);

// After an overprint (44) or wrinkle (45) image was loaded: the simulation
// renders again when `rerender` is set and the window shows it, and the
// command of the image runs (set by the window side). `rerender` is clear
// while a fabric load still has an image of the same kind to come.
extern void (*overlayImageShown)(int type, int rerender);
// The window side's controls of the overlay images; each may be null.
struct OverlayImageUi {
    // Spin entry 133 (image 0) or 158 (image 1) shows the keep-colours byte.
    void (*showKeepColours)(int image);
    // The strength of overprint image k (type 44, slot 248) or of the
    // wrinkle image (type 45, slot 406).
    void (*showStrength)(int type, int image);
    // The wrinkle's toggle (slot 430) set, the wrinkle switched on.
    void (*switchWrinkleOn)();
};
extern OverlayImageUi overlayImageUi;
// Overprint images that a fabric load has still to load.
extern int overprintImagesPending;

// A design image load puts the option menus of the design's repeat factors
// (slots 69 and 71) back on their first entry (set by the window side).
extern void (*designOptionMenusReset)();

// The TECH field's text (slot 446): the TECH file's base name.
extern std::string techFieldText;

// Probes of design image files (a path, size and time already probed is
// not probed again).
extern int designProbeCount;
// A jacquard design is loaded; the probed image type of a file equals the
// design's.
int designImageLoaded();
int probedImageTypeMatchesDesign(const char *path);
// The weave into the marked cells of the editor (mask edit mode).
void fillMaskWithWeave(const BitMatrix *weave, BitMatrix *marks);
// The weave into the double-weave layout's layer matrix.
void layWeaveIntoLayout(WeaveEntry *entry);
