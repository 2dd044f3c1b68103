// Declarations shared by the files of libQload (not installed).
//
// Per-thread state: the fields every loader shares (registry slot, settings,
// header cache, helper buffers) live in one `LoaderThreadState` block per
// thread, reached through loaderThreadState(). Each loader keeps its own
// open-file state (file handle, dimensions, decode buffers, options) in
// `thread_local` variables of its own source file, so one thread runs one
// load at a time while different threads load independently. Nothing
// mutable is process-wide.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "qbase/archive.h"

#include "qload.h"
#include "qbase/bounds.h"
#include "qbase/openfile.h"

namespace qload {

struct LoaderThreadState {
    // Cleared by the thread's first returnLoaderFunctions call, which then
    // builds the keyword tables of the fabric and weave previews.
    bool firstCall = true;

    // The registry slot: the loader registered last on this thread.
    TryLoadFn tryLoad = nullptr;
    LoadBandFn loadBand = nullptr;
    EndLoadFn endLoad = nullptr;

    // The five settings (null until set on this thread). Earlier copies are
    // kept alive in `settingCopies`, so a pointer handed out stays valid.
    const char *tmpDir = nullptr;
    const char *gzipCommand = nullptr;
    const char *unzipCommand = nullptr;
    const char *msExpandCommand = nullptr;
    const char *vectorPreviewCommand = nullptr;
    std::vector<std::unique_ptr<char[]>> settingCopies;

    int verboseXML = 0;

    // Header cache of loadImgCheckHeader: the first up to 256 bytes of the
    // file named by `headerPath` (zero beyond the file's end), and its size.
    // Paths of any length are cached.
    unsigned char header[256] = {};
    std::string headerPath;
    bool headerValid = false;
    int64_t headerSize = 0;

    // Result text of getRelativePath (any length).
    std::string relativePath;

    unsigned char bitReversal[256] = {};

    // The variant of its format that a reader refused with LOADER_UNSUPPORTED,
    // in words, and the file it was refused for; cleared by every
    // registration.
    std::string variantText;
    std::string variantPath;
};

LoaderThreadState &loaderThreadState();

// Index of a loader's registration export, or null outside 1..69.
using RegisterFn = void (*)();
RegisterFn registrationExport(int index);

// ---------------------------------------------------------------------------
// Outside commands (gzip, unzip, ms-expand, the vector-preview converter).
//
// Runs the converter command of a setting (the vector preview's): its words
// (blanks part them, quotes keep blanks inside one, qbase::commandWords) are
// the program and its options, followed by `args`; no shell sees the text,
// and file names and other outside text travel only in `args`. Where a
// command template glues text to a file name (the vector preview's "[0]"),
// that text is part of the file's argument. What the program writes on its
// output and its error output is caught into `said` (its last kilobyte,
// without the final line break), never on the program's terminal; `exitCode`
// gets its exit status.
// Returns -1 when the command could not be started (also: null or empty
// command), 1 when it ended normally (whatever its exit status), 0 when it
// was ended by a signal.
int runLoaderCommand(const char *command, const std::vector<std::string> &args, std::string *said = nullptr,
                     int *exitCode = nullptr);

// Unpacks the zip archive `path` into `folder` with the unzip command
// (`COMMAND PATH -d FOLDER`), its members listed first and bounded as
// qbase::unpackArchive does: no member past qbase::kUnpackLimitBytes, not
// all of them past twice that. A refused archive prints a line that says
// why (the member and its size); what was unpacked of it is the caller's
// to remove. A file that is no zip archive unpacks to nothing, as the
// command would leave it (not started, no refusal).
qbase::UnpackResult unpackBounded(const char *command, const char *path, const std::string &folder);

// The process's private temporary directory (mode 0700, made on first use
// with mkdtemp below the temporary-directory setting of the first thread
// that asks, or /tmp; llibGetTmpDir() returns it;
// removed at exit). Loaders that unpack or convert files put them here, never
// under fixed names in a shared folder. Empty when it cannot be made.
std::string loaderPrivateTempDir();

// ---------------------------------------------------------------------------
// Small helpers for readers.

// True when `name` ends in `suffix`, letters compared without case (A..Z only).
bool endsWithNoCase(const char *name, const char *suffix);

// The last path component of `path` (after the last "/").
const char *baseName(const char *path);

// Notes the variant of its format that `path` is in and the reader does not
// read ("a BMP compressed with RLE8"); returns `code` (LOADER_UNSUPPORTED
// unless the reader's own code for the case is another).
int refuseVariant(const char *path, const std::string &words, int code = LOADER_UNSUPPORTED);

// The size of an open file in bytes, or -1 when it cannot be learned.
int64_t fileSize(FILE *f);

// The size of a file by path, or -1.
int64_t fileSize(const char *path);

// Reads exactly `n` bytes; false on a short read.
inline bool readExact(FILE *f, void *dst, size_t n) { return fread(dst, 1, n, f) == n; }

// Little- and big-endian unsigned reads from a byte buffer.
inline uint32_t rd16le(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t rd16be(const unsigned char *p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
inline uint32_t rd32le(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t rd32be(const unsigned char *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// True when `s` begins with `prefix`.
inline bool startsWith(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// The value of one hexadecimal digit, or -1.
inline int hexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether the file `path` can be read.
inline bool readable(const char *path) { return access(path, R_OK) == 0; }
inline bool readable(const std::string &path) { return readable(path.c_str()); }

// Closes `f` when open and forgets it.
inline void closeFile(FILE *&f) {
    if (f) fclose(f);
    f = nullptr;
}

// Whether an image side read from a file is one the library takes.
inline bool sideInRange(int64_t v) { return v >= 1 && v <= 65520; }

// Fills the fields every reader of a design or card file reports alike: no
// resolution, no multiplier, one part. The palette is the reader's own
// business. Null fields are left out.
inline void reportImage(int *type, int t, int *width, int w, int *height, int h, int *dpiX, int *dpiY, int *mulX,
                        int *mulY, char *bottomUp, int up, int *firstPart, char *info, const char *text) {
    if (type) *type = t;
    if (width) *width = w;
    if (height) *height = h;
    if (dpiX) *dpiX = 0;
    if (dpiY) *dpiY = 0;
    if (mulX) *mulX = 1;
    if (mulY) *mulY = 1;
    if (bottomUp) *bottomUp = static_cast<char>(up);
    if (firstPart) *firstPart = 1;
    if (info) snprintf(info, 512, "%s", text);
}

// The report every pick-image reader of a dobby or loom file gives: bilevel,
// first pick first.
inline void reportPickImage(int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                            char *info, char *bottomUp, int *firstPart, int w, int h, const char *text) {
    reportImage(type, LOADER_BILEVEL, width, w, height, h, dpiX, dpiY, mulX, mulY, bottomUp, 1, firstPart, info, text);
}

// Reads `rowBytes` bytes per row from `f` into a band of `rows` rows,
// `stride` apart: all at once when the two are equal, else row by row
// copying at most `stride` bytes of each (the rest of a row is left as it
// is). Returns false on a short read.
inline bool readRows(FILE *f, unsigned char *buffer, int rows, int stride, int64_t rowBytes) {
    if (rows <= 0) return true;
    if (rowBytes == stride) {
        size_t n = static_cast<size_t>(rowBytes) * static_cast<size_t>(rows);
        return fread(buffer, 1, n, f) == n;
    }
    for (int r = 0; r < rows; r++) {
        unsigned char *row = buffer + static_cast<size_t>(r) * static_cast<size_t>(stride);
        if (rowBytes <= stride) {
            if (fread(row, 1, static_cast<size_t>(rowBytes), f) != static_cast<size_t>(rowBytes)) return false;
        } else {
            if (fread(row, 1, static_cast<size_t>(stride), f) != static_cast<size_t>(stride)) return false;
            if (fseeko(f, static_cast<off_t>(rowBytes - stride), SEEK_CUR) != 0) return false;
        }
    }
    return true;
}

// Copies a row of `n` bytes into a band row of `stride` bytes: at most
// `stride` bytes, the rest of the band row cleared. Returns the bytes copied.
inline size_t copyRowClearRest(unsigned char *out, const unsigned char *row, size_t n, int stride) {
    const size_t copy = n < static_cast<size_t>(stride) ? n : static_cast<size_t>(stride);
    memcpy(out, row, copy);
    if (copy < static_cast<size_t>(stride)) memset(out + copy, 0, static_cast<size_t>(stride) - copy);
    return copy;
}

// Reverses the bit order of `len` bytes (in pieces that fit an int).
inline void reverseBits(unsigned char *data, int64_t len) {
    while (len > 0) {
        int piece = len > (INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(len);
        reverseNegateBytes(data, piece, 0);
        data += piece;
        len -= piece;
    }
}

// Checks the band arguments of loadBand for rows of `rowBytes` bytes.
inline bool bandArgsValid(const unsigned char *buffer, int rows, int stride, int rowBytes) {
    return buffer != nullptr && rows >= 0 && stride >= rowBytes;
}

// Copies up to `rows` rows of `rowBytes` bytes from a packed image, starting
// at row `next`, into successive strides. Returns the rows copied.
inline int copyRows(unsigned char *buffer, int rows, int stride, const unsigned char *image, int rowBytes, int height,
                    int next) {
    int n = 0;
    for (; n < rows && next + n < height; n++) {
        memcpy(buffer + static_cast<int64_t>(n) * stride, image + static_cast<int64_t>(next + n) * rowBytes,
               static_cast<size_t>(rowBytes));
    }
    return n;
}

// Bytes per row of a LoaderImageType for `width` pixels (64-bit), or -1 for
// an unknown type or a negative width.
int64_t bytesPerRow(int type, int64_t width);

// ---------------------------------------------------------------------------
// Plausibility bounds. Before a reader allocates anything from the sizes a
// header claims, it compares the bytes those sizes decode to with the most
// that the bytes left in the file can decode to at the codec's largest
// expansion; a claim beyond that cannot be filled even in principle and is
// refused with LOADER_DAMAGED. Each codec's factor is written next to its
// decoder. Truncated files within the bound load as before.

// The bound and the always-plausible size are those of every reader of
// outside files (qbase/bounds.h).
using qbase::expansionBound;
using qbase::kAlwaysPlausibleBytes;

// Whether `rows` rows of `rowBytes` bytes stay within `bound` decoded bytes
// (or within kAlwaysPlausibleBytes).
inline bool claimWithin(int64_t rows, int64_t rowBytes, int64_t bound) {
    if (rows <= 0 || rowBytes <= 0) return true;
    const __int128 claim = static_cast<__int128>(rows) * rowBytes;
    return claim <= kAlwaysPlausibleBytes || claim <= bound;
}

}  // namespace qload
