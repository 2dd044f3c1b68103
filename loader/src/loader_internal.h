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

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qload.h"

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
};

LoaderThreadState &loaderThreadState();

// Index of a loader's registration export, or null outside 1..69.
using RegisterFn = void (*)();
RegisterFn registrationExport(int index);

// ---------------------------------------------------------------------------
// Outside commands (gzip, unzip, ms-expand, the vector-preview converter).
//
// `command` is the setting's text, the user's own: it may carry options,
// quotes and pipes. File names and other outside text go in `args` and are
// never pasted into the command text; the command is run as
//   /bin/sh -c 'COMMAND "$@"' sh ARG...
// and waited for. When `stdoutPath` is not empty, standard output goes to
// that file (created 0600, truncated) - the in-process form of ">file".
// Where a command template glues text to a file name (the vector preview's
// "[0]"), that text is part of the file's argument.
// Returns -1 when the command could not be started (also: null or empty
// command), 1 when it ended normally (whatever its exit status), 0 when it
// was ended by a signal.
int runLoaderCommand(const char *command, const std::vector<std::string> &args,
                     const std::string &stdoutPath = std::string());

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

// Bytes per row of a LoaderImageType for `width` pixels (64-bit), or -1 for
// an unknown type or a negative width.
int64_t bytesPerRow(int type, int64_t width);

}  // namespace qload
