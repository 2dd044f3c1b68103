// Internal pieces of libQprint shared by the registry, the hand-over and the
// writers: the process-wide settings, the per-thread state, the checked spool
// stream and the row helpers.
#pragma once

#include "qprint.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct PrintThreadState {
    int systemPlibX = 0;
    int systemPlibY = 0;
    const char *softwareName = nullptr;
    int bidirectional = 0;
    PrinterInfoFunc printerInfo = nullptr;
    InitPrintFunc initPrint = nullptr;
    PrintBandFunc printBand = nullptr;
    EndPrintFunc endPrint = nullptr;
};

namespace qprint {

// Forgets why the last print command failed (a job that never reaches the
// command leaves no earlier job's words behind).
void clearPrintCommandFailure();
// The system's words for why the job's file could not be written (a full
// disk): the first failure of a job is kept, as later ones follow from it.
// noteFileFailure keeps strerror(err) unless words are kept already (err 0
// keeps nothing); clearFileFailure forgets them when a job starts.
void noteFileFailure(int err);
void clearFileFailure();


// Settings shared by all threads of the process.
struct ProcessSettings {
    char *dstFile = nullptr;  // own strdup copy
    char *command = nullptr;  // own strdup copy
    std::vector<std::string> leadingArgs;  // before the spool path (queue, title)
    int doRemove = 0;
    // Mend (asked for): handed-over files are not made writable for
    // everybody unless the program asks (FIX_WRITE_PERMISSIONS); a print
    // file of mode 0666 lets any user of the machine change it.
    int fixWritePermissions = 0;
    int tiffLZW = 0;
    int pngCompression = -1;  // applied only when 1..9
    int pngFilter = 1;        // applied only when 0, 8, 16, 32, 64, 128 or 248
};
ProcessSettings &settings();
// Why the last hand-over's print command failed (empty after a success).

// The four callbacks of one slot.
struct SlotCallbacks {
    PrinterInfoFunc printerInfo;
    InitPrintFunc initPrint;
    PrintBandFunc printBand;
    EndPrintFunc endPrint;
};

// The file writers of slots 0-6.
extern const SlotCallbacks kPngWriter;
extern const SlotCallbacks kGifWriter;
extern const SlotCallbacks kJpegWriter;
extern const SlotCallbacks kPbmWriter;
extern const SlotCallbacks kPostScriptWriter;
extern const SlotCallbacks kTiffWriter;
extern const SlotCallbacks kBmpWriter;

// Fills the capabilities that every file writer shares: margins 0, no colour
// profile, the same resolution list in both directions (7 entries, or 6 for
// PbmPlus).
void fileWriterInfo(const int *types, int nTypes, int nRes, int isFileOutput, const char *writerName,
                    int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
                    PrinterResolution *resY, int *nResY, int *marginA, int *marginB, int *marginC,
                    int *isFile, const char **name, const char **colorProfileName);

// ---- Checked output ----

// Test hook: after `bytes` more bytes every write of the library fails as on
// a full disk (negative: never).
void setWriteBudget(long long bytes);
// Consumes `n` bytes of the budget; false when the write is to fail.
bool takeWriteBudget(size_t n);
// fwrite with the budget applied; true when all bytes went out.
bool checkedWrite(FILE *f, const void *data, size_t n);

// The temporary output file of one job, in the process's private temporary
// folder. Every write is checked; a failure sticks.
class Spool {
public:
    Spool() = default;
    ~Spool();
    Spool(const Spool &) = delete;
    Spool &operator=(const Spool &) = delete;

    // Frees a path left by an earlier job, closes a stream left open, makes a
    // new file and opens it for writing. False when that fails.
    bool create();
    bool write(const void *data, size_t n);
    bool put(uint8_t byte) { return write(&byte, 1); }
    bool printf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    bool isOpen() const { return file_ != nullptr; }
    bool failed() const { return failed_; }
    void markFailed() { failed_ = true; }
    FILE *file() const { return file_; }
    // Position and seeking, for libraries that rewrite headers.
    long long tell();
    bool seek(long long offset, int whence);
    long long size();
    size_t read(void *data, size_t n);

    // Flushes and closes; false when any write or the close failed.
    bool finish();
    // Closes without checks (cancelled or failed jobs).
    void close();
    const char *path() const { return path_; }
    // Gives up the malloc'ed path (for removeFileFreeFilename).
    char *releasePath();

private:
    static constexpr size_t kBufferSize = 1 << 16;
    FILE *file_ = nullptr;
    char *path_ = nullptr;
    bool failed_ = false;
    std::unique_ptr<char[]> buffer_;  // the stream's buffer; outlives every stream
};

// Hands the finished spool on and cleans up after it, as every file writer's
// endPrint does: with cancel 0 the stream is finished and handed on (3 when a
// write failed, else the code of enqueuePrintFile); with a cancel the stream
// is closed and the cancel value is the result. The path then goes to
// removeFileFreeFilename with the result as force flag. Without an active job
// (initPrint failed or was never called) nothing is handed on: a cancel value
// of 0 becomes 4.
int finishSpool(Spool &spool, int cancel, bool writeFailed, bool active);

// ---- Rows ----

// Bytes that `width` pixels of a band type need (0 for unknown types).
size_t rowBytes(int type, int width);

// Gives the rows of a band, each at least rowBytes(type, width) long: rows
// that the caller's bytesPerRow leaves short are copied and zero-padded, so
// no conversion reads past the band.
class BandRows {
public:
    BandRows(const uint8_t *data, int bytesPerRow, int type, int width);
    const uint8_t *row(int i);

private:
    const uint8_t *data_;
    size_t stride_;
    size_t need_;
    std::vector<uint8_t> pad_;
};

// Converters over `width` pixels.
void bitsToBytes(const uint8_t *src, int width, uint8_t setValue, uint8_t clearValue, uint8_t *out);
void bitsToPixels(const uint8_t *src, int width, const uint8_t *setPixel, const uint8_t *clearPixel,
                  int bytesPerPixel, uint8_t *out);
void indexToRgb(const uint8_t *src, int width, const uint8_t *palette, uint8_t *out);
void indexToRgba(const uint8_t *src, int width, const uint8_t *palette, uint8_t *out);
void rgbToRgba(const uint8_t *src, int width, uint8_t *out);

// One band row in the layout of a job of type `jobType` (bilevel, indexed,
// RGB, RGBA or L*a*b*): the band's own row where the two layouts agree, else
// `conv` (at least rowBytes(jobType, width) long) filled from it. Bilevel
// pixels become index 255 (ink) or 254 in an indexed job, and black or white
// in the others. Null for a pair of types that has no conversion (and for
// negative band types).
const uint8_t *rowForJob(int jobType, int bandType, const uint8_t *src, int width,
                         const uint8_t *palette, uint8_t *conv);

// The darkest and the brightest entry of a 256-entry palette (the first of
// each on ties), where bilevel ink and paper go. A bilevel band whose palette
// is of one colour gets black at 0 and white at 1, written into `map`.
void inkEntries(uint8_t *map, int bandType, uint8_t *setIndex, uint8_t *clearIndex);

// A palette of 256 grey steps, used where a job has to be completed with
// blank rows and no band gave one.
const uint8_t *greyRampPalette();

// Completes an image that got fewer rows than its height with blank (white)
// bilevel rows through the writer's own printBand, so the file stays well
// formed. Returns the first non-zero code of printBand, else 0.
int completeRows(PrintBandFunc printBand, int width, int height, int rowsDone);

// Writers refuse sizes they cannot lay out.
inline bool validSize(int width, int height) { return width > 0 && height > 0; }

}  // namespace qprint
