// qsim: the simulation geometry from the command line, without an X display.
//   qsim [--set KEY=VALUE]... spacing [--side 0|1|2] [--hairy] TEXT
//   qsim [--set KEY=VALUE]... floats --weave IMAGE [--weft-groups TEXT]
//        [--cut TYPE,LENGTH,PULL] [--processes N]
//   qsim [--set KEY=VALUE]... render [FILE] [options] -o OUT
//        (--processes N and --segment-width W split the picture into bands
//        as quillo's view does with N processes on a screen W pixels wide;
//        N threads of qsim render those bands, with the pixels N processes
//        give; --threads N is the same)
//   qsim [--set KEY=VALUE]... report [FILE] [options] [--file] [--figures] -o OUT
//   qsim [--set KEY=VALUE]... print [FILE] [fabric options] --printer NAME --dpi X,Y
//        --size W,H [--type T] [--processes N] [--seed S] [--bands] -o OUT
//   qsim printcap FILE...
//   qsim print-command --template T --printer NAME [--queue Q] [--copies N] [--kind K]
//        [--file NAME] [--border L,T] [--dpi X]
//   qsim print-geometry --printer NAME --dpi X,Y [--border L,T] [--size W,H]
// It configures itself as quillo does without X: built-in settings, the setup
// file, the message file.
#include "colour/colour_start.h"
#include "qbase/leftovers.h"
#include "qbase/safefile.h"
#include "colour/colour_tables.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "qload.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupfile.h"
#include "shell/units.h"
#include "qbase/openfile.h"
#include "qbase/paths.h"
#include "qbase/random.h"
#include "fabric/window_titles.h"
#include "fabric/yarn_file.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/fabric_bands.h"
#include "simulation/print/print_fabric.h"
#include "simulation/print/print_job.h"
#include "simulation/report/consumption.h"
#include "simulation/report/fabric_report.h"
#include "simulation/report/price.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/render/support.h"
#include "simulation/render/spacing_text.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/bit_matrix.h"
#include "simulation/view/fabric_start.h"
#include "simulation/view/view_state.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/draft_print.h"
#include "jacquard/header_footer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// The load dispatcher.
int loadFileByType(const char *path, int type);

namespace {

// The folder the user started qsim in: start-up changes to the program's
// folder, and the files of the command line are named from this one.
std::string startFolder;

// A file of the command line as an absolute name, kept for the run.
const char *given(const char *path) {
    // A deque leaves its elements in place when one is appended, so the pointers handed out
    // earlier stay valid. In a vector the strings could move and leave the options already parsed
    // pointing at freed memory.
    static std::deque<std::string> names;
    names.push_back(qbase::absoluteFrom(startFolder, path));
    return names.back().c_str();
}

// Returns the exit status for a wrong command line, so a parser can leave with "return usage()".
// Failures while working use status 1 instead.
int usage() {
    fputs("usage: qsim [--set KEY=VALUE]... spacing [--side 0|1|2] [--hairy] TEXT\n"
          "       qsim [--set KEY=VALUE]... floats --weave IMAGE [--weft-groups TEXT]\n"
          "            [--cut TYPE,LENGTH,PULL] [--processes N]\n"
          "       qsim [--set KEY=VALUE]... render [FILE] [--weave IMAGE] [--warp TEXT] [--weft TEXT]\n"
          "            [--colour L=R,G,B] [--density WARP,WEFT] [--kind K] [--zoom Z] [--thousandths T]\n"
          "            [--extent-mode M] [--dpi X[,Y]] [--size W,H] [--rect X,Y,W,H] [--bpp 1..4] [--alpha]\n"
          "            [--lab] [--print-colours] [--seed N] [--processes N | --threads N] [--segment-width W]\n"
          "            -o OUT\n"
          "       qsim [--set KEY=VALUE]... report [FILE] [--weave IMAGE] [--warp TEXT] [--weft TEXT]\n"
          "            [--selvedge TEXT] [--double-weft] [--colour L=R,G,B] [--density WARP,WEFT]\n"
          "            [--ends N] [--selvedge-dents N] [--reed R] [--reed-width CM] [--weft-density P]\n"
          "            [--take-up P] [--take-up2 P] [--loss-warp P] [--loss-weft P]\n"
          "            [--weaving-shrinkage P] [--finishing-shrinkage P] [--weight-change P]\n"
          "            [--warp-length M] [--finished-length M] [--count L=NM] [--twist-contraction L=P]\n"
          "            [--price L=PRICE] [--fibre L=PERCENT:NAME]... [--text KEY=VALUE]...\n"
          "            [--file] [--figures] -o OUT\n"
          "       qsim [--set KEY=VALUE]... print [FILE] [--weave IMAGE] [--warp TEXT] [--weft TEXT]\n"
          "            [--colour L=R,G,B]... [--density WARP,WEFT] --printer NAME --dpi X,Y --size W,H\n"
          "            [--type T] [--processes N] [--seed S] [--bands] -o OUT\n"
          "       qsim printcap FILE...\n"
          "       qsim print-command --template T --printer NAME [--queue Q] [--copies N] [--kind K]\n"
          "            [--file NAME] [--border L,T] [--dpi X]\n"
          "       qsim print-geometry --printer NAME --dpi X,Y [--border L,T] [--size W,H]\n",
          stderr);
    fputs("--set takes a line of the setup file (KEY=VALUE, with or without the leading #)\n", stderr);
    return 2;
}

// Takes the whole text as one decimal number within [lo, hi]: "12x" and an empty text fail. errno
// is cleared first because strtol sets it on overflow but does not reset it on success. *out is
// written on success alone, so a caller's default survives a failure.
bool parseInt(const char *text, long lo, long hi, int *out) {
    if (!text || !*text) return false;
    char *end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (*end || errno || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

void showError(const char *text) { fprintf(stderr, "qsim: %s\n", text); }

// Parses one spacing text through the same calls the renderer's set-up uses and prints the
// resulting record. A text with errors still prints its groups, after an "error" line with the
// first bad position, and gives status 1.
int spacing(int argc, char **argv, int i) {
    int side = 0;
    bool hairy = false;
    const char *text = nullptr;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--side") {
            if (i + 1 >= argc || !parseInt(argv[++i], 0, 2, &side)) return usage();
        } else if (a == "--hairy") {
            hairy = true;
        } else if (a == "--") {
            // The argument after "--" is taken as it stands, so a text that looks like one of the
            // options can still be given.
            if (i + 1 < argc) text = argv[++i];
        } else if (!text) {
            text = argv[i];
        } else {
            return usage();
        }
    }
    if (!text) return usage();
    // Hair is cleared on the yarn slots first and --hairy then gives it to slot 0 alone, so the
    // result depends on the option and not on yarn values left by the start-up.
    for (int k = 0; k < 52; ++k) yarnOfColour(k).hairLength = yarnOfColour(k).hairProbability = 0;
    if (hairy) {
        yarnOfColour(0).hairLength = 1;
        yarnOfColour(0).hairProbability = 1;
    }
    // The error count and position are globals that the parse reports into. They are reset right
    // before it, with -1 for "no error", so that what is printed belongs to this text.
    spacingErrorCount = 0;
    firstSpacingErrorPosition = -1;
    setSpacingText(side, text);
    updateThreadSpacing(side);
    const ThreadPositionRecord &r = threadPositions[side];
    if (spacingErrorCount) printf("error %d\n", firstSpacingErrorPosition);
    printf("groups %d threads %d\n", r.patternCount, r.repeatLength());
    for (int g = 0; g < r.patternCount; ++g) printf(g ? " %d" : "%d", int(r.pattern[size_t(g)]));
    printf("\n");
    return spacingErrorCount ? 1 : 0;
}

// Reads a bilevel weave: a dark pixel is an end up; row k from the top is pick k.
bool readWeave(const char *path) {
    int index = returnLoaderFunctions(0, path);
    // Both values mean that no loader was found; the loader functions fetched below belong to the
    // index chosen by this call.
    if (index == -1 || index == 254) {
        fprintf(stderr, "qsim: %s: no loader reads this file\n", path);
        return false;
    }
    TryLoadFn tryLoad = getTryLoad();
    if (!tryLoad) return false;
    int type = LOADER_BILEVEL, width = 0, height = 0, dpiX = 0, dpiY = 0, mulX = 1, mulY = 1, firstPart = 1;
    unsigned char palette[768] = {};
    char info[512] = {};
    char bottomUp = 0;
    int rc = tryLoad(path, &type, &width, &height, &dpiX, &dpiY, &mulX, &mulY, palette, info, &bottomUp, &firstPart, 1);
    LoadBandFn loadBand = getLoadBand();
    EndLoadFn endLoad = getEndLoad();
    // Ends the load before reporting, for the failures between tryLoad and loadBand. The checks
    // after the explicit endLoad further down print their own message, so that the load is not
    // ended twice.
    auto fail = [&](const char *why) {
        if (endLoad) endLoad();
        fprintf(stderr, "qsim: %s: %s\n", path, why);
        return false;
    };
    if (rc != LOADER_OK) return fail("the image cannot be read");
    if (width <= 0 || height <= 0 || width > 65533 || height > 65533) return fail("the weave size is out of range");
    // Bytes in one row. Bilevel rows are rounded up to whole bytes, so a width of 10 takes 2
    // bytes; an indexed row takes one byte a pixel. An unknown layout gives -1, which the next
    // check turns away before any memory is sized from it.
    int64_t stride = type == LOADER_BILEVEL ? (width + 7) / 8 : type == LOADER_INDEXED ? width
                                                            : type == LOADER_RGB       ? 3 * int64_t(width)
                                                            : type == LOADER_RGBA      ? 4 * int64_t(width)
                                                                                       : -1;
    if (stride <= 0) return fail("unknown pixel layout");
    std::vector<unsigned char> pixels;
    try {
        pixels.resize(size_t(stride * height));
    } catch (...) {
        return fail("not enough memory");
    }
    // A loader without a band function is treated like a failed decode, so both end in the same
    // message below.
    rc = loadBand ? loadBand(pixels.data(), height, int(stride)) : LOADER_NO_MEMORY;
    if (endLoad) endLoad();
    if (rc != LOADER_OK) {
        fprintf(stderr, "qsim: %s: the image cannot be decoded\n", path);
        return false;
    }
    weaveState.weave = BitMatrix();
    if (!allocMatrix(&weaveState.weave, width, height)) {
        fprintf(stderr, "qsim: not enough memory for the weave\n");
        return false;
    }
    weaveState.ends = width;
    weaveState.picks = height;
    for (int y = 0; y < height; ++y) {
        // The matrix counts picks from the top. In a bottom-up image the top row is stored last:
        // with a height of 4, pick 0 comes from stored row 3.
        const unsigned char *row = pixels.data() + int64_t(bottomUp ? height - 1 - y : y) * stride;
        for (int x = 0; x < width; ++x) {
            bool dark;
            if (type == LOADER_BILEVEL) {
                // Pixels are packed with the leftmost in the highest bit, and a set bit is dark: x
                // = 10 is bit 5 of byte 1.
                dark = (row[x >> 3] >> (7 - (x & 7))) & 1;
            } else {
                const unsigned char *c = type == LOADER_INDEXED ? palette + 3 * row[x]
                                                                : row + x * (type == LOADER_RGB ? 3 : 4);
                // Dark means a mean channel value below 128: grey 127 sums to 381 and is an end
                // up, grey 128 sums to 384 and is not. The alpha byte of an RGBA pixel is not
                // looked at.
                dark = int(c[0]) + c[1] + c[2] < 384;
            }
            setMatrixBit(&weaveState.weave, x, y, dark);
        }
    }
    return true;
}

// Loads a weave, builds the float tables with the wanted number of processes and prints them as
// text, one line a pick. With --cut the two cut masks and the cut cells of each thread follow.
int floats(int argc, char **argv, int i) {
    const char *weave = nullptr, *groups = nullptr;
    int cutType = -1, cutLength = 0, cutPull = 0, processes = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        // Every option of this command takes a value, so one check in front serves all the
        // branches.
        if (i + 1 >= argc) return usage();
        if (a == "--weave") {
            weave = given(argv[++i]);
        } else if (a == "--weft-groups") {
            groups = argv[++i];
        } else if (a == "--cut") {
            // All three numbers are required and the type must be 1 to 3. cutType stays -1 without
            // the option, and the tests for cutType > 0 below rely on that.
            if (sscanf(argv[++i], "%d,%d,%d", &cutType, &cutLength, &cutPull) != 3 || cutType < 1 || cutType > 3 ||
                cutLength < 0 || cutPull < 0)
                return usage();
        } else if (a == "--processes") {
            if (!parseInt(argv[++i], 1, 64, &processes)) return usage();
        } else {
            return usage();
        }
    }
    if (!weave) return usage();
    if (!readWeave(weave)) return 1;
    if (groups) {
        setSpacingText(1, groups);
        updateThreadSpacing(1);
    }
    if (cutType > 0) {
        fabricProperties.coupeSim = 1;
        fabricProperties.coupeTypeSim = cutType;
        fabricProperties.coupeLengthSim = cutLength;
        fabricProperties.coupePullSim = cutPull;
    }
    ProcessCount = processes;
    // A failed segment is not fatal: the user is told and the work goes on. The process count has
    // to be set before the segment is made and the tables are built.
    if (processes > 1 && !makeHeadlessSegment()) fprintf(stderr, "qsim: no shared segment: one process\n");
    // Zeroed here so that the number printed at the end covers this build alone.
    forkedChildren = 0;
    buildFloatTablesForked();
    updateFloatTables();
    const int E = weaveState.ends, P = weaveState.picks;
    printf("floats %d %d\n", E, P);
    std::string line;
    for (int p = 0; p < P; ++p) {
        line.clear();
        for (int e = 0; e < E; ++e) {
            char hex[4];
            // The table is stored pick by pick, so end e of pick p lies at p * E + e. Four
            // characters hold the separating space, two hex digits and the terminator.
            snprintf(hex, sizeof hex, e ? " %02x" : "%02x", FloatPositionTable[size_t(p) * size_t(E) + size_t(e)]);
            line += hex;
        }
        puts(line.c_str());
    }
    if (cutType > 0) {
        for (int side = 0; side < 2; ++side) {
            puts(side == 0 ? "warpcut" : "weftcut");
            const BitMatrix *m = cutMask(side);
            for (int p = 0; p < P; ++p) {
                // The row starts as zeros, so a side without a cut mask still prints full rows and
                // the output keeps its shape.
                line.assign(size_t(E), '0');
                if (m)
                    for (int e = 0; e < E; ++e) line[size_t(e)] = getMatrixBit(m, e, p) ? '1' : '0';
                puts(line.c_str());
            }
        }
        for (int side = 0; side < 2; ++side) {
            const int n = side == 0 ? E : P;
            std::string out = side == 0 ? "cutcells 0" : "cutcells 1";
            for (int t = 0; t < n; ++t) {
                // The per-thread list may be shorter than the thread count; a thread beyond its
                // end is printed as 0.
                const int v = size_t(t) < cutCellsPerThread[side].size() ? cutCellsPerThread[side][size_t(t)] : 0;
                out += " " + std::to_string(v);
            }
            puts(out.c_str());
        }
    }
    // Goes to standard error, so that standard output holds nothing but the tables however many
    // processes ran.
    fprintf(stderr, "forked %d\n", forkedChildren);
    releaseHeadlessSegment();
    // Buffered output can fail as late as the flush, for instance on a full disk, so the flush
    // decides the exit status.
    return fflush(stdout) == 0 ? 0 : 1;
}


// The samples of a picture file for rendered values of bpp bytes: PGM of
// indices (1 byte), PAM with alpha (4 bytes), else PPM (2-byte values widened
// to 8 bits a channel).
int fileBytesPerPixel(int bpp, bool alpha) { return bpp == 1 ? 1 : alpha && bpp == 4 ? 4 : 3; }

// The length of this header fixes where the samples begin in the mapped file. The longest form,
// PAM with two five-digit sizes, is 73 characters and fits the buffer. Alpha matters for 4-byte
// values alone; any other request for it falls back to PPM.
std::string pictureHeader(int w, int h, int bpp, bool alpha) {
    char text[128];
    if (bpp == 1)
        snprintf(text, sizeof text, "P5\n%d %d\n255\n", w, h);
    else if (alpha && bpp == 4)
        snprintf(text, sizeof text, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", w, h);
    else
        snprintf(text, sizeof text, "P6\n%d %d\n255\n", w, h);
    return text;
}

// Rows [first, last) of rendered values (w of bpp bytes a row) as the
// file's samples.
void convertRows(const uint8_t *px, uint8_t *to, int w, int bpp, bool alpha, int first, int last) {
    const bool pam = alpha && bpp == 4;
    const size_t n = size_t(w);
    for (int y = first; y < last; ++y) {
        const uint8_t *p = px + size_t(y) * n * size_t(bpp);
        uint8_t *q = to + size_t(y) * n * size_t(fileBytesPerPixel(bpp, alpha));
        if (bpp == 1 || bpp == 3) {
            // One- and three-byte values already have the layout of the file.
            memcpy(q, p, n * size_t(bpp));
        } else if (bpp == 2) {
            for (size_t x = 0; x < n; ++x, p += 2) {
                uint16_t v;
                memcpy(&v, p, 2);
                // Splits 5-6-5 bits and widens each channel by repeating its top bits at the
                // bottom, so that the full range is reached: red 31 becomes 248 | 7 = 255, red 16
                // becomes 128 | 4 = 132, and 0 stays 0.
                const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
                *q++ = uint8_t(r << 3 | r >> 2);
                *q++ = uint8_t(g << 2 | g >> 4);
                *q++ = uint8_t(b << 3 | b >> 2);
            }
        } else {
            // The value is read as a 32-bit number in the machine's byte order, with red in bits
            // 16 to 23 and alpha in the top byte. memcpy avoids any demand on the alignment of the
            // buffer.
            for (size_t x = 0; x < n; ++x, p += 4) {
                uint32_t v;
                memcpy(&v, p, 4);
                *q++ = uint8_t(v >> 16);
                *q++ = uint8_t(v >> 8);
                *q++ = uint8_t(v);
                if (pam) *q++ = uint8_t(v >> 24);
            }
        }
    }
}

// Runs fn(first, last) for the rows [0, rows) cut into `workers` slices, each
// on a thread of its own (this one takes the last, and any whose thread
// cannot start).
template <class Fn>
void onRowSlices(int rows, int workers, const Fn &fn) {
    // At least one slice, and no more slices than rows: 8 workers on 3 rows make 3 slices.
    const int n = std::max(1, std::min(workers, rows));
    std::vector<std::thread> helpers;
    int done = 0;
    for (int s = 0; s + 1 < n; ++s) {
        try {
            // s is captured by value because the loop changes it while the thread runs. fn can be
            // held by reference because all threads are joined before this function returns.
            helpers.emplace_back([&fn, rows, n, s] { fn(sliceStart(rows, n, s), sliceStart(rows, n, s + 1)); });
            // Set after the thread has started, so done is always the first slice that nobody has
            // taken. If the third thread of four slices fails to start, done is 2 and this thread
            // does slices 2 and 3.
            done = s + 1;
        } catch (const std::system_error &) {
            break;
        }
    }
    fn(sliceStart(rows, n, done), rows);
    for (std::thread &t : helpers) t.join();
}

// The picture file as it is written: a temporary file beside OUT with the
// room for the whole picture reserved (a full disk shows here, not as a
// fault while writing), mapped, the header in place. The workers write their
// rows of samples straight into the mapping; finish() puts the file on the
// disk and renames it to OUT. Removed unless finished.
class PictureFile {
public:
    // Whatever finish() has released is marked with a null map or an fd of -1, so nothing is
    // released twice. name_ is cleared by a successful rename alone; if it is still set here, the
    // temporary file is an unfinished picture and is removed.
    ~PictureFile() {
        if (map_) munmap(map_, bytes_);
        if (fd_ >= 0) close(fd_);
        if (!name_.empty()) unlink(name_.c_str());
    }
    // False with errno set when the file cannot be made.
    bool open(const std::string &out, const std::string &header, size_t samples) {
        // bytes_ covers the header and the samples; the reservation, the mapping, the final write
        // and the unmapping all use this one size.
        bytes_ = header.size() + samples;
        struct stat st;
        // An OUT that does not exist fails the stat and takes the ordinary way through a temporary
        // file, as a regular file does.
        if (stat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            if (S_ISDIR(st.st_mode)) {
                // The caller prints strerror(errno), so a failure found without a failing system
                // call has to set it by hand.
                errno = EISDIR;
                return false;
            }
            // A device or a read pipe (/dev/null, /dev/stdout) is written
            // straight into: renamed over, it would become a plain file.
            fd_ = qbase::openSpecialTarget(out, st);
            direct_ = fd_ >= 0;
        }
        if (!direct_) {
            // Named and locked so that a killed driver's file is known and
            // swept by the next save or start.
            std::string tmp;
            fd_ = qbase::openSaveTemp(out, tmp);
            if (fd_ < 0) return false;
            name_ = tmp;
            // posix_fallocate returns its error code and does not set errno, hence the copy. The
            // destructor then removes the temporary file.
            if (const int e = posix_fallocate(fd_, 0, off_t(bytes_))) {
                errno = e;
                return false;
            }
        }
        // A direct target is never mapped: MAP_FAILED is put in by hand to send it through the
        // same memory buffer as a file that cannot be mapped.
        void *p = direct_ ? MAP_FAILED : mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (p == MAP_FAILED) {
            // A file system that maps no files: the picture in memory,
            // written out by finish().
            p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) return false;
            inMemory_ = true;
        }
        map_ = static_cast<uint8_t *>(p);
        memcpy(map_, header.data(), header.size());
        samples_ = map_ + header.size();
        return true;
    }
    uint8_t *samples() const { return samples_; }
    // A new picture follows the umask, one written over keeps its mode.
    bool finish(const std::string &out) {
        // Turns the finished samples into OUT. A picture held in memory is first written out; a
        // mapped one is already in the temporary file. The object is spent afterwards, since the
        // map and the descriptor are gone.
        bool ok = true;
        for (size_t done = 0; inMemory_ && ok && done < bytes_;) {
            // write and pwrite may take less than they are offered, so the loop goes on from done;
            // an interrupted call is repeated, and any other error ends it. A pipe has no file
            // position, so direct targets use write.
            const ssize_t n = direct_ ? write(fd_, map_ + done, bytes_ - done)
                                      : pwrite(fd_, map_ + done, bytes_ - done, off_t(done));
            if (n > 0) done += size_t(n);
            else if (n == 0 || errno != EINTR) ok = false;
        }
        if (direct_) {
            // The call stands to the left of "&& ok" so that it runs even after an earlier failure
            // and the mapping is released in any case. The same holds for the close calls.
            ok = munmap(map_, bytes_) == 0 && ok;
            map_ = nullptr;
            ok = close(fd_) == 0 && ok;
            fd_ = -1;
            return ok;
        }
        // Unmapped first: the pages then go to the disk without being
        // write-protected one by one in the mapping.
        ok = munmap(map_, bytes_) == 0 && ok;
        map_ = nullptr;
        // Here ok comes first: after a failure there is no point in syncing a file that will be
        // thrown away.
        ok = ok && fsync(fd_) == 0;
        ok = close(fd_) == 0 && ok;
        fd_ = -1;
        // The mode is set before the rename, so OUT never shows up with the temporary file's mode.
        // With the sync before it and the rename last, a failure on the way leaves the former OUT
        // as it was.
        ok = ok && chmod(name_.c_str(), qbase::replacementMode(out)) == 0 && rename(name_.c_str(), out.c_str()) == 0;
        if (ok) name_.clear();
        return ok;
    }

private:
    std::string name_;
    int fd_ = -1;
    uint8_t *map_ = nullptr, *samples_ = nullptr;
    size_t bytes_ = 0;
    bool inMemory_ = false, direct_ = false;
};

// Zeroed memory of its own mapping, its pages first touched by whichever
// worker renders into them.
class RenderedValues {
public:
    ~RenderedValues() {
        if (data_) munmap(data_, bytes_);
    }
    // To be called once for an object: a second call would replace data_ and lose the first
    // mapping. A size of zero fails, as mmap refuses it.
    bool make(size_t bytes) {
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        data_ = static_cast<uint8_t *>(p);
        bytes_ = bytes;
        return true;
    }
    uint8_t *data() const { return data_; }

private:
    uint8_t *data_ = nullptr;
    size_t bytes_ = 0;
};

// Splits at the commas and parses each piece, so an empty piece as in "96," fails. n is the exact
// count wanted, or 0 for any count of one or more. *out is changed even when the result is false.
bool parseInts(const char *text, int n, std::vector<int> *out) {
    out->clear();
    std::string s = text ? text : "";
    size_t start = 0;
    while (true) {
        const size_t comma = s.find(',', start);
        int v;
        if (!parseInt(s.substr(start, comma - start).c_str(), -1000000000L, 1000000000L, &v)) return false;
        out->push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return n == 0 || int(out->size()) == n;
}

// The fabric that render and print draw: the file, then the weave, the
// pattern texts, the colours and the densities given.
struct QsimColour {
    int k, rgb[3];
};
// What the command line gave; a null pointer or a density that is not above 0 means the option was
// absent and the fabric's own value stays.
struct FabricArgs {
    const char *file, *weave, *warp, *weft;
    std::vector<QsimColour> colours;
    double density[2];
};

// The order decides who wins: the start model is filled by the file, and each option is then laid
// over what the file brought. It prints its own messages, so callers just return 1 on false.
bool loadFabric(const FabricArgs &f) {
    const char *file = f.file, *weave = f.weave;
    const char *warp = f.warp, *weft = f.weft;
    const double *density = f.density;
    // The start quillo makes before it loads its start-up file and renders.
    if (!startFabricModel()) {
        fputs("qsim: not enough memory for the colours\n", stderr);
        return false;
    }
    // The load returns the reader's status (above 0 when the fabric read);
    // a missing path or one that is no regular file comes back quietly (with
    // a status above 0 for the latter), so it is checked here first.
    if (file && (!qbase::readableRegularFile(file) || loadFileByType(file, 0) <= 0)) {
        fprintf(stderr, "qsim: %s: the file cannot be loaded\n", file);
        return false;
    }
    // The redisplay's model side that follows every load in quillo.
    refreshFabricModel();
    if (weave && !readWeave(weave)) return false;
    const char *texts[2] = {warp, weft};
    for (int side = 0; side < 2; ++side) {
        // Index 0 is the warp and 1 the weft, for the array and for the pattern calls alike.
        if (!texts[side]) continue;
        if (!setPatternFromText(side, texts[side])) {
            fprintf(stderr, "qsim: not a colour pattern: %s\n", texts[side]);
            return false;
        }
        // The text alone does not change the threads; the sequence has to be rebuilt after every
        // new text.
        rebuildThreadSequence(side);
    }
    for (const QsimColour &c : f.colours) {
        ColorEntry &e = ThreadColorTable[c.k];
        // One colour serves for screen and print, with separatePrint off. The Lab values and
        // matching errors belonged to the former colour, so they are reset, and the pixel value is
        // computed last, from the finished entry.
        e.screenR = e.printR = uint8_t(c.rgb[0]);
        e.screenG = e.printG = uint8_t(c.rgb[1]);
        e.screenB = e.printB = uint8_t(c.rgb[2]);
        e.L = e.a = e.b = 0;
        e.separatePrint = 0;
        e.screenError = e.printError = kNotMatched;
        setColorPixel(&e);
    }
    // The two densities come as a pair and both were checked to be above 0, so testing the first
    // is enough.
    if (density[0] > 0) {
        fabricProperties.warpDensity = density[0];
        fabricProperties.weftDensity = density[1];
    }
    return true;
}

// One colour option "L=R,G,B" (warp 'A'..'Y', weft 'a'..'y').
bool parseColour(const char *arg, QsimColour *c) {
    std::vector<int> v;
    const char L = arg[0];
    // An empty argument fails the letter test, so arg[1] is read only when arg[0] is a letter.
    if (!((L >= 'A' && L <= 'Y') || (L >= 'a' && L <= 'y')) || arg[1] != '=' || !parseInts(arg + 2, 3, &v))
        return false;
    // Warp letters take 0 to 24 and weft letters 25 to 49: 'A' is 0, 'Y' is 24, 'a' is 25 and 'c'
    // is 27.
    c->k = L >= 'a' ? L - 'a' + 25 : L - 'A';
    for (int j = 0; j < 3; ++j) {
        if (v[size_t(j)] < 0 || v[size_t(j)] > 255) return false;
        c->rgb[j] = v[size_t(j)];
    }
    return true;
}

// Parses the options, loads the fabric, sets the view globals that the renderer reads, prepares
// the thread and colour tables, and then renders one rectangle into the picture file. Nothing is
// loaded or written before the whole command line has been accepted.
int render(int argc, char **argv, int i) {
    const char *file = nullptr, *weave = nullptr, *warp = nullptr, *weft = nullptr, *out = nullptr;
    std::vector<QsimColour> colours;
    std::vector<int> v;
    double density[2] = {-1, -1};
    int kind = 13, zoom = 0, thousandths = 0, extentMode = 1, dpi[2] = {96000, 96000}, size[2] = {256, 256};
    int rect[4] = {0, 0, -1, -1}, bpp = 3, alpha = 0, lab = 0, print = 0, processes = 1, segmentWidth = 4096;
    int threads = 0;
    bool forked = false;
    bool seeded = false, haveZoom = false;
    unsigned seed = 0;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        // These three take no value, so they are dealt with before the check that a value follows.
        const bool flag = a == "--alpha" || a == "--lab" || a == "--print-colours";
        if (flag) {
            (a == "--alpha" ? alpha : a == "--lab" ? lab : print) = 1;
            continue;
        }
        // Whatever does not begin with "--" and is not -o is the fabric file, and a second one is
        // an error.
        if (a.rfind("--", 0) != 0 && a != "-o") {
            if (file) return usage();
            file = given(argv[i]);
            continue;
        }
        if (i + 1 >= argc) return usage();
        const char *arg = argv[++i];
        if (a == "-o") {
            out = given(arg);
        } else if (a == "--weave") {
            weave = given(arg);
        } else if (a == "--warp") {
            warp = arg;
        } else if (a == "--weft") {
            weft = arg;
        } else if (a == "--colour") {
            QsimColour c;
            if (!parseColour(arg, &c)) return usage();
            colours.push_back(c);
        } else if (a == "--density") {
            // The negated comparisons also turn away NaN, which sscanf accepts and for which "> 0"
            // is false.
            if (sscanf(arg, "%lf,%lf", &density[0], &density[1]) != 2 || !(density[0] > 0) || !(density[1] > 0))
                return usage();
        } else if (a == "--kind") {
            if (!parseInt(arg, 1, 19, &kind) || !(kind == 1 || kind == 4 || kind == 9 || kind >= 11)) return usage();
        } else if (a == "--zoom") {
            // Zero is refused because it names no zoom: positive values enlarge, negative ones
            // reduce, and the reduction divides by the value further down.
            if (!parseInt(arg, -100, 100, &zoom) || zoom == 0) return usage();
            haveZoom = true;
        } else if (a == "--thousandths") {
            if (!parseInt(arg, 1, 1000000, &thousandths)) return usage();
        } else if (a == "--extent-mode") {
            if (!parseInt(arg, 0, 3, &extentMode)) return usage();
        } else if (a == "--dpi") {
            // One number serves both directions, since v.back() is then the same element as v[0].
            // Resolutions are kept in thousandths, so 96 becomes 96000.
            if (!parseInts(arg, 0, &v) || v.size() > 2 || v[0] < 1 || v.back() < 1 || v[0] > 100000 || v.back() > 100000)
                return usage();
            dpi[0] = v[0] * 1000;
            dpi[1] = v.back() * 1000;
        } else if (a == "--size") {
            if (!parseInts(arg, 2, &v) || v[0] < 1 || v[1] < 1 || v[0] > 65520 || v[1] > 65520) return usage();
            size[0] = v[0], size[1] = v[1];
        } else if (a == "--rect") {
            if (!parseInts(arg, 4, &v) || v[2] < 1 || v[3] < 1 || v[2] > 65520 || v[3] > 65520) return usage();
            for (int j = 0; j < 4; ++j) rect[j] = v[size_t(j)];
        } else if (a == "--bpp") {
            if (!parseInt(arg, 1, 4, &bpp)) return usage();
        } else if (a == "--seed") {
            long s;
            char *end = nullptr;
            errno = 0;
            // parseInt delivers an int, and a seed may use the full unsigned 32-bit range, so it
            // is parsed here as a long.
            s = strtol(arg, &end, 10);
            if (!*arg || *end || errno || s < 0 || s > 0xFFFFFFFFL) return usage();
            seed = unsigned(s);
            seeded = true;
        } else if (a == "--processes") {
            // --processes and --threads exclude each other in either order: each branch checks
            // whether the other has been seen.
            if (!parseInt(arg, 1, 64, &processes) || threads) return usage();
            forked = true;
        } else if (a == "--threads") {
            if (!parseInt(arg, 1, 64, &threads) || forked) return usage();
        } else if (a == "--segment-width") {
            if (!parseInt(arg, 1, 65536, &segmentWidth)) return usage();
        } else {
            return usage();
        }
    }
    if (!out) return usage();
    // The workers are threads of this process, whichever option counts them:
    // --processes N cuts the bands quillo's view cuts for N processes (and
    // --threads N the same), and a band gives the same pixels on a thread as
    // in a child. Children would render into the shared segment and the
    // parent copy every piece out of it alone; threads render straight into
    // the picture file.
    const int workers = forked ? processes : threads ? threads : 1;
    // Without --rect the whole picture is drawn from its top left corner. With it, size still
    // gives the full height, which is handed to the renderer beside the rectangle.
    if (rect[2] < 0) rect[2] = size[0], rect[3] = size[1];
    // A seed fixes every random choice of the run, the colours a new
    // fabric's threads are given and the yarns' effects included, not only
    // the bands' own sequences: the same command gives the same bytes.
    if (seeded) {
        qbase::seedRandom(seed);
        setRenderTestSeed(1, seed);
    }
    if (!loadFabric({file, weave, warp, weft, colours, {density[0], density[1]}})) return 1;
    // The view kind and zoom as the view sets them.
    viewKind = kind;
    // The flags follow from the kind: 11 and above is the simulation, 9 the coloured weave, 4 the
    // plan view. The simulation's quality is the distance from 11, so the default kind 13 means
    // quality 2.
    simulationShown = kind >= 11;
    colouredWeaveFlag = kind == 9 || kind >= 11;
    weavePlanViewFlag = kind == 4;
    if (kind >= 11) SimulationQuality = uint8_t(kind - 11);
    if (haveZoom) {
        viewZoom = zoom;
        // The scale in thousandths: zoom 4 gives 4000, zoom -2 gives 500, and zoom -3 gives 333
        // because the division is an integer one.
        viewZoomThousandths = zoom > 0 ? zoom * 1000 : 1000 / -zoom;
    }
    // Comes after --zoom, so an explicit scale overrides the one derived from the zoom code.
    if (thousandths) viewZoomThousandths = thousandths;
    viewExtentMode = extentMode;
    screenResolution[0] = dpi[0];
    screenResolution[1] = dpi[1];
    // The set-up a caller runs before rendering.
    updateThreadSpacing(0);
    updateThreadSpacing(1);
    prepareAllYarns(1);
    if (simulationShown) {
        setupThreadPixelTable(0);
        setupThreadPixelTable(1);
        // The float tables are built when the chosen quality asks for them or when cut floats are
        // simulated; otherwise that work is left out. They come after the spacing and the yarns
        // have been prepared.
        if (simulationQualitySwitch(0) || fabricProperties.coupeSim) {
            buildFloatTablesForked();
            updateFloatTables();
        }
    }
    prepareShadedColors(1);
    prepareRenderTables();
    // The rendered values go straight into the file where they are its
    // samples (1 and 3 bytes), else into memory and from there, converted by
    // the workers, into the file.
    const int w = rect[2], h = rect[3];
    const size_t values = size_t(w) * size_t(h) * size_t(bpp);
    PictureFile picture;
    // Opened before the rendering starts, so a bad path or a full disk is reported before any
    // picture is computed.
    if (!picture.open(out, pictureHeader(w, h, bpp, alpha),
                      size_t(w) * size_t(h) * size_t(fileBytesPerPixel(bpp, alpha)))) {
        fprintf(stderr, "qsim: %s: %s\n", out, strerror(errno));
        return 1;
    }
    const bool direct = bpp == 1 || bpp == 3;
    RenderedValues memory;
    // The 2- and 4-byte values differ from the file's samples and need a buffer of their own; the
    // other depths are rendered in place.
    if (!direct && !memory.make(values)) {
        fputs("qsim: not enough memory for the picture\n", stderr);
        return 1;
    }
    uint8_t *pixels = direct ? picture.samples() : memory.data();
    // The segment width is given in pixels and passed on multiplied by 4, so the default of 4096
    // becomes 16384.
    renderFabricThreads(pixels, w * bpp, bpp, rect[0], rect[1], w, h, size[1], dpi[0], dpi[1], print, alpha, lab,
                        workers, segmentWidth * 4);
    if (!direct)
        onRowSlices(h, workers, [&](int first, int last) {
            convertRows(pixels, picture.samples(), w, bpp, alpha, first, last);
        });
    // The picture is not in place until this succeeds; on failure the destructor clears up the
    // temporary file.
    if (!picture.finish(out)) {
        fprintf(stderr, "qsim: %s: %s\n", out, strerror(errno));
        return 1;
    }
    return 0;
}


// The fabric texts that --text sets.
std::string *fabricTextOf(const std::string &key) {
    // The keys include the "=" because report passes the argument up to and including that sign,
    // so the comparison is for the whole key. The pointers lead into the global fabricProperties
    // and stay valid for the run.
    FabricProperties &f = fabricProperties;
    const struct {
        const char *key;
        std::string *text;
    } texts[] = {{"FNAME=", &f.fabricName},     {"FCODE=", &f.fabricCode},   {"FDESIGN=", &f.design},
                 {"FVARIANT=", &f.variant},     {"SEASON=", &f.season},      {"CUSTOMER=", &f.customer},
                 {"STATUS=", &f.status},        {"DERIVED_FROM=", &f.derivedFrom}, {"TYPE=", &f.type},
                 {"DESIGNER=", &f.designer},    {"CARD_NAME=", &f.cardName}, {"NOTES=", &f.notes},
                 {"DIVISION=", &f.division},    {"FINISHING=", &f.finishing}, {"WARP_CODE=", &f.warpCode},
                 {"WARP_PATTERN_CODE=", &f.warpPatternCode}, {"WEFT_PATTERN_CODE=", &f.weftPatternCode},
                 {"DENTING=", &f.denting},      {"REGULATOR=", &f.regulator}};
    for (const auto &t : texts)
        if (key == t.key) return t.text;
    return nullptr;
}

bool parseDouble(const char *text, double lo, double hi, double *out) {
    if (!text || !*text) return false;
    char *end = nullptr;
    errno = 0;
    const double v = strtod(text, &end);
    // Written as a negation so that "nan", which strtod accepts, fails the range check as well.
    if (*end || errno || !(v >= lo && v <= hi)) return false;
    *out = v;
    return true;
}

// "L=VALUE": the thread colour of the letter (A..Y warp, a..y weft).
bool colourAssignment(const char *arg, int *k, const char **value) {
    const char L = arg[0];
    if (!((L >= 'A' && L <= 'Y') || (L >= 'a' && L <= 'y')) || arg[1] != '=') return false;
    *k = L >= 'a' ? L - 'a' + 25 : L - 'A';
    *value = arg + 2;
    return true;
}

void printFigure(const char *name, double v) {
    // An infinite or undefined figure prints as a dash, so every name still has its line and no
    // "inf" or "nan" gets into the output.
    if (std::isfinite(v))
        printf("%s %.6g\n", name, v);
    else
        printf("%s -\n", name);
}

// Like render, it parses everything first, then loads the file and lays the options over it, and
// builds the HTML page. With --figures it also prints the computed quantities, one to a line.
int report(int argc, char **argv, int i) {
    const char *file = nullptr, *weave = nullptr, *out = nullptr;
    const char *texts[3] = {};  // warp, weft, selvedge
    bool fileVariant = false, figures = false, doubleWeft = false;
    double density[2] = {-1, -1};
    struct Colour {
        int k, rgb[3];
    };
    std::vector<Colour> colours;
    std::vector<int> v;
    struct Numeric {
        const char *option;
        double lo, hi;
        double value;
        bool set;
    };
    // Each row holds an option and its accepted range; value and set are filled while parsing. A
    // new numeric option needs a row here and a call of number() below.
    Numeric numbers[] = {{"--ends", 50, 65533, 0, false},          {"--selvedge-dents", 0, 65533, 0, false},
                         {"--reed", 0.01, 10000, 0, false},         {"--reed-width", 0.1, 10000, 0, false},
                         {"--weft-density", 0.01, 100000, 0, false}, {"--take-up", -100, 100, 0, false},
                         {"--take-up2", -100, 100, 0, false},       {"--loss-warp", -100, 100, 0, false},
                         {"--loss-weft", -100, 100, 0, false},      {"--weaving-shrinkage", -100, 100, 0, false},
                         {"--finishing-shrinkage", -100, 100, 0, false}, {"--weight-change", -100, 100, 0, false},
                         {"--warp-length", 0, 90000, 0, false},     {"--finished-length", 0, 90000, 0, false}};
    struct YarnValue {
        int k;
        int what;  // 0 count, 1 twist contraction, 2 price, 3 fibre
        double value;
        std::string name;
    };
    std::vector<YarnValue> yarnValues;
    // Kept until the file has been loaded: assigned at once, the texts would be open to being
    // overwritten by the file's own.
    std::vector<std::pair<std::string *, std::string>> fabricTexts;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--file" || a == "--figures" || a == "--double-weft") {
            (a == "--file" ? fileVariant : a == "--figures" ? figures : doubleWeft) = true;
            continue;
        }
        if (a.rfind("--", 0) != 0 && a != "-o") {
            if (file) return usage();
            file = given(argv[i]);
            continue;
        }
        if (i + 1 >= argc) return usage();
        const char *arg = argv[++i];
        bool numeric = false;
        for (Numeric &n : numbers)
            if (a == n.option) {
                if (!parseDouble(arg, n.lo, n.hi, &n.value)) return usage();
                n.set = numeric = true;
            }
        if (numeric) continue;
        int k;
        const char *value;
        if (a == "-o") {
            out = given(arg);
        } else if (a == "--weave") {
            weave = given(arg);
        } else if (a == "--warp" || a == "--weft" || a == "--selvedge") {
            // The index is also the pattern kind that setPatternFromText receives below: 0 warp, 1
            // weft, 2 selvedge.
            texts[a == "--warp" ? 0 : a == "--weft" ? 1 : 2] = arg;
        } else if (a == "--colour") {
            Colour c;
            if (!colourAssignment(arg, &c.k, &value) || !parseInts(value, 3, &v)) return usage();
            for (int j = 0; j < 3; ++j) {
                if (v[size_t(j)] < 0 || v[size_t(j)] > 255) return usage();
                c.rgb[j] = v[size_t(j)];
            }
            colours.push_back(c);
        } else if (a == "--density") {
            if (sscanf(arg, "%lf,%lf", &density[0], &density[1]) != 2 || !(density[0] > 0) || !(density[1] > 0))
                return usage();
        } else if (a == "--count" || a == "--twist-contraction" || a == "--price") {
            YarnValue y;
            y.what = a == "--count" ? 0 : a == "--twist-contraction" ? 1 : 2;
            // Twist contraction may be negative and is held to 30 percent either way; counts and
            // prices run from 0 to 999999.
            const double lo = y.what == 1 ? -30 : 0, hi = y.what == 1 ? 30 : 999999;
            if (!colourAssignment(arg, &k, &value) || !parseDouble(value, lo, hi, &y.value)) return usage();
            y.k = k;
            yarnValues.push_back(y);
        } else if (a == "--fibre") {
            YarnValue y;
            y.what = 3;
            y.k = 0;
            if (!colourAssignment(arg, &y.k, &value)) return usage();
            const char *colon = strchr(value, ':');
            if (!colon) return usage();
            // The text is cut at the first colon, so the fibre name may contain further colons,
            // and it may be empty.
            const std::string percent(value, size_t(colon - value));
            if (!parseDouble(percent.c_str(), 0, 100, &y.value)) return usage();
            y.name = colon + 1;
            yarnValues.push_back(y);
        } else if (a == "--text") {
            const char *eq = strchr(arg, '=');
            if (!eq) return usage();
            std::string *t = fabricTextOf(std::string(arg, size_t(eq - arg) + 1));
            if (!t) {
                fprintf(stderr, "qsim: not a fabric text: %s\n", arg);
                return 2;
            }
            fabricTexts.emplace_back(t, eq + 1);
        } else {
            return usage();
        }
    }
    if (!out) return usage();
    // The tables may exist already from the start-up, and are then kept.
    if (!ThreadColorTable && !makeThreadColourTables()) {
        fputs("qsim: not enough memory for the colours\n", stderr);
        return 1;
    }
    // The yarns' and prices' start values (a fabric file sets its own).
    for (int k = 0; k < 50; ++k) resetYarnRecord(&yarnOfColour(k));
    resetPriceValues();
    if (file && (!qbase::readableRegularFile(file) || loadFileByType(file, 0) <= 0)) {
        fprintf(stderr, "qsim: %s: the file cannot be loaded\n", file);
        return 1;
    }
    if (file) windowTitleState.fabricPath = file;
    if (weave && !readWeave(weave)) return 1;
    // With double weft insertion a weft letter may carry the pick's second weft ("ab").
    if (doubleWeft) doubleWeftInsertion = fabricProperties.doubleWeftInsertion = 1;
    for (int kind = 0; kind < 3; ++kind) {
        if (!texts[kind]) continue;
        if (!setPatternFromText(kind, texts[kind])) {
            fprintf(stderr, "qsim: not a colour pattern: %s\n", texts[kind]);
            return 1;
        }
        rebuildThreadSequence(kind);
        if (kind == 1 && doubleWeft) rebuildThreadSequence(11);
    }
    for (const Colour &c : colours) {
        ColorEntry &e = ThreadColorTable[c.k];
        e.screenR = e.printR = uint8_t(c.rgb[0]);
        e.screenG = e.printG = uint8_t(c.rgb[1]);
        e.screenB = e.printB = uint8_t(c.rgb[2]);
    }
    if (density[0] > 0) {
        fabricProperties.warpDensity = density[0];
        fabricProperties.weftDensity = density[1];
    }
    FabricProperties &f = fabricProperties;
    // Writes the target only when the option was given, so a value from the file or the start-up
    // stays in force otherwise.
    auto number = [&](const char *option, double *target) {
        for (const Numeric &n : numbers)
            if (n.set && strcmp(n.option, option) == 0) *target = n.value;
    };
    // number() writes doubles while these fields are integers or floats, so each goes through a
    // local that starts with the field's present value. Writing it back changes nothing when the
    // option is absent; a fractional count is cut off, so --ends 100.9 gives 100.
    double ends = totalWarpEnds, selvedgeDents = f.selvedgeDents, takeUp2 = f.takeUpWarp2, lossWarp = f.lossWarp,
           lossWeft = f.lossWeft, weaving = f.weavingShrinkage, finishing = f.finishingShrinkage,
           weight = f.finishingWeightChange;
    number("--ends", &ends);
    number("--selvedge-dents", &selvedgeDents);
    number("--reed", &f.reedNumber);
    number("--reed-width", &f.widthInReed);
    number("--weft-density", &consumptionInputs.loomWeftDensity);
    number("--take-up", &f.takeUp);
    number("--take-up2", &takeUp2);
    number("--loss-warp", &lossWarp);
    number("--loss-weft", &lossWeft);
    number("--weaving-shrinkage", &weaving);
    number("--finishing-shrinkage", &finishing);
    number("--weight-change", &weight);
    number("--warp-length", &consumptionInputs.warpLength);
    number("--finished-length", &consumptionInputs.finishedLength);
    totalWarpEnds = int(ends);
    f.selvedgeDents = int(selvedgeDents);
    f.takeUpWarp2 = float(takeUp2);
    f.lossWarp = float(lossWarp);
    f.lossWeft = float(lossWeft);
    f.weavingShrinkage = float(weaving);
    f.finishingShrinkage = float(finishing);
    f.finishingWeightChange = float(weight);
    // Assigned after the load, so the texts of the command line win over those of the file.
    for (auto &t : fabricTexts) *t.first = t.second;
    for (const YarnValue &y : yarnValues) {
        YarnRecord &r = yarnOfColour(y.k);
        if (y.what == 0) r.count = float(y.value);
        if (y.what == 1) r.twistContraction = float(y.value);
        if (y.what == 2) r.price = float(y.value);
        if (y.what == 3) {
            // The first --fibre of a yarn replaces its components.
            static bool touched[50];
            // With a=60:X and a=40:Y the first clears what the file or the reset left and the
            // second is appended, so the yarn ends up with exactly these two fibres. The names are
            // released with free, which is why new ones are made with strdup.
            if (!touched[y.k]) {
                for (char *&n : r.fibreNames) free(n), n = nullptr;
                r.fibreCount = 0;
                touched[y.k] = true;
            }
            // Checked before the write, so a sixth fibre is refused instead of being stored.
            if (r.fibreCount >= 5) {
                fputs("qsim: at most five fibres a yarn\n", stderr);
                return 2;
            }
            // The percentage is stored as a whole number: 33.3 becomes 33.
            r.fibrePercent[r.fibreCount] = uint8_t(y.value);
            r.fibreNames[r.fibreCount] = y.name.empty() ? nullptr : strdup(y.name.c_str());
            ++r.fibreCount;
        }
    }
    updateThreadSpacing(0);
    updateThreadSpacing(1);
    // The two arguments are opposites: --file asks for (0, 1), the plain report for (1, 0).
    const std::string &html = buildFabricReportHtml(fileVariant ? 0 : 1, fileVariant ? 1 : 0);
    // Through a temporary file beside OUT (a device or pipe written into).
    const bool ok = qbase::writeFileAtomically(out, html.data(), html.size());
    if (!ok) {
        fprintf(stderr, "qsim: %s: %s\n", out, strerror(errno));
        return 1;
    }
    if (figures) {
        // Nothing in this function computes these figures by itself, so they are read after the
        // report has been built.
        const ConsumptionFigures &c = consumption;
        printFigure("warpLength", c.warpLength);
        printFigure("greigeLength", c.greigeLength);
        printFigure("finishedLength", c.finishedLength);
        printFigure("secondBeamWarpLength", c.secondBeamWarpLength);
        const int metric = fieldIsMetric(31);
        auto buy = [&](int k, double kg) {
            // A negative length means there is none to give and is printed as a dash. The letter
            // reverses the option's mapping: 0 is 'A', 25 is 'a'.
            const long long n = lengthToBuy(kg, yarnOfColour(k).count, metric);
            const char L = k < 25 ? char('A' + k) : char('a' + k - 25);
            if (n < 0)
                printf("buy %c -\n", L);
            else
                printf("buy %c %lld\n", L, n);
        };
        for (int k = 0; k < 25; ++k) {
            const int a = c.warpEndsPerColour[k], b = c.secondBeamEndsPerColour[k];
            // A colour counts as used when either beam has ends of it; unused colours get no
            // lines.
            if (a + b == 0) continue;
            printf("ends %c %d\n", 'A' + k, a + b);
            buy(k, warpYarnWeight(a, b, k));
        }
        for (int k = 25; k < 49; ++k) {
            if (!weftColourCounted(k)) continue;
            char name[32];
            snprintf(name, sizeof name, "weftWeight %c", 'a' + k - 25);
            printFigure(name, weftYarnWeight(k));
            buy(k, weftYarnWeight(k));
        }
        printFigure("warpWeightGross", c.warpWeightGross);
        printFigure("warpWeightWithoutSelvedges", c.warpWeightWithoutSelvedges);
        printFigure("weftWeightGross", c.weftWeightGross);
        // The weft weight is scaled by the reed width over the insertion width: with 170 and 180,
        // 170/180 of the gross weft goes into the weight per metre. The warp is taken without its
        // selvedges to match.
        printFigure("fabricWeightPerMetre",
                    fabricWeightPerMetre(c.warpWeightWithoutSelvedges,
                                         c.weftWeightGross * f.widthInReed / c.weftInsertionWidth, c.greigeLength));
        // Has to run before the two results below are read, since it fills them.
        computeFabricPrice();
        printFigure("priceRaw", fabricPriceResults.rawPrice);
        printFigure("priceFinished", fabricPriceResults.finishedPrice);
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
}  // namespace

// The queue names of printcap files.
int printcap(int argc, char **argv, int i) {
    if (i >= argc) return usage();
    std::vector<std::string> files;
    for (; i < argc; ++i) files.push_back(given(argv[i]));
    readPrintcap(files);
    for (const std::string &q : printQueueNames) printf("%s\n", q.c_str());
    return 0;
}

// The extra %c catches trailing text: "10,20" converts two items and passes, "10,20x" converts
// three and fails.
bool parsePair(const char *text, double *a, double *b) {
    char tail = 0;
    return text && sscanf(text, "%lf,%lf%c", a, b, &tail) == 2;
}

// Selects the printer slot of the name; false when no slot has it.
bool selectNamedPrinter(const char *name) {
    printSettings.printerSlotCount = initPrintLib(commonDir.c_str()) + 1;
    const int slot = findPrinterSlotByName(name);
    selectPrinter(slot, 0);
    // The name of the printer actually selected decides, not the slot number, so an unknown name
    // is caught whatever the selection did with it.
    if (!printSettings.printerName || std::strcmp(printSettings.printerName, name) != 0) {
        fprintf(stderr, "qsim: no printer named %s\n", name);
        return false;
    }
    return true;
}

// printCopies takes no argument, so the number from the command line reaches it through this
// global.
int copiesOption = 1;
int printCopies() { return copiesOption; }

// Shows the print command that the settings would give, without running it. The options are put
// where the print dialog's code looks for them, in the setup values, the queue list and the copies
// callback, and currentPrintCommand() does the rest.
int printCommand(int argc, char **argv, int i) {
    const char *templ = nullptr, *printer = nullptr, *queue = nullptr, *file = nullptr;
    int kind = 0, dpi = 0;
    double left = 0, top = 0;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        const char *v = argv[++i];
        if (a == "--template") templ = v;
        else if (a == "--printer") printer = v;
        else if (a == "--queue") queue = v;
        else if (a == "--file") file = v;
        else if (a == "--copies") { if (!parseInt(v, 1, 999, &copiesOption)) return usage(); }
        else if (a == "--kind") { if (!parseInt(v, 0, 99, &kind)) return usage(); }
        else if (a == "--dpi") { if (!parseInt(v, 1, 100000, &dpi)) return usage(); }
        else if (a == "--border") { if (!parsePair(v, &left, &top)) return usage(); }
        else return usage();
    }
    if (!templ || !printer) return usage();
    if (!selectNamedPrinter(printer)) return 1;
    setSetupStr(SK_PRINT_COMMAND, templ);
    // The list is reduced to the given queue, or left empty, so that index 0 cannot pick a queue
    // found on this machine.
    printQueueNames.clear();
    if (queue) printQueueNames.push_back(queue);
    selectedQueue = 0;
    setPrintKind(kind);
    static const SetupKey kKindPath[] = {SK_PATH_FABRIC, SK_PATH_WEAVES, SK_PATH_COLORS};
    // Chooses the path entry that goes with the print kind: 0, 1 and 2 index the table, 20 is the
    // image path, and any other kind uses the fabric path. parseInt has already ruled out a
    // negative index.
    if (file) setSetupPath(kind == 20 ? SK_PATH_IMAGES : kind < 3 ? kKindPath[kind] : SK_PATH_FABRIC, file);
    setupValues[SK_PRINT_LEFT_BORDER].r[0] = left;
    setupValues[SK_PRINT_UPPER_BORDER].r[0] = top;
    // Without --dpi the resolution set by the printer selection stays.
    if (dpi) printSettings.printResolutionX = dpi * 1000;
    printDialogUi.copies = printCopies;
    const PrintCommand c = currentPrintCommand();
    printf("print command: %s\nqueue %s\ntitle %s\n", c.shown.c_str(), c.queue.c_str(), c.title.c_str());
    return 0;
}

// Runs the border and size correction for a named printer and prints its result, without a fabric
// and without printing. A size that is not given goes in as 0.
int printGeometry(int argc, char **argv, int i) {
    const char *printer = nullptr;
    double dx = 0, dy = 0, left = 0, top = 0, width = 0, height = 0;
    bool haveDpi = false;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        const char *v = argv[++i];
        if (a == "--printer") printer = v;
        else if (a == "--dpi") { if (!parsePair(v, &dx, &dy) || dx < 1 || dy < 1) return usage(); haveDpi = true; }
        else if (a == "--border") { if (!parsePair(v, &left, &top)) return usage(); }
        else if (a == "--size") { if (!parsePair(v, &width, &height)) return usage(); }
        else return usage();
    }
    if (!printer || !haveDpi) return usage();
    if (!selectNamedPrinter(printer)) return 1;
    const PrintSettings &ps = printSettings;
    // The printable extent at that resolution: the list's entry, or for file
    // writers the first (any resolution goes).
    int pw = ps.resolutionListX.empty() ? 0 : ps.resolutionListX.front().maxDots;
    int ph = ps.resolutionListY.empty() ? 0 : ps.resolutionListY.front().maxDots;
    // Resolutions are compared in thousandths, so 600 is looked up as 600000. The two directions
    // are searched separately, and one that is not in the list keeps the first entry's extent.
    for (const PrinterResolution &r : ps.resolutionListX)
        if (r.dpi1000 == int(dx * 1000)) pw = r.maxDots;
    for (const PrinterResolution &r : ps.resolutionListY)
        if (r.dpi1000 == int(dy * 1000)) ph = r.maxDots;
    const PrintGeometry g = correctPrintGeometry(left, top, width, height, pw, ph, int(dx * 1000), int(dy * 1000),
                                                 ps.printMarginLeft, ps.printMarginTop);
    printf("border %g %g size %g %g\nbeeps %d\nimage %d %d offset %d %d\n", g.left, g.top, g.width, g.height, g.beeps,
           g.imageWidth, g.imageHeight, g.leftOffset, g.topOffset);
    return 0;
}

// The page of the fabric through the printer slot NAME, as quillo's print
// command makes it without its dialog; --bands lists the bands made.
void showBand(int kind, int rows) {
    // kind indexes this table, so the values 0, 1 and 2 are the valid ones.
    static const char *const kNames[] = {"title", "fabric", "legend"};
    printf("%s %d\n", kNames[kind], rows);
}

const char *qsimOutputName = "";
const char *outputFieldName() { return qsimOutputName; }

// Loads the fabric as render does, writes the printer choice into the setup values and selects
// from there, and then prints in batch mode to a file. It passes through the same settings as an
// ordinary print, so the order of the steps below matters.
int print(int argc, char **argv, int i) {
    FabricArgs f{nullptr, nullptr, nullptr, nullptr, {}, {-1, -1}};
    const char *printer = nullptr, *out = nullptr;
    std::vector<int> v;
    int dpi[2] = {0, 0}, size[2] = {0, 0}, type = PRINT_RGB, processes = 1;
    bool bands = false, seeded = false;
    unsigned seed = 0;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bands") {
            bands = true;
            continue;
        }
        if (a.rfind("--", 0) != 0 && a != "-o") {
            if (f.file) return usage();
            f.file = given(argv[i]);
            continue;
        }
        if (i + 1 >= argc) return usage();
        const char *arg = argv[++i];
        if (a == "-o") out = given(arg);
        else if (a == "--weave") f.weave = given(arg);
        else if (a == "--warp") f.warp = arg;
        else if (a == "--weft") f.weft = arg;
        else if (a == "--printer") printer = arg;
        else if (a == "--colour") {
            QsimColour c;
            if (!parseColour(arg, &c)) return usage();
            f.colours.push_back(c);
        } else if (a == "--density") {
            if (sscanf(arg, "%lf,%lf", &f.density[0], &f.density[1]) != 2 || !(f.density[0] > 0) ||
                !(f.density[1] > 0))
                return usage();
        } else if (a == "--dpi") {
            if (!parseInts(arg, 2, &v) || v[0] < 1 || v[1] < 1 || v[0] > 100000 || v[1] > 100000) return usage();
            dpi[0] = v[0] * 1000, dpi[1] = v[1] * 1000;
        } else if (a == "--size") {
            if (!parseInts(arg, 2, &v) || v[0] < 1 || v[1] < 1 || v[0] > 65520 || v[1] > 65520) return usage();
            size[0] = v[0], size[1] = v[1];
        } else if (a == "--type") {
            if (!parseInt(arg, 1, 8, &type)) return usage();
        } else if (a == "--processes") {
            if (!parseInt(arg, 1, 32, &processes)) return usage();
        } else if (a == "--seed") {
            long n;
            char *end = nullptr;
            errno = 0;
            n = strtol(arg, &end, 10);
            if (!*arg || *end || errno || n < 0 || n > 0xFFFFFFFFL) return usage();
            seed = unsigned(n);
            seeded = true;
        } else {
            return usage();
        }
    }
    // --dpi and --size set both of their numbers or none, so looking at the first of each is
    // enough.
    if (!out || !printer || !dpi[0] || !size[0]) return usage();
    // The seed comes before the load because loading a fabric already draws random numbers.
    if (seeded) {
        qbase::seedRandom(seed);
        setRenderTestSeed(1, seed);
    }
    if (!loadFabric(f)) return 1;
    if (!selectNamedPrinter(printer)) return 1;
    PrintSettings &ps = printSettings;
    // The setup stores the position of the pixel type in the printer's list, not the type itself.
    // -1 remains when the printer does not accept the type.
    int mode = -1;
    for (size_t t = 0; t < ps.acceptedPixelTypes.size(); ++t)
        if (ps.acceptedPixelTypes[t] == type) mode = int(t);
    if (mode < 0) {
        fprintf(stderr, "qsim: %s does not take pixel type %d\n", printer, type);
        return 1;
    }
    // The printer of the setup file, written into the folder of OUT.
    setSetupStr(SK_PRINTER_TYPE, printer);
    // These values are what selectPrinterFromSetup() works from, so all of them must be set before
    // that call. The earlier selection served to check the name and to read the accepted types,
    // and it is reset in between.
    setSetupInt(SK_PRINTER_XDPI, dpi[0]);
    setSetupInt(SK_PRINTER_YDPI, dpi[1]);
    setSetupInt(SK_PRINT_MODE, mode);
    setSetupInt(SK_PRINT_TO_FILE, 1);
    setSetupInt(SK_PRINT_FILE_DST, 3);
    setSetupPath(SK_PRINT_OTHER_DST, out);
    // The name without its folder. It points into out, which given() keeps for the whole run.
    qsimOutputName = strrchr(out, '/') ? strrchr(out, '/') + 1 : out;
    printDialogUi.fileNameField = outputFieldName;
    resetPrinterSelection();
    if (selectPrinterFromSetup() < 0) return 1;
    // Set after the selection, so that the resolution of the command line is the one in force when
    // the page is made.
    ps.printResolutionX = dpi[0];
    ps.printResolutionY = dpi[1];
    ps.batchPrintMode = 1;
    // The simulation as the view shows it at the start.
    viewKind = 13;
    // The same values that render derives from kind 13.
    simulationShown = 1;
    colouredWeaveFlag = 1;
    SimulationQuality = 2;
    updateThreadSpacing(0);
    updateThreadSpacing(1);
    prepareAllYarns(1);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    if (simulationQualitySwitch(0) || fabricProperties.coupeSim) {
        buildFloatTablesForked();
        updateFloatTables();
    }
    prepareShadedColors(1);
    ProcessCount = processes;
    if (processes > 1) makeHeadlessSegment();
    // Installed just before printing, so that each band is listed as it is made.
    if (bands) printBandObserver = showBand;
    const int status = printFabricSized(size[0], size[1]);
    fflush(stdout);
    releaseHeadlessSegment();
    // A zero status alone is not enough: the file must also be there. A missing file with status 0
    // is reported and ends with 1, so a caller never sees success without a page.
    if (status == 0 && access(out, F_OK) == 0) return 0;
    fprintf(stderr, "qsim: %s: the page was not written (status %d)\n", out, status);
    return status ? status : 1;
}

// Reads the leading settings, configures the program, installs the hooks that replace the display,
// and hands the remaining arguments to one command, whose result is the exit status.
int main(int argc, char **argv) {
    // Must be taken before startupConfiguration changes the folder, because given() resolves the
    // names of the command line against it.
    startFolder = qbase::currentFolder();
    // The settings of the command line go in as lines of the setup file.
    CommandLineSettings settings;
    int i = 1;
    // Settings are recognised in front of the command alone; the first other argument ends the
    // loop and is the command.
    while (i < argc && std::strcmp(argv[i], "--set") == 0) {
        if (i + 1 >= argc) return usage();
        settings.lines.push_back(argv[i + 1]);
        i += 2;
    }
    // The start-up's own notes go to standard error: standard output carries the results.
    fflush(stdout);
    // Standard output is pointed at standard error for the time of the start-up and restored from
    // the saved copy. The flushes before and after matter: text still in the buffer would
    // otherwise come out on the wrong side of the switch.
    const int savedOut = dup(1);
    dup2(2, 1);
    const bool configured = startupConfiguration(argv[0], &settings);
    fflush(stdout);
    if (savedOut >= 0) {
        dup2(savedOut, 1);
        close(savedOut);
    }
    // A bad --set line counts as a wrong command line and ends the run, whereas an incomplete
    // configuration merely gets a warning and goes on with the built-in settings.
    if (!settings.error.empty()) {
        fprintf(stderr, "qsim: %s\n", settings.error.c_str());
        return 2;
    }
    if (!configured) fputs("qsim: configuration incomplete, built-in settings used\n", stderr);
    // Spacing errors are reported through these hooks; here they end up as lines on standard
    // error.
    spacingErrorServices.message = message;
    spacingErrorServices.showError = showError;
    // Printed titles and labels without a display.
    drawPrintText = drawPrintTextWithoutDisplay;
    if (i >= argc) return usage();
    // After this i stands on the first argument of the command, which is where every command
    // starts its own parsing.
    const std::string command = argv[i++];
    if (command == "spacing") return spacing(argc, argv, i);
    if (command == "floats") return floats(argc, argv, i);
    if (command == "render") return render(argc, argv, i);
    if (command == "print") return print(argc, argv, i);
    if (command == "report") return report(argc, argv, i);
    if (command == "printcap") return printcap(argc, argv, i);
    if (command == "print-command") return printCommand(argc, argv, i);
    if (command == "print-geometry") return printGeometry(argc, argv, i);
    return usage();
}
