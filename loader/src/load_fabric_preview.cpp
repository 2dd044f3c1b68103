// The suite's fabric files (TECH variant) shown as the woven face: one pixel
// per end and pick, coloured with the yarn colours through the warp and weft
// colour patterns; or, asked for a bilevel image, the weave alone.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <locale.h>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "loader_internal.h"
#include "qload_colour.h"
#include "weave_section.h"

namespace {

// Reads a fabric file's header, yarn colours, two thread patterns and weave, then paints the image
// in bands. fabricTryLoad checks the header and lets readFabric fill the thread's fp; there each
// pattern string is parsed into runs, expanded to a sequence of yarn slots and combined with the
// weave size to give the image size. fabricLoadBand then draws from that state, counting the rows
// delivered, so bands must be asked for in order after a successful try. fabricEndLoad frees the
// weave. initLoadFabric has to run first on the same thread, because the keyword lengths are
// thread-local.
constexpr int kMaxThreads = 65520;
// Size given to fgets, so the buffer passed to readLine must hold at least this many bytes. A
// longer line arrives in pieces, one per call.
constexpr int kLineSize = 60000;

// Compared right after the '#', so "# Fabric" matches the entry with the leading blank. The
// closing '=' keeps "Y_COLOR=" apart from "Y_COLORS=", and the newline in "BINDING\n" means
// nothing may follow that word on its line.
const char *const kFabricKeywords[] = {
    " Fabric", " Barve", " Colors", "BINDING\n", "Y_DEF=", "Y_CODE=", "Y_COUNT=", "Y_DIM_FACTOR=", "Y_PRICE=",
    "Y_TWIST_S=", "Y_END", "Y_NAME=", "Y_CNAME=", "Y_CCODE=", "COUNT_UNIT=", "Y_VARIATION=", "Y_TWIST_M=",
    "Y_PLY=", "Y_COLORS=", "Y_COLOR=", "Y_COL_QUANT=", "Y_LENGTH=", "Y_MODEL=", "Y_TWIST_CONTRACTION=",
    "Y_MOULINE_COLORS=", "Y_MELANGE_COLORS=", "Y_FIBRE=", "Y_BASE_MAX_COLORS=", "Y_RANDOMIZE=",
    "Y_CORRELATION=", "Y_HAIR_LENGTH=", "Y_HAIR_PROBABILITY=", "Y_LUSTER=", "Y_TRANSPARENCY=", "Y_STRETCH=",
    "Y_CUSTOM_IMAGE=", "Y_SCANNED_COLORS="};
constexpr int kFabricKeywordCount = int(sizeof kFabricKeywords / sizeof kFabricKeywords[0]);
static_assert(kFabricKeywordCount == 37);
// Positions in kFabricKeywords; inserting or moving a string there means renumbering these.
enum { kwFabric = 0, kwBarve = 1, kwColors = 2, kwBinding = 3, kwYDef = 4, kwYEnd = 10, kwYColor = 19,
       kwCustomImage = 35, kwScannedColors = 36 };

// While a length is still 0, strncmp compares nothing and any line starting with '#' would match;
// fabricTryLoad therefore tests `built` before a keyword is looked up.
struct FabricKeywordTable {
    bool built = false;
    size_t length[kFabricKeywordCount] = {};
};
thread_local FabricKeywordTable t_fabricKeywords;

bool isKeyword(const char *line, int k) {
    return line[0] == '#' && strncmp(line + 1, kFabricKeywords[k], t_fabricKeywords.length[k]) == 0;
}

struct Yarn {
    unsigned char rgb[3] = {};
    int16_t lab[3] = {};  // L*, a*, b* times 100
};

// Index 0 of sideOption is the warp and 1 the weft. The option is -1 for a pattern taken as it
// stands, or 0 to 2 for one that is mirrored, see expandSide.
struct FabricRecord {
    std::string warpPattern, weftPattern;
    int sideOption[2] = {-1, -1};
    unsigned warpThreads = 0;
    float warpDensity = 0, weftDensity = 0;
    // Slots 0 to 24 belong to the letters A to Y and slots 25 to 49 to a to y. The same numbers
    // serve as palette indexes in the finished image.
    Yarn yarns[50];
};

struct Run {
    int slot;
    int count;
};

struct Sequence {
    std::vector<Run> runs;
    std::vector<uint8_t> slots;  // the expanded sequence of yarn slots
    int used = 0;                // number of yarn slots used
    // Threads per yarn slot; a slot with a zero count gets no palette entry in readFabric.
    int perSlot[50] = {};
    int option = -1;
};

struct FabricPreview {
    std::unique_ptr<FabricRecord> fabric;  // zero-filled on first use, kept per thread
    Sequence seq[2];
    qload::WeaveSection weave;
    std::vector<char> line;
    int width = 0, height = 0;
    int type = LOADER_INDEXED;
    int rowsDelivered = 0;
};

// Carries the result of fabricTryLoad to the later band and end calls, which must therefore come
// from the same thread.
thread_local FabricPreview fp;

// ---------------------------------------------------------------------------
// Colour patterns.

class PatternParser {
public:
    // The offset is added to the letter's number: 0 puts warp letters in slots 0 to 24, 25 puts
    // weft letters in slots 25 to 49.
    PatternParser(std::string text, int slotOffset) : s_(std::move(text)), offset_(slotOffset) {}

    // The run list of the whole pattern; false when it is invalid.
    bool parse(std::vector<Run> &runs) {
        int64_t threads = 0;
        if (!items(runs, threads, 0)) return false;
        skipBlanks();
        return pos_ == s_.size() && !runs.empty();
    }

private:
    const std::string s_;
    size_t pos_ = 0;
    int offset_;
    int depth_ = 0;

    void skipBlanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) pos_++;
    }

    // Appends `add` to `runs`, never beyond kMaxThreads threads in all.
    static void append(std::vector<Run> &runs, int64_t &threads, const std::vector<Run> &add) {
        for (const Run &r : add) {
            if (threads >= kMaxThreads) return;
            // The run that reaches the limit is shortened to what still fits, so the total ends at
            // exactly kMaxThreads.
            int c = int(std::min<int64_t>(r.count, kMaxThreads - threads));
            runs.push_back({r.slot, c});
            threads += c;
        }
    }

    // Items up to the closing bracket `close` (0 for the end of the text).
    bool items(std::vector<Run> &runs, int64_t &threads, char close) {
        // Limits the recursion, so deeply nested brackets cannot exhaust the call stack. The
        // outermost level counts as one. A failure ends the whole parse, which is why the early
        // returns need not lower depth_ again.
        if (++depth_ > 200) return false;
        bool any = false;
        for (;;) {
            skipBlanks();
            if (pos_ >= s_.size()) break;
            if (close && s_[pos_] == close) break;
            // A count is required before every letter and bracket. The cast matters because
            // isdigit is undefined for negative char values.
            if (!isdigit(uint8_t(s_[pos_]))) return false;
            int64_t count = 0;
            int digits = 0;
            while (pos_ < s_.size() && isdigit(uint8_t(s_[pos_]))) {
                // Leading zeros count as digits too: "00012a" is accepted, "000012a" is not.
                if (++digits > 5) return false;
                count = count * 10 + (s_[pos_++] - '0');
            }
            if (count < 1 || count > kMaxThreads) return false;
            skipBlanks();
            if (pos_ >= s_.size()) return false;
            const char c = s_[pos_];
            const char lower = char(tolowerAZ(uint8_t(c)));
            if (lower >= 'a' && lower <= 'y') {
                pos_++;
                // Once the limit is reached, the rest of the text is still checked for valid
                // syntax but adds no runs.
                if (threads < kMaxThreads) {
                    int n = int(std::min<int64_t>(count, kMaxThreads - threads));
                    runs.push_back({lower - 'a' + offset_, n});
                    threads += n;
                }
            } else if (c == '(' || c == '[') {
                pos_++;
                std::vector<Run> group;
                // The group counts its threads from zero, so its own limit is independent of how
                // much the outer list already holds.
                int64_t groupThreads = 0;
                if (!items(group, groupThreads, c == '(' ? ')' : ']')) return false;
                if (pos_ >= s_.size() || group.empty()) return false;
                pos_++;  // the closing bracket
                if (c == '(') {
                    // Round brackets repeat the group as a whole: "3(2a1b)" gives 2a 1b 2a 1b 2a
                    // 1b, nine threads.
                    for (int64_t i = 0; i < count && threads < kMaxThreads; i++) append(runs, threads, group);
                } else {
                    // Repeated until exactly `count` threads, the last repetition cut short.
                    int64_t want = count;
                    // Here the count is a number of threads: "7[2a1b]" gives 2a 1b 2a 1b 1a.
                    // Stored runs have at least one thread, so each pass lowers `want` and the
                    // loop ends.
                    while (want > 0 && threads < kMaxThreads) {
                        for (const Run &r : group) {
                            if (want <= 0 || threads >= kMaxThreads) break;
                            int n = int(std::min<int64_t>({int64_t(r.count), want, kMaxThreads - threads}));
                            runs.push_back({r.slot, n});
                            threads += n;
                            want -= n;
                        }
                    }
                }
            } else {
                return false;
            }
            any = true;
        }
        depth_--;
        // An empty pair of brackets is an error, while an empty text at the outermost level is
        // left for parse() to refuse.
        return any || !close ? true : false;
    }
};

// The two kinds are counted separately, so interleaved brackets such as "([)]" pass here; the
// parser refuses them when it meets the wrong closing bracket.
bool bracketsBalance(const std::string &s) {
    int round = 0, square = 0;
    for (char c : s) {
        if (c == '(') round++;
        else if (c == ')' && --round < 0) return false;
        else if (c == '[') square++;
        else if (c == ']' && --square < 0) return false;
    }
    return round == 0 && square == 0;
}

// In a run of letters every second one becomes a blank ("4ab" reads as "4a").
std::string blankDoubledLetters(std::string s) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The test sees blanks already written, so letters alternate: "abc" becomes "a c", not "a"
    // followed by two blanks.
    for (size_t i = 1; i < s.size(); i++)
        if (letter(s[i]) && letter(s[i - 1])) s[i] = ' ';
    return s;
}

// Turns a pattern into one slot number per thread, and counts the threads of each slot. Side 0 is
// the warp, side 1 the weft. On failure the slots stay empty, and fabricLoadBand then refuses to
// draw an indexed image.
bool expandSide(Sequence &q, const std::string &pattern, int side) {
    q.runs.clear();
    q.slots.clear();
    q.used = 0;
    memset(q.perSlot, 0, sizeof q.perSlot);
    PatternParser parser(side == 0 ? pattern : blankDoubledLetters(pattern), side * 25);
    if (!parser.parse(q.runs)) {
        q.runs.clear();
        return false;
    }
    std::vector<Run> all = q.runs;
    const int n = int(q.runs.size()), k = q.option;
    // Mirroring appends the runs in reverse, leaving out k at either end. For runs A B C D, option
    // 0 adds D C B A and option 1 adds C B, so the turning points are not doubled when the pattern
    // repeats. With too few runs for k the loop does not start.
    if (k >= 0)
        for (int i = n - 1 - k; i >= k; i--) all.push_back(q.runs[size_t(i)]);
    for (const Run &r : all) {
        for (int i = 0; i < r.count && q.slots.size() < size_t(kMaxThreads); i++) q.slots.push_back(uint8_t(r.slot));
        if (q.slots.size() >= size_t(kMaxThreads)) break;
    }
    for (uint8_t s : q.slots) {
        if (q.perSlot[s]++ == 0) q.used++;
    }
    return !q.slots.empty();
}

// Smallest size at which pattern and weave both repeat, by Euclid's algorithm: 6 threads and a
// weave of 4 give 12. If that exceeds 1000 and the larger input, the larger input is used instead:
// 300 and 700 would give 2100, so the result is 700. A side without threads gives 1.
int repeatSize(int64_t a, int64_t b) {
    if (a <= 0 || b <= 0) return 1;
    int64_t x = a, y = b;
    while (y) {
        int64_t t = x % y;
        x = y;
        y = t;
    }
    int64_t lcm = a / x * b;
    const int64_t larger = std::max(a, b);
    if (lcm > 1000 && lcm > larger) lcm = larger;
    return int(std::min<int64_t>(lcm, kMaxThreads));
}

// ---------------------------------------------------------------------------
// The file.

// A colour line: nine numbers (the last three L*, a*, b*) or R G B.
bool parseColour(const char *text, Yarn &y) {
    float r, g, b, L, A, B;
    int pr, pg, pb;
    // The three integers in the middle are read just to reach L*, a*, b*; their values are not
    // used.
    if (sscanf(text, "%f %f %f %d %d %d %f %f %f", &r, &g, &b, &pr, &pg, &pb, &L, &A, &B) == 9) {
        // Written as ranges to be inside of, so a NaN fails the test as well. The yarn is still
        // untouched at this point.
        if (!(L >= -100 && L <= 100 && A >= -120 && A <= 120 && B >= -120 && B <= 120)) return false;
        // Screen R, G, B: whole bytes, the fraction dropped.
        auto toByte = [](float v) { return uint8_t(v > -9.2e18f && v < 9.2e18f ? long(v) : 0); };
        y.rgb[0] = toByte(r);
        y.rgb[1] = toByte(g);
        y.rgb[2] = toByte(b);
        // The range check above keeps these within 16 bits: 120 * 100 is 12000.
        y.lab[0] = int16_t(L * 100);
        y.lab[1] = int16_t(A * 100);
        y.lab[2] = int16_t(B * 100);
        return true;
    }
    int ir, ig, ib;
    if (sscanf(text, "%d %d %d", &ir, &ig, &ib) == 3 && ir <= 255 && ig <= 255 && ib <= 255) {
        y.rgb[0] = uint8_t(ir);
        y.rgb[1] = uint8_t(ig);
        y.rgb[2] = uint8_t(ib);
        // Three zeros tell readFabric to take the RGB bytes directly instead of converting from
        // Lab.
        y.lab[0] = y.lab[1] = y.lab[2] = 0;
        return true;
    }
    return false;
}

// 'A' gives 0, 'Y' 24, 'a' 25 and 'y' 49. Z and z have no slot and give -1, like any other
// character.
int slotOfLetter(char c) {
    if (c >= 'A' && c <= 'Y') return c - 'A';
    if (c >= 'a' && c <= 'y') return c - 'a' + 25;
    return -1;
}

bool readLine(char *line, FILE *f) { return fgets(line, kLineSize, f) != nullptr; }

// Reads the yarn definitions up to the "# osnova" line. Returns false at the
// end of the file.
void readYarns(FILE *f, char *line, FabricRecord &fab) {
    // After a bad definition the loop keeps reading lines without interpreting them, because the
    // caller needs the file positioned just after "# osnova".
    bool reading = true;  // cleared by a bad definition
    bool haveLine = false;
    for (;;) {
        if (!haveLine && !readLine(line, f)) return;
        haveLine = false;
        if (strncmp(line, "# osnova", 8) == 0) return;
        if (!reading || !isKeyword(line, kwYDef)) continue;
        // One definition: "Y_DEF=" letters ... "Y_END".
        std::string letters = removeHead(line);
        while (!letters.empty() && (letters.back() == '\n' || letters.back() == '\r')) letters.pop_back();
        // The first letter names the slot being defined; further letters receive a copy. "AC"
        // fills slots 0 and 2.
        const int slot = letters.empty() ? -1 : slotOfLetter(letters[0]);
        if (slot < 0) {
            reading = false;
            continue;
        }
        // Work on a copy, so a definition that breaks off before "Y_END" leaves the stored yarn as
        // it was.
        Yarn yarn = fab.yarns[slot];
        bool ended = false;
        while (!ended) {
            if (!readLine(line, f)) return;
            if (isKeyword(line, kwYEnd)) {
                ended = true;
            } else if (isKeyword(line, kwYColor)) {
                const char *v = removeHead(line);
                // A colour line counts when its index is 0; lines with another index are passed
                // over and do not affect the yarn.
                if (v[0] == '0' && v[1] == ' ' && !parseColour(v + 2, yarn)) {
                    reading = false;
                    break;
                }
            } else if (isKeyword(line, kwCustomImage)) {
                long a, b, bytes;
                // The embedded image data follows this line and must be skipped by its byte count,
                // or it would be read as text lines.
                if (sscanf(removeHead(line), "%ld %ld %ld", &a, &b, &bytes) == 3 && bytes > 0) {
                    char count[32];
                    snprintf(count, sizeof count, "%ld", bytes);
                    skipCompressedData(count, f);
                }
            } else if (isKeyword(line, kwScannedColors)) {
                // Thirty lines of data belong to this keyword and are passed over unexamined,
                // since they need not start with '#'.
                for (int i = 0; i < 30; i++)
                    if (!readLine(line, f)) return;
            } else if (line[0] != '#') {
                reading = false;
                haveLine = true;
                break;
            }
        }
        if (!ended) continue;
        fab.yarns[slot] = yarn;
        for (size_t i = 1; i < letters.size(); i++) {
            int other = slotOfLetter(letters[i]);
            if (other < 0) break;
            fab.yarns[other] = yarn;
        }
    }
}

void cutLast(char *line) {
    size_t n = strlen(line);
    if (n) line[n - 1] = '\0';
}

// Reads strictly in file order: header, densities, yarns, warp pattern, weft pattern, weave. Up to
// the "BINDING" line a mismatch means LOADER_NOT_THIS; from the weave section on, bad content
// means LOADER_DAMAGED.
int readFabric(FILE *f, char *line, int preferredType, int *type, int *width, int *height, int *dpiX, int *dpiY,
               int *mulX, int *mulY, unsigned char *palette, char *info, char *bottomUp, int *firstPart) {
    if (!fgets(line, 20, f) || strlen(line) <= 7 || !isKeyword(line, kwFabric)) return LOADER_NOT_THIS;
    // The rest of a first line longer than the 19 characters read.
    if (!strchr(line, '\n')) {
        int c;
        while ((c = getc(f)) != EOF && c != '\n') {
        }
    }
    if (!readLine(line, f) || strncmp(line, "TECH", 4) != 0) return LOADER_NOT_THIS;
    // Empty both sequences first, so a file refused further down does not leave the previous
    // file's threads in place.
    for (Sequence &q : fp.seq) {
        q.runs.clear();
        q.slots.clear();
    }
    if (!fp.fabric) {
        fp.fabric.reset(new (std::nothrow) FabricRecord());
        if (!fp.fabric) return LOADER_NOT_THIS;
    }
    FabricRecord &fab = *fp.fabric;
    fab.sideOption[0] = fab.sideOption[1] = -1;

    if (readLine(line, f) && line[0] == '#') {
        float warp = 0, weft = 0;
        if (fscanf(f, "%f %f\n", &warp, &weft) == 2) {
            fab.warpDensity = warp / 10;
            fab.weftDensity = weft / 10;
        }
        int selvedge = 0, ends = 0;
        float v[7];
        // The first two numbers are enough; the seven others are read to move past them.
        if (fscanf(f, "%d %d %f %f %f %f %f %f %f\n", &selvedge, &ends, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                   &v[6]) >= 2)
            fab.warpThreads = unsigned(ends);
        readYarns(f, line, fab);
    }

    // Patterns: two lines, the warp side option and pattern, the weft side
    // option and pattern.
    readLine(line, f);
    readLine(line, f);
    // The side options are read as whole lines, so that an empty pattern
    // line after them stays a line of its own.
    int option;
    // At the end of the file fgets leaves the buffer unchanged, so without this the previous line
    // would be parsed a second time. The same holds for the resets below.
    line[0] = '\0';
    readLine(line, f);
    // A number outside -1 to 2, or no number, keeps the -1 set above, which means no mirroring.
    if (sscanf(line, "%d", &option) == 1 && option >= -1 && option <= 2) fab.sideOption[0] = option;
    line[0] = '\0';
    readLine(line, f);
    cutLast(line);
    fab.warpPattern = line;
    line[0] = '\0';
    readLine(line, f);
    // A colour keyword in this place pushes the expected line down by one, so one more line is
    // read before the weft option.
    if (isKeyword(line, kwBarve) || isKeyword(line, kwColors)) readLine(line, f);
    line[0] = '\0';
    readLine(line, f);
    if (sscanf(line, "%d", &option) == 1 && option >= -1 && option <= 2) fab.sideOption[1] = option;
    line[0] = '\0';
    readLine(line, f);
    cutLast(line);
    fab.weftPattern = line;
    // The line after the weft pattern: a colour-table keyword marks an old
    // file (refused below), otherwise it is the weave section's first line.
    line[0] = '\0';
    readLine(line, f);
    if (isKeyword(line, kwBarve) || isKeyword(line, kwColors)) printf("old file\n");
    if (!isKeyword(line, kwBinding)) return LOADER_NOT_THIS;
    fp.weave.release();
    const int rc = qload::readWeaveSection(f, line, fp.weave);
    if (rc == 2) return LOADER_NO_MEMORY;
    if (rc != 1 || !fp.weave.bits || fp.weave.width < 1 || fp.weave.height < 1) return LOADER_DAMAGED;

    *bottomUp = fp.weave.firstPickFirst;
    // 256 entries of three bytes. A bilevel image then needs just entry 1 set to white, entry 0
    // being black already.
    memset(palette, 0, 768);
    if (preferredType != LOADER_BILEVEL) {
        fp.type = LOADER_INDEXED;
    } else {
        fp.type = LOADER_BILEVEL;
        memset(palette + 3, 255, 3);
    }
    *type = fp.type;
    *firstPart = 1;
    // Thousandths of a dot per inch: 24 threads per cm give 24 * 2540 = 60960, that is 60.96 per
    // inch. Zero, negative, NaN and too large densities give 0.
    auto dpi = [](float perCm) {
        double v = double(perCm) * 2540;
        return v > 0 && v < 2147483647.0 ? int(v) : 0;
    };
    *dpiX = dpi(fab.warpDensity);
    *dpiY = dpi(fab.weftDensity);
    snprintf(info, 512, "Velmor fabric\nwarp threads: %u\nwarp density: %.2f\nweft density %.2f\n", fab.warpThreads,
             double(fab.warpDensity), double(fab.weftDensity));
    *mulX = *mulY = 1;
    fp.rowsDelivered = 0;

    if (!bracketsBalance(fab.warpPattern) || !bracketsBalance(fab.weftPattern)) return LOADER_DAMAGED;
    fp.seq[0].option = fab.sideOption[0];
    fp.seq[1].option = fab.sideOption[1];
    // A bad warp pattern stops the evaluation, leaving the weft sequence empty. The result also
    // decides the return code for bilevel images, although their size comes from the weave alone.
    const bool expanded = expandSide(fp.seq[0], fab.warpPattern, 0) && expandSide(fp.seq[1], fab.weftPattern, 1);
    if (fp.type == LOADER_BILEVEL) {
        fp.width = fp.weave.width;
        fp.height = fp.weave.height;
    } else {
        // One full repeat of colours and weave in each direction, so that the image can be tiled,
        // unless repeatSize had to cut it down.
        fp.width = repeatSize(int64_t(fp.seq[0].slots.size()), fp.weave.width);
        fp.height = repeatSize(int64_t(fp.seq[1].slots.size()), fp.weave.height);
        for (int side = 0; side < 2; side++)
            for (int s = 0; s < 50; s++) {
                // Warp and weft use separate halves of the 50 slots, so the two passes cannot
                // overwrite each other's palette entries.
                if (!fp.seq[side].perSlot[s]) continue;
                const Yarn &y = fab.yarns[s];
                unsigned char *p = palette + s * 3;
                if (y.lab[0] == 0 && y.lab[1] == 0 && y.lab[2] == 0) memcpy(p, y.rgb, 3);
                else Lab2RGB100(y.lab[0], y.lab[1], y.lab[2], p, p + 1, p + 2);
            }
    }
    *width = fp.width;
    *height = fp.height;
    return expanded ? LOADER_OK : LOADER_DAMAGED;
}

int fabricTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                  unsigned char *palette, char *info, char *bottomUp, int *firstPart, int /*mode*/) {
    const unsigned char *h = loadImgCheckHeader(path);
    // Decided from the header bytes before the file is opened, so files of other formats are
    // turned away early.
    if (!h || memcmp(h, "# Fabric", 8) != 0 || !t_fabricKeywords.built) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    if (fp.line.size() < size_t(qload::kWeaveLineSize)) fp.line.assign(size_t(qload::kWeaveLineSize) + 1, 0);
    // Numbers in the "C" locale, for this thread only.
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    // The yarn and density numbers use a decimal point; under a locale with a decimal comma, "%f"
    // would stop at the point. If newlocale fails, reading goes on in the current locale.
    locale_t old = c ? uselocale(c) : locale_t(0);
    const int preferred = *type;
    int rc = readFabric(f, fp.line.data(), preferred, type, width, height, dpiX, dpiY, mulX, mulY, palette, info,
                        bottomUp, firstPart);
    if (c) {
        // Switch back before freeing, since a locale in use by the thread must not be freed.
        uselocale(old);
        freelocale(c);
    }
    fclose(f);
    // After success the weave has to stay, because fabricLoadBand reads it until fabricEndLoad.
    if (rc != LOADER_OK) fp.weave.release();
    return rc;
}

// Fills the next `rows` rows, continuing where the previous call stopped. Rows past the image
// height are left unwritten.
int fabricLoadBand(unsigned char *buffer, int rows, int stride) {
    const qload::WeaveSection &w = fp.weave;
    if (!w.bits || !buffer) return LOADER_OK;
    if (fp.width < 1) return LOADER_DAMAGED;
    const int64_t rowBytes = qload::bytesPerRow(fp.type, fp.width);
    if (stride < rowBytes) return LOADER_DAMAGED;
    const int64_t Hw = w.height, Ww = w.width, wRow = (Ww + 7) / 8;
    const Sequence &warp = fp.seq[0], &weft = fp.seq[1];
    const int64_t Lw = int64_t(warp.slots.size()), Lf = int64_t(weft.slots.size());
    // Ends are packed eight to a byte with the first in the top bit: column 10 is in byte 1,
    // shifted right by 5.
    auto endBit = [&](int64_t row, int64_t col) { return (w.bits[row * wRow + col / 8] >> (7 - col % 8)) & 1; };
    std::vector<uint8_t> warpRow;
    if (fp.type == LOADER_INDEXED) {
        if (Lw < 1 || Lf < 1) return LOADER_DAMAGED;
        try {
            warpRow.resize(size_t(fp.width));
        } catch (...) {
            return LOADER_NO_MEMORY;
        }
        // The warp colours are the same in every image row, so they are laid out once and copied.
        for (int x = 0; x < fp.width; x++) warpRow[size_t(x)] = warp.slots[size_t(x % Lw)];
    }
    for (int j = 0; j < rows; j++) {
        const int64_t r = int64_t(fp.rowsDelivered) + j;
        if (r >= fp.height) break;
        unsigned char *out = buffer + int64_t(j) * stride;
        // The weave row (end image) or pick (plan) of this image row, and its weft entry.
        int64_t weaveRow, weftEntry;
        // The weft pattern starts at the top when the first pick is stored first, otherwise at the
        // bottom. With height 12, a weave of 4 rows and 6 weft threads, the second case gives row
        // 0 weave row 3 and weft entry 11 % 6 = 5, and the last row weave row 0 and weft entry 0.
        if (w.kind == 1 && w.firstPickFirst) {
            weaveRow = r % Hw;
            weftEntry = Lf ? r % Lf : 0;
        } else if (w.kind == 1) {
            weaveRow = Hw - 1 - r % Hw;
            weftEntry = Lf ? (fp.height - 1 - r) % Lf : 0;
        } else {
            weaveRow = r % Hw;
            weftEntry = Lf ? (fp.height - 1 - r) % Lf : 0;
        }
        if (fp.type == LOADER_BILEVEL) {
            if (w.kind == 1) {
                // The stored weave has the same bit order as the image and the image is exactly
                // one weave wide, so whole rows can be copied.
                memcpy(out, w.bits + weaveRow * wRow, size_t(rowBytes));
            } else {
                memset(out, 0, size_t(rowBytes));
                for (int x = 0; x < fp.width; x++)
                    if (w.planLifted(x, weaveRow)) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
            continue;
        }
        // Start from the warp colours; the weft replaces them below wherever the end is not
        // raised.
        memcpy(out, warpRow.data(), size_t(fp.width));
        const uint8_t weftSlot = weft.slots[size_t(weftEntry)];
        // Slot 49, the weft letter y, draws no weft: the warp colours stay visible across the
        // whole row.
        if (weftSlot == 49) continue;
        for (int x = 0; x < fp.width; x++) {
            const int64_t col = x % Ww;
            const bool raised = w.kind == 1 ? endBit(weaveRow, col) : w.planLifted(int(col), weaveRow);
            if (!raised) out[x] = weftSlot;
        }
    }
    fp.rowsDelivered += rows;
    return LOADER_OK;
}

int fabricEndLoad() {
    fp.weave.release();
    return 0;
}

}  // namespace

extern "C" {

void registerLoadFabric(void) { registerLoader(fabricTryLoad, fabricLoadBand, fabricEndLoad); }

// Needed once on every thread that loads fabrics; elsewhere fabricTryLoad answers LOADER_NOT_THIS.
void initLoadFabric(void) {
    for (int k = 0; k < kFabricKeywordCount; k++) t_fabricKeywords.length[k] = strlen(kFabricKeywords[k]);
    t_fabricKeywords.built = true;
}

}  // extern "C"
