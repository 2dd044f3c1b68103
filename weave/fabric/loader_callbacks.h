// The weaving program's call-back sets for the image load driver: an image
// into the current yarn's effect table (yarn image), into a bit matrix (bit
// plane, and the weave editor's weave with the weave-image end), and into the
// jacquard design image.
#pragma once

struct BitMatrix;

// The matrix the bit-plane set fills; set before each load.
extern BitMatrix *loadTargetMatrix;
// Pixels of palette colours (R/3 + G/3 + B/3) at most this count as set.
extern int darknessThreshold;
// 1 from the design-image start call-back to its end call-back.
extern unsigned char designImageLoading;
// Set by the design image's end call-back when the user stopped its load.
extern int designLoadCancelled;
// The path of the running load (the weave name and the paths come from it)
// and whether it is a weave-file load (PATH_WEAVES= follows it).
extern const char *loadingPath;
extern int weaveFileLoad;
// 0 while the HTML report loads its logos: no bilevel expansion, no full
// update.
extern int designImageFullUpdate;
// Empties the jacquard window's status label at the end of a design load
// (set by the window).
extern void (*clearDesignStatusLabel)();
// The colour table's thread-colour mode (colour/colour_editor.h).
extern int threadColorMode;
// The current yarn's colour for the yarn-image set.
extern int yarnImageColour;
// Called after a weave-image end when the target is the weave editor's weave:
// the window refreshes the weave size (changeDimWeaveCB). May be null.
extern void (*weaveImageLoadedHook)(const char *path);

int yarnImageStartCB(int type, int width, int height, int dpiX, int dpiY, int mulX, int mulY, int bottomUp,
                     unsigned char *palette, unsigned char **buffer, int *bytesPerRow, int *rows, int *advance);
int yarnImageRowsCB(unsigned char *data, int rows, int bytesPerRow, int firstRow);
int yarnImageEndCB(int status);

int bitPlaneStartCB(int type, int width, int height, int dpiX, int dpiY, int mulX, int mulY, int bottomUp,
                    unsigned char *palette, unsigned char **buffer, int *bytesPerRow, int *rows, int *advance);
int bitPlaneRowsCB(unsigned char *data, int rows, int bytesPerRow, int firstRow);
int bitPlaneEndCB(int status);
int weaveImageEndCB(int status);
// The end of the weave-image set for a weave image already in the editor's
// weave: the draft taken from it (shafts = ends, unthreaded), PATH_WEAVES=
// for a weave-file load (`weaveFile` 1), the draft and float checks, the
// redraw and the title.
void finishWeaveImage(const char *path, int weaveFile);

int designImageStartCB(int type, int width, int height, int dpiX, int dpiY, int mulX, int mulY, int bottomUp,
                       unsigned char *palette, unsigned char **buffer, int *bytesPerRow, int *rows, int *advance);
int designImageRowsCB(unsigned char *data, int rows, int bytesPerRow, int firstRow);
int designImageEndCB(int status);

// A bilevel design image becomes a two-colour indexed one: set pixels 0
// (black), clear pixels 1 (white). 0, or 2 when memory runs out.
int expandBilevelDesignImage();

// The image-save timer: its id (0 none) and its call-back's work. A saved
// design image arms it (10 s); a design load cancels it while it is pending.
extern unsigned long imageSaveTimer;
void imageSaveTimerFired();
// Arms the image-save timer for `ms` milliseconds and gives its id, and
// cancels a pending one (set by the window side; null: no timer).
extern unsigned long (*armImageSaveTimer)(int ms);
extern void (*cancelImageSaveTimer)(unsigned long id);
// Arms the timer after a design image was saved (a pending one is replaced).
void startImageSaveTimer();
// Refreshes the fabric view's status text at the end of a design load (set
// by the window side; may be null).
extern void (*refreshViewStatusText)();
