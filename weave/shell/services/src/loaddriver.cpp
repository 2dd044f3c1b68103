// The image load driver of the weaving program (see shell/loaddriver.h).
#include "shell/loaddriver.h"

#include "iconio/qiconio.h"
#include "qbase/openfile.h"
#include "qload.h"
#include "shell/messages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int loaderCount = 0;
bool loadBusy = false;

namespace {

LoadDriverHooks hooks{};

// The running load.
struct LoadState {
    int type = 0, width = 0, height = 0, dpiX = 0, dpiY = 0, mulX = 1, mulY = 1;
    unsigned char palette[768] = {};
    char info[512] = {};
    char bottomUp = 0;
    int firstPart = 0;
    LoadStartFn start = nullptr;
    LoadRowsFn rows = nullptr;
    LoadEndFn end = nullptr;
    LoadBandFn loadBand = nullptr;
    EndLoadFn endLoad = nullptr;
    unsigned char *buffer = nullptr;
    int bytesPerRow = 0, rowsPerBand = 0, advance = 0;
    int row = 0;
    int status = 0;
    char path[4096] = {};
    bool progressShown = false;
    bool cancellable = false, cancelRequested = false;
} load;

// allowLoadCancel's word for the next load.
bool nextLoadCancellable = false;

// The status texts: message numbers by status (0: no text).
constexpr int kStatusMessages[13] = {0, 140, 41, 161, 137, 221, 290, 291, 0, 0, 11, 293, 292};

void showStatus(int status) {
    if (!hooks.showError) return;
    int n = loadStatusMessage(status);
    hooks.showError(n ? message(n) : "");
}

// Ends the loader, runs the end call-back once and shows a failure.
void finishLoad(bool showAnyFailure) {
    if (load.endLoad) load.endLoad();
    load.endLoad = nullptr;
    if (load.progressShown && hooks.showProgress) hooks.showProgress(-1, load.width, load.height, load.path);
    load.progressShown = false;
    load.cancellable = load.cancelRequested = false;
    if (load.end) load.end(load.status);
    if (load.status > 1 || (showAnyFailure && load.status != 0)) showStatus(load.status);
    loadBusy = false;
}

bool endsInSlash(const char *path) {
    size_t n = strlen(path);
    return n > 0 && path[n - 1] == '/';
}

// Registers loader `index` and fetches its callbacks.
bool registerIndex(int index, const char *path, TryLoadFn &tryLoad, LoadBandFn &band, EndLoadFn &endLoad) {
    returnLoaderFunctions(index, path);
    tryLoad = getTryLoad();
    band = getLoadBand();
    endLoad = getEndLoad();
    return tryLoad != nullptr;
}

// Calls tryLoad with the type preset; fills `load`'s reported fields.
int tryLoadInto(TryLoadFn tryLoad, const char *path, int preference, int mode) {
    load.type = preference;
    load.width = load.height = load.dpiX = load.dpiY = 0;
    load.mulX = load.mulY = 1;
    load.bottomUp = 0;
    load.firstPart = 0;
    memset(load.palette, 0, sizeof load.palette);
    memset(load.info, 0, sizeof load.info);
    int rc = tryLoad(path, &load.type, &load.width, &load.height, &load.dpiX, &load.dpiY, &load.mulX, &load.mulY,
                     load.palette, load.info, &load.bottomUp, &load.firstPart, mode);
    load.info[sizeof load.info - 1] = '\0';
    return rc;
}

}  // namespace

void setLoadDriverHooks(const LoadDriverHooks &h) { hooks = h; }
LoadDriverHooks loadDriverHooks() { return hooks; }

void bindLoaderTable() { loaderCount = returnLoaderFunctions(-1, nullptr); }

int loadStatusMessage(int status) { return status >= 0 && status < 13 ? kStatusMessages[status] : 0; }

int lastLoadStatus() { return load.status; }

const char *probeImageFile(const char *path, int *width, int *height, int *type, unsigned char *loaderIndex,
                           int *firstPart) {
    static char text[512];
    text[0] = '\0';
    if (loadBusy || !path || endsInSlash(path)) return text;
    struct stat st;
    // Only regular files: a FIFO or a device would hold the loaders' reads.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || access(path, R_OK) != 0) return text;

    auto answer = [&](int index) -> const char * {
        if (load.endLoad) load.endLoad();
        load.endLoad = nullptr;
        if (width) *width = load.width;
        if (height) *height = load.height;
        if (type) *type = load.type;
        if (firstPart) *firstPart = load.firstPart;
        if (loaderIndex) *loaderIndex = (unsigned char)index;
        snprintf(text, sizeof text, "%s", load.info);
        return text;
    };

    int detected = returnLoaderFunctions(0, path);
    unsigned char byte = (unsigned char)detected;  // -1 (no answer) becomes 255
    if (detected < 0 || detected > 254) byte = 255;
    if (loaderIndex) *loaderIndex = byte;
    if (byte == 254) return text;
    TryLoadFn tryLoad;
    int tried = -1;
    if (byte != 255 && byte > 0 && byte < loaderCount) {
        tried = byte;
        if (registerIndex(byte, path, tryLoad, load.loadBand, load.endLoad)) {
            int rc = tryLoadInto(tryLoad, path, 4, 0);
            if (rc == LOADER_OK) return answer(byte);
            load.endLoad = nullptr;
            if (rc == LOADER_STOP) return text;
        }
    }
    for (int i = 1; i < loaderCount; i++) {
        if (i == tried) continue;
        if (!registerIndex(i, path, tryLoad, load.loadBand, load.endLoad)) continue;
        int rc = tryLoadInto(tryLoad, path, 4, 0);
        if (rc == LOADER_OK) return answer(i);
        load.endLoad = nullptr;
        if (rc == LOADER_STOP) break;
    }
    return text;
}

int loadImageWithCallbacks(const char *path, LoadStartFn start, LoadRowsFn rows, LoadEndFn end, int type,
                           unsigned char *loaderIndex) {
    const bool cancellable = nextLoadCancellable;
    nextLoadCancellable = false;
    if (loadBusy || (hooks.browserLoading && hooks.browserLoading())) return 4;
    load.start = nullptr;
    load.rows = nullptr;
    load.end = nullptr;
    load.endLoad = nullptr;
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 8) {
        load.status = LOADER_STOP;
        showStatus(load.status);
        return load.status;
    }
    int fd = qbase::openRegularFile(path);
    if (fd < 0) {
        load.status = LOADER_CANNOT_READ;
        showStatus(load.status);
        return load.status;
    }
    close(fd);
    load.start = start;
    load.rows = rows;
    load.end = end;
    load.status = 0;
    std::snprintf(load.path, sizeof load.path, "%s", path);
    load.progressShown = false;
    load.cancellable = cancellable;
    load.cancelRequested = false;
    if (loaderCount < 2) return 0;

    loadBusy = true;
    unsigned char remembered = loaderIndex ? *loaderIndex : 255;
    // 0 and 254 name no loader: start from the first as for 255.
    int first = (remembered == 255 || remembered == 0 || remembered == 254) ? 1 : remembered;
    bool started = false;
    int status = LOADER_NOT_THIS;
    for (int index = first; index < loaderCount; index++) {
        TryLoadFn tryLoad;
        if (!registerIndex(index, path, tryLoad, load.loadBand, load.endLoad)) continue;
        int rc = tryLoadInto(tryLoad, path, type, 1);
        if (rc == LOADER_OK) {
            if (loaderIndex) *loaderIndex = (unsigned char)index;
            started = true;
            load.buffer = nullptr;
            load.bytesPerRow = load.rowsPerBand = load.advance = 0;
            load.row = 0;
            status = start ? start(load.type, load.width, load.height, load.dpiX, load.dpiY, load.mulX, load.mulY,
                                   load.bottomUp, load.palette, &load.buffer, &load.bytesPerRow, &load.rowsPerBand,
                                   &load.advance)
                           : LOADER_NO_MEMORY;
            // A start that claims success without a place for the rows cannot be fed.
            if (status == 0 && (!load.buffer || load.bytesPerRow <= 0)) status = LOADER_NO_MEMORY;
            break;
        }
        load.endLoad = nullptr;
        status = rc;
        if (rc == LOADER_STOP) break;
    }
    load.status = status;
    if (started) {
        if (status == 0) {
            deliverNextBand();
            return 0;
        }
        // A failed start: the loader is ended, the end call-back runs once
        // with the status and the failure is shown once.
        // Choice: the end call-back is called here too. The failure table
        // would skip it, the call-back contract says it runs exactly once
        // per started load, also after a failure; the contract is kept, so a
        // caller's start can leave things (a buffer, a busy cursor) for its
        // end call-back to clear whatever happens.
        finishLoad(true);
        return status;
    }
    showStatus(status);
    loadBusy = false;
    return status;
}

void allowLoadCancel() { nextLoadCancellable = true; }

bool loadCancellable() { return loadBusy && load.cancellable; }

bool cancelLoad() {
    if (!loadCancellable()) return false;
    load.cancelRequested = true;
    return true;
}

bool stopLoadNow() {
    if (!loadBusy) return false;
    if (hooks.dropScheduledBand) hooks.dropScheduledBand();
    if (load.status == 0) load.status = kLoadCancelled;
    finishLoad(false);
    return true;
}

void deliverNextBand() {
    for (;;) {
        if (!loadBusy) return;
        // A stop asked for while the last band was shown: no more bands.
        if (load.cancelRequested && load.status == 0 && load.row < load.height) load.status = kLoadCancelled;
        if (load.status != 0 || load.row >= load.height) {
            finishLoad(false);
            return;
        }
        int remaining = load.height - load.row;
        int n = load.rowsPerBand > 0 ? std::min(remaining, load.rowsPerBand) : remaining;
        load.status = load.loadBand ? load.loadBand(load.buffer, n, load.bytesPerRow) : LOADER_NO_MEMORY;
        if (load.status == 0 && load.rows) load.status = load.rows(load.buffer, n, load.bytesPerRow, load.row);
        load.row += n;
        if (load.advance) load.buffer += int64_t(n) * load.bytesPerRow;
        // A load in bands shows the share of its rows read so far.
        // Choice: long band-wise loads show a progress dialog with Cancel
        // (loaddriver_x.cpp), asked for so that a user can see and stop a
        // large load; the program's own one-band loads never show it.
        if (load.status == 0 && load.row < load.height && hooks.showProgress) {
            load.progressShown = true;
            hooks.showProgress(int(int64_t(load.row) * 100 / load.height), load.width, load.height, load.path);
        }
        if (load.status == 0 && load.row < load.height && hooks.scheduleBand) {
            hooks.scheduleBand(hooks.bandDelay ? hooks.bandDelay() : 1);
            return;
        }
        // Without a time-out the next band follows at once.
    }
}
