// The weaving program's image load driver: every raster image, loom, card and
// CAD file is read through libQload by this one driver, which detects the
// loader, tries the others when it fails, hands the rows to the caller's three
// call-backs and reports failures with numbered messages. Logic only: the
// error dialog and the time-outs of the X side are reached through hooks.
#pragma once

// Call-backs of the caller (one set per kind of load).
// start: the reported fields; sets the buffer, the bytes per row, the rows
// per band and the advance flag (non-zero: the buffer moves on by the rows of
// each band). Returns a status (0 goes on).
typedef int (*LoadStartFn)(int type, int width, int height, int dpiX, int dpiY, int mulX, int mulY, int bottomUp,
                           unsigned char *palette, unsigned char **buffer, int *bytesPerRow, int *rowsPerBand,
                           int *advance);
// rows: one band of `rows` rows that starts at `firstRow`. Returns a status.
typedef int (*LoadRowsFn)(unsigned char *buffer, int rows, int bytesPerRow, int firstRow);
// end: called exactly once for every load whose start call-back was called,
// with the final status (0 success), also after a failed start. A failed
// start leaves the caller's previous image as it was: an end call-back turns
// a bottom-up image or keeps the palette only when the status is 0.
typedef int (*LoadEndFn)(int status);

// The number of loaders (70), fetched by bindLoaderTable.
extern int loaderCount;
// True from the first loader tried until the load has ended or failed.
extern bool loadBusy;

// What the X side lends the driver (each may be null: nothing shown, bands
// delivered at once, the browser never loading).
struct LoadDriverHooks {
    void (*showError)(const char *text);      // the error dialog (slot 45) with a text ("" none)
    void (*scheduleBand)(int delayMs);        // deliverNextBand after a time-out
    int (*bandDelay)();                       // the delay between bands in ms
    int (*browserLoading)();                  // the image browser is loading
    // A load in bands: the share of the rows read (0 to 100) with the
    // image's size and file, -1 once it has ended (null: nothing shown).
    void (*showProgress)(int percent, int width, int height, const char *path);
    void (*dropScheduledBand)();              // the band time-out removed (stopLoadNow)
};
void setLoadDriverHooks(const LoadDriverHooks &hooks);
// The hooks in place (a batch run swaps them for its loads and puts them back).
LoadDriverHooks loadDriverHooks();
// The X side's hooks (the error dialog of slot 45, Xt time-outs, the image
// browser's state) and the colour-selection box's texts and icon.
void installLoadDriverXHooks();
// A load waiting between two bands for its time-out reads the rest now.
void finishPendingBandLoad();

void bindLoaderTable();

// The info text of the loader that reads the file (a format name), with its
// width, height and type; "" when nothing reads it, the path is a directory
// or ends in "/", or a load is running. `loaderIndex` gets the detected
// loader (1..69), 255 (no answer), 254 (refused) or the loader that read it.
const char *probeImageFile(const char *path, int *width, int *height, int *type, unsigned char *loaderIndex,
                           int *firstPart);

// Starts a load: 0 started (and maybe finished), 4 another load running,
// else the failure status (already shown).
int loadImageWithCallbacks(const char *path, LoadStartFn start, LoadRowsFn rows, LoadEndFn end, int type,
                           unsigned char *loaderIndex);

// Delivers the next band of the running load (the time-out's work).
void deliverNextBand();

// The status of a load stopped on the user's request (message 140, shown by
// nobody: the user asked for it).
constexpr int kLoadCancelled = 1;
// The next load (the next loadImageWithCallbacks only) may be stopped
// between its bands: its caller puts back what the load changed, so the
// progress dialog offers Cancel.
void allowLoadCancel();
// The running load may be stopped.
bool loadCancellable();
// Asks the running load to stop before its next band: its end call-back
// then gets kLoadCancelled. False when no load runs or it cannot be stopped.
bool cancelLoad();

// Ends the running load at once, whatever its caller allowed: its pending
// band is dropped and its end call-back gets kLoadCancelled (nothing is
// said). For a caller about to free what the load fills. False when no load
// runs.
bool stopLoadNow();

// The message number that reports a status (0: no text).
int loadStatusMessage(int status);
// The status of the last load (0 success).
int lastLoadStatus();
