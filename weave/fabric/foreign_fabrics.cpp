/*
 * Loads a MOST DOBBY archive into the program's global fabric state, and takes layer texts for a
 * bitmap from the NedGraphics parameter file beside it. An archive is unpacked into a private
 * folder, and its weave, density and colour members are found by swapping the archive name's
 * suffix. The weave and colour members first go through a dry parse that only reports. The readers
 * then fill the weave, thread colours, yarns, patterns and fabric properties, and the path and the
 * display are updated last. Sizes from the data are compared with the bytes left in the stream
 * before memory is taken for them, and a member that ends early generally keeps what was read so
 * far.
 */
#include "fabric/foreign_fabrics.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/current_file.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_reset.h"
#include "fabric/fabric_state.h"
#include "fabric/shell_commands.h"
#include "fabric/weave_file.h"
#include "fabric/yarn_file.h"
#include "qbase/archive.h"
#include "qbase/bounds.h"
#include "qbase/openfile.h"
#include "qload.h"
#include "shell/setupkeys.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/xt_types.h"

// Hooks into the window side. Each one is tested before it is called, so the loaders also work
// while none is set.
ForeignFabricUi foreignFabricUi;

namespace {

// Upper bound for ends, picks and shafts. Products of two such sizes reach 65533 x 65533 =
// 4294574089, more than a signed 32-bit number holds, so they are computed in int64_t.
constexpr int kSizeLimit = 65533;

// ---- small helpers ------------------------------------------------------------

// `text` converted between encodings; false when iconv refuses a byte.
bool convertText(const std::string &text, const char *from, const char *to, std::string *out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four output bytes for each input byte, plus eight, leave room for the conversions used here:
    // a CP1254 byte needs at most three in UTF-8. `out` is written only on success, so a caller's
    // text survives a refusal.
    std::string result(text.size() * 4 + 8, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    char *dst = result.data();
    size_t outLeft = result.size();
    const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1)) return false;
    result.resize(result.size() - outLeft);
    *out = std::move(result);
    return true;
}

// A CP1254 text as UTF-8; bytes the code page lacks are dropped.
std::string cp1254ToUtf8(const char *text) {
    // Converted byte by byte because iconv gives up at the first byte it refuses; this way one
    // undefined byte costs only itself and not the rest of the text. It works because CP1254 has
    // one byte per character.
    std::string out;
    for (const char *p = text; *p; ++p) {
        std::string one(1, *p), converted;
        if (convertText(one, "CP1254", "UTF-8", &converted)) out += converted;
    }
    return out;
}

// Allocated with malloc through strdup, to match the std::free that releases the names and codes
// of colours and yarns.
char *dupText(const std::string &s) { return strdup(s.c_str()); }

// Each byte is widened to unsigned before the shift, so a top byte of 128 or more does not run
// into the sign bit of an int.
uint32_t le32(const unsigned char *b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
int le16(const unsigned char *b) { return int(b[0]) | int(b[1]) << 8; }

// Bytes from the current position to the end of the stream.
int64_t bytesLeft(FILE *s) {
    // The position is restored before returning. A stream that cannot be measured counts as having
    // 0 bytes left, which makes the size checks of the callers refuse it.
    const long here = std::ftell(s);
    if (here < 0 || std::fseek(s, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(s);
    std::fseek(s, here, SEEK_SET);
    return end > here ? int64_t(end - here) : 0;
}

bool readExact(FILE *s, void *buffer, size_t n) { return n == 0 || std::fread(buffer, 1, n, s) == n; }

// A 32-bit little-endian number pair.
bool readPair(FILE *s, int64_t *a, int64_t *b) {
    // Both numbers are signed: the bytes FF FF FF FF give -1, which inSizeRange() then turns down.
    // Nothing is stored when fewer than eight bytes remain.
    unsigned char x[8];
    if (!readExact(s, x, 8)) return false;
    *a = int32_t(le32(x));
    *b = int32_t(le32(x + 4));
    return true;
}

bool inSizeRange(int64_t v) { return v >= 1 && v <= kSizeLimit; }

// Skips `n` bytes when they are there.
bool skipBytes(FILE *s, int64_t n) {
    // The length is compared first because fseek itself accepts a position past the end of a file;
    // a missing block would otherwise go unnoticed until a later read.
    if (n < 0 || n > bytesLeft(s)) return false;
    return std::fseek(s, long(n), SEEK_CUR) == 0;
}

// A counted block: 4 bytes whose first two are a 16-bit count, then that
// many records of `size` bytes. -1 when the block does not fit.
int readCount16(FILE *s) {
    // The bytes 2C 01 00 00 give 300, and the last two are passed over. -1 means only that these
    // four bytes could not be read; whether the records themselves fit is for the caller to check.
    unsigned char b[4];
    if (!readExact(s, b, 4)) return -1;
    return le16(b);
}

// With the default of three replaced characters the dot stays: "cloth.zip" and "MDY" give
// "cloth.MDY", and "V0" gives "cloth.V0". A name shorter than that gets the suffix appended.
std::string withSuffixForeignFabrics(const std::string &name, const char *suffix, size_t replaced = 3) {
    if (name.size() < replaced) return name + suffix;
    return name.substr(0, name.size() - replaced) + suffix;
}

bool readableFileForeignFabrics(const std::string &p) { return access(p.c_str(), R_OK) == 0; }

// The first of the suffixes that names a readable member; the last tried
// when none does.
std::string firstReadableForeignFabrics(const std::string &base, std::initializer_list<const char *> suffixes,
                          size_t replaced = 3) {
    // The returned path may be unreadable, so callers still have to test or open it; they also use
    // it in their "Can't open" messages.
    std::string last;
    for (const char *s : suffixes) {
        last = withSuffixForeignFabrics(base, s, replaced);
        if (readableFileForeignFabrics(last)) return last;
    }
    return last;
}

// Number formatting in the POSIX locale while a member is read.
struct PosixNumbers {
    // A copy, since a later setlocale call may overwrite the text that the earlier one returned.
    // The setting belongs to the whole process and is put back when the object goes.
    std::string kept;
    PosixNumbers() {
        if (const char *l = std::setlocale(LC_NUMERIC, nullptr)) kept = l;
        std::setlocale(LC_NUMERIC, "C");
    }
    ~PosixNumbers() {
        if (!kept.empty()) std::setlocale(LC_NUMERIC, kept.c_str());
    }
};

// Gives the background colour a neutral state: no name or code, 128 in every screen and print
// channel, and no separate print colour. The old texts are freed before their pointers are
// cleared. The slot also becomes the current colour.
void resetBackgroundSlot() {
    if (!ThreadColorTable) return;
    ColorEntry &c = ThreadColorTable[kBackgroundSlot];
    std::free(c.name);
    std::free(c.code);
    c.name = c.code = nullptr;
    c.L = c.a = c.b = 0;
    c.screenR = c.screenG = c.screenB = c.printR = c.printG = c.printB = 128;
    c.screenError = c.printError = 0;
    c.separatePrint = 0;
    currentColorIndex = kBackgroundSlot;
    currentColorKind = 2;
}

void resetAllYarns() {
    for (int k = 0; k < kThreadColors; ++k) resetYarnRecord(&yarnTable[k]);
}

// ---- MOST thread records --------------------------------------------------------

// Reads `count` thread records of one side into its colours and sequence.
// false when the sequence could not be resized (the load ends).
bool readMostSide(FILE *s, int side) {
    // A missing, zero or oversized count returns true and leaves the side's sequence as it was;
    // only a failed resize returns false and ends the load.
    const int count = readCount16(s);
    if (count < 0) return true;
    if (count == 0) return true;
    if (int64_t(count) * kMostRecordSize > bytesLeft(s)) {
        std::printf("thread records %d do not fit\n", count);
        return true;
    }
    if (!resizeThreadColorSequence(side, count)) return false;
    PatternRecord &p = patternRecords[side];
    // The distinct records in order of first appearance; a record's index here is its colour
    // number within the side. Records count as equal only when all their bytes match.
    std::vector<std::vector<unsigned char>> distinct;
    unsigned char record[kMostRecordSize];
    for (int t = 0; t < count; ++t) {
        if (!readExact(s, record, sizeof record)) break;
        int colour = -1;
        for (size_t d = 0; d < distinct.size(); ++d)
            if (std::memcmp(distinct[d].data(), record, sizeof record) == 0) colour = int(d);
        if (colour < 0) {
            // A side owns 25 colour slots: 0 to 24 for the warp (side 0) and 25 to 49 for the weft
            // (side 1). The third distinct weft record, for example, goes to slot 1 * 25 + 2 = 27.
            // From the 26th distinct record on, threads fall back to the side's first colour, so
            // the other side's slots are not overwritten.
            if (distinct.size() < 25) {
                colour = int(distinct.size());
                distinct.emplace_back(record, record + sizeof record);
                const int slot = side * 25 + colour;
                if (ThreadColorTable) readMostThreadRecord(record, &ThreadColorTable[slot], &yarnTable[slot]);
            } else {
                colour = 0;
            }
        }
        // The sequence holds the slot number with the side's offset included, not the colour
        // number within the side.
        p.sequence[size_t(t)] = uint8_t(colour + side * 25);
    }
    // A side with a single colour gets a fixed pattern text, "1A" for the warp and "1a" for the
    // weft; otherwise the text is rebuilt from the sequence just filled.
    if (distinct.size() == 1)
        setPatternFromText(side, side ? "1a" : "1A");
    else
        rebuildPatternText(side);
    return true;
}

// The MOST header; the version is printed when `print` is set.
bool mostHeader(FILE *s, char *buffer, bool print) {
    // The header is 13 blocks of fixed size, 2348 bytes in all, read one after the other into
    // `buffer`, which must hold 256 bytes. The order of the table is the order in the member.
    struct Block {
        int size;
        const char *text;  // null: not compared
    };
    static const Block blocks[] = {{256, "MOST"},          {256, "MOST DOBBY"}, {20, nullptr},  {256, nullptr},
                                   {256, "MOST SOFTWARE"}, {8, nullptr},        {256, nullptr}, {256, "MOST SOFTWARE"},
                                   {8, nullptr},           {256, nullptr},      {256, "MOST SOFTWARE"},
                                   {8, nullptr},           {256, nullptr}};
    for (size_t i = 0; i < sizeof blocks / sizeof blocks[0]; ++i) {
        const Block &b = blocks[i];
        if (!readExact(s, buffer, size_t(b.size))) return false;
        // The comparison covers the terminating zero, so the block's text must match exactly:
        // "MOST DOBBY" does not pass for "MOST". Bytes after that zero are not looked at.
        if (b.text && strncmp(buffer, b.text, size_t(b.size)) != 0) return false;
        if (i == 2) {
            // The 20 bytes may fill the block without a terminator, hence the extra byte.
            char version[21];
            std::memcpy(version, buffer, 20);
            version[20] = '\0';
            if (print) std::printf("Most version %s\n", version);
        }
    }
    return true;
}

// Removes every entry of `folder` that is no regular file (links are not
// followed: a link goes, not what it names).
void keepOnlyRegularFiles(const std::string &folder) {
    // The strays are collected first and removed afterwards, because changing a folder while
    // iterating over it gives unspecified results. Links need their own test, since
    // is_regular_file() follows them. Subfolders go too, so only members at the top level can be
    // opened.
    std::error_code ec;
    std::vector<std::filesystem::path> strays;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) strays.push_back(entry.path());
    for (const auto &p : strays) std::filesystem::remove_all(p, ec);
}

}  // namespace

// Once the folder is made, every early return leaves it in place, empty or not, for the destructor
// to remove. If it cannot be made, folder_ stays empty and there is nothing to remove.
ArchiveMembers::ArchiveMembers(const char *archive, int64_t (*limitOf)(const std::string &name)) {
    const char *tmp = llibGetTmpDir();
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fabric-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable,
    // zero-terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return;  // made 0700: nobody else adds members
    folder_ = buf.data();
    // The unzip command of the settings goes first; the library's own is used when that one is
    // unset or empty.
    const char *command = setupStr(SK_UNZIP_COMMAND);
    if (!command || !*command) command = llibGetUnzipCommand();
    if (!command || !*command || !archive) return;
    // Listed first: a member past its kind's largest is refused before
    // anything is unpacked, and one that claims less is stopped.
    const qbase::UnpackResult r = qbase::unpackArchive(command, archive, folder_, limitOf, kForeignArchiveBytes);
    // A file that is no zip archive at all unpacks to nothing, as the unzip
    // command would leave it: no member opens.
    if (!r.ran && r.refusal.rfind("no zip archive", 0) == 0) return;
    // The refusal text is kept for the caller, and anything already unpacked is deleted so that no
    // partial member can be opened. The folder itself remains until the destructor runs.
    if (!r.refusal.empty()) {
        refusal_ = r.refusal;
        std::printf("%s: %s\n", archive, refusal_.c_str());
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(folder_, ec)) std::filesystem::remove_all(entry.path(), ec);
        return;
    }
    keepOnlyRegularFiles(folder_);
}

const int64_t kForeignArchiveBytes = 2 * qbase::kUnpackLimitBytes;
// The reason behind a return of -1 from loadMostDobby(). It is written only on that path and not
// cleared on others, so it means something only right after a -1.
std::string foreignArchiveRefusal;

static_assert(kMostRecordSize == 380, "the colour member's bound counts 380-byte records");

// "cloth.v01" gives the suffix "V01" and gets the colour member's bound; "cloth.MDY" gets the
// general one. A name without a dot has an empty suffix and is treated as general.
int64_t mostArchiveMemberLimit(const std::string &name) {
    std::string suffix = name.substr(name.rfind('.') == std::string::npos ? name.size() : name.rfind('.') + 1);
    for (char &c : suffix) c = char(std::toupper(static_cast<unsigned char>(c)));
    // V0, V1, V01 and the colourway members V2..V8, V02..V28.
    const bool colours = suffix.size() >= 2 && suffix.size() <= 3 && suffix[0] == 'V' &&
                         std::all_of(suffix.begin() + 1, suffix.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    // The smaller of the two, so a colour member can never be allowed more than the general limit.
    return colours ? std::min(kMostColourMemberBytes, qbase::kUnpackLimitBytes) : qbase::kUnpackLimitBytes;
}

int64_t jdnArchiveMemberLimit(const std::string &) { return qbase::kUnpackLimitBytes; }

ArchiveMembers::~ArchiveMembers() {
    if (folder_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

// ---- MOST DOBBY -------------------------------------------------------------------

int readMostHeader(FILE *s, char *buffer) { return mostHeader(s, buffer, true) ? 1 : 0; }

// Fills a colour, a yarn or both; either pointer may be null. Each gets its own copies of code and
// name, because each frees its own texts when they are replaced. Empty texts are stored as null.
void readMostThreadRecord(const unsigned char *record, ColorEntry *colour, YarnRecord *yarn) {
    unsigned char r[kMostRecordSize];
    std::memcpy(r, record, sizeof r);
    const uint8_t screen[3] = {r[292], r[293], r[294]};
    const uint8_t print[3] = {r[296], r[297], r[298]};
    // These zeros end a code or name that fills its field, so the conversion cannot run on past
    // it. They are the reason for working on a copy of the record.
    r[30] = 0;
    r[299] = 0;
    const std::string code = cp1254ToUtf8(reinterpret_cast<const char *>(r));
    const std::string name = cp1254ToUtf8(reinterpret_cast<const char *>(r + 269));
    if (colour) {
        std::free(colour->code);
        std::free(colour->name);
        colour->code = code.empty() ? nullptr : dupText(code);
        colour->name = name.empty() ? nullptr : dupText(name);
        colour->L = colour->a = colour->b = 0;
        colour->screenR = screen[0], colour->screenG = screen[1], colour->screenB = screen[2];
        colour->printR = print[0], colour->printG = print[1], colour->printB = print[2];
        // The print colour is marked as separate only when its three bytes differ from the screen
        // colour's.
        colour->separatePrint = std::memcmp(screen, print, 3) != 0;
        colour->screenError = colour->printError = 0;
    }
    if (yarn) {
        std::free(yarn->colorCode);
        std::free(yarn->colorName);
        yarn->colorCode = code.empty() ? nullptr : dupText(code);
        yarn->colorName = name.empty() ? nullptr : dupText(name);
    }
}

namespace {

// Runs `check` on the stream and puts the position back.
template <typename F>
bool checkKeepingPosition(FILE *s, F check) {
    // The checks use the same stream as the readers that follow, so the position must come back or
    // the reader would start in the middle of the member.
    const long at = std::ftell(s);
    const bool ok = check();
    if (at >= 0) std::fseek(s, at, SEEK_SET);
    return ok;
}

}  // namespace

// Dry run for readMostWeaveMember(): it changes no fabric state and covers the header, the weave
// size and the room for the weave cells. Drafting, selvedge and lifting plan are not looked at.
// `why` must not be null; it is set only on failure.
bool mostWeaveMemberParses(FILE *s, std::string *why) {
    return checkKeepingPosition(s, [&] {
        std::vector<char> buffer(256);
        unsigned char b[16];
        if (!mostHeader(s, buffer.data(), false) || !readExact(s, b, 16)) {
            *why = "no MOST DOBBY weave header";
            return false;
        }
        const int64_t ends = int32_t(le32(b + 8)), picks = int32_t(le32(b + 12));
        if (!inSizeRange(ends) || !inSizeRange(picks)) {
            *why = "weave size " + std::to_string(ends) + "x" + std::to_string(picks) + " outside 1.." +
                   std::to_string(kSizeLimit);
            return false;
        }
        if (ends * picks > bytesLeft(s)) {
            *why = "weave " + std::to_string(ends) + "x" + std::to_string(picks) + " does not fit";
            return false;
        }
        return true;
    });
}

// Checks the header and that the warp and weft thread records fit, skipping the records
// themselves. The denting and density blocks behind them are not covered.
bool mostColourMemberParses(FILE *s, std::string *why) {
    return checkKeepingPosition(s, [&] {
        std::vector<char> buffer(256);
        if (!mostHeader(s, buffer.data(), false)) {
            *why = "no MOST DOBBY colour header";
            return false;
        }
        for (const char *side : {"warp", "weft"}) {
            const int count = readCount16(s);
            if (count < 0) {
                *why = std::string("no ") + side + " thread count";
                return false;
            }
            if (!skipBytes(s, int64_t(count) * kMostRecordSize)) {
                *why = std::to_string(count) + " " + side + " thread records do not fit";
                return false;
            }
        }
        return true;
    });
}

// Returns 0 when nothing of the weave was taken over and 1 as soon as its matrix is in place, even
// if a later part is missing. The parts follow each other without offsets, so each must be
// consumed in full before the next can be read.
int readMostWeaveMember(FILE *s) {
    std::vector<char> buffer(256);
    if (!readMostHeader(s, buffer.data())) return 0;
    unsigned char b[16];
    if (!readExact(s, b, 16)) return 0;
    const int64_t workW = int32_t(le32(b)), workH = int32_t(le32(b + 4));
    const int64_t ends = int32_t(le32(b + 8)), picks = int32_t(le32(b + 12));
    std::printf("working weavesize %dx%d actual weave size %dx%d\n", int(workW), int(workH), int(ends), int(picks));
    if (!inSizeRange(ends) || !inSizeRange(picks)) return 0;
    if (ends * picks > bytesLeft(s)) {
        std::printf("weave %dx%d does not fit\n", int(ends), int(picks));
        return 0;
    }
    WeaveDraftState &st = weaveState;
    // Taken after the size checks, so a refused member adds no undo step, and before the matrix is
    // changed, so the snapshot still holds the old weave.
    saveUndoSnapshot();
    if (!allocMatrix(&st.weave, int(ends), int(picks))) return 0;
    clearMatrixRect(&st.weave, 0, 0, int(ends), int(picks));
    st.ends = int(ends);
    st.picks = int(picks);
    // The weave is stored end by end with one byte per pick; a non-zero byte sets the cell. If the
    // data stops early, the remaining ends stay clear because the matrix was cleared beforehand.
    std::vector<unsigned char> column(static_cast<size_t>(picks));
    for (int e = 0; e < ends; ++e) {
        if (!readExact(s, column.data(), column.size())) return 1;
        for (int p = 0; p < picks; ++p)
            if (column[size_t(p)]) setMatrixBit(&st.weave, e, p, 1);
    }
    // Drafting: one byte per shaft for every threading end; the last
    // non-zero byte names the end's shaft. An end without one stays
    // unthreaded.
    int64_t threadEnds = 0, shafts = 0;
    if (!readPair(s, &threadEnds, &shafts)) return 1;
    std::printf("drafting parameters %d, %d\n", int(threadEnds), int(shafts));
    if (!inSizeRange(threadEnds) || !inSizeRange(shafts) || threadEnds * shafts > bytesLeft(s)) return 1;
    std::vector<unsigned char> row(static_cast<size_t>(shafts));
    // The whole table is reset, so ends past the member's own count do not keep the threading of
    // an earlier draft.
    std::fill(st.threading.begin(), st.threading.end(), kUnthreaded);
    for (int e = 0; e < threadEnds; ++e) {
        if (!readExact(s, row.data(), row.size())) return 1;
        int shaft = -1;
        for (int k = 0; k < shafts; ++k)
            if (row[size_t(k)]) shaft = k;
        // With eight shafts, the row 0 0 1 0 0 0 0 0 threads the end on shaft 2, counted from 0.
        // Ends past kThreadLimit are still read but not stored, which keeps the stream in step for
        // the selvedge part.
        if (e < kThreadLimit) st.threading[size_t(e)] = shaft >= 0 ? shaft : kUnthreaded;
    }
    // Provisional: the card size further on may replace this count before the lifting plan is
    // read.
    st.shafts = int(shafts);
    int64_t selW = 0, selH = 0;
    if (!readPair(s, &selW, &selH)) return 1;
    // Eight bytes follow in both cases: skipped here when there is no selvedge, read as the card
    // size after the selvedge cells otherwise. A size with only one zero fails the range check and
    // ends the reading.
    if (selW == 0 && selH == 0) {
        std::printf("SKIP 8 empty\n");
        if (!skipBytes(s, 8)) return 1;
    } else {
        std::printf("selvedge weave %d x %d\n", int(selW), int(selH));
        if (!inSizeRange(selW) || !inSizeRange(selH) || !skipBytes(s, selW * selH)) return 1;
        int64_t cardL = 0, cardM = 0;
        if (!readPair(s, &cardL, &cardM)) return 1;
        std::printf("card size %dx%d\n", int(cardL), int(cardM));
        // The lifting plan has one column per shaft of the card, so a card length from 2 to 65532
        // overrides the drafting's count. Any other value leaves that count in force.
        if (cardL >= 2 && cardL < kSizeLimit) st.shafts = int(cardL);
    }
    std::printf("actual shafts %d\n", st.shafts);
    // Tested before the allocation, so a member without a complete lifting plan does not touch the
    // matrix.
    if (int64_t(st.shafts) * picks > bytesLeft(s)) return 1;
    if (!allocMatrix(&st.liftingPlan, st.shafts, int(picks))) return 1;
    clearMatrixRect(&st.liftingPlan, 0, 0, st.shafts, int(picks));
    for (int k = 0; k < st.shafts; ++k) {
        if (!readExact(s, column.data(), column.size())) return 1;
        for (int p = 0; p < picks; ++p)
            if (column[size_t(p)]) setMatrixBit(&st.liftingPlan, k, p, 1);
    }
    return 1;
}

// Takes the two densities from lines such as "TelCmX=24,5": the comma becomes a dot, atof gives
// 24.5 and the warp density becomes 245. This relies on the POSIX number format that
// loadMostDobby() sets up. If a key occurs twice, the last usable line wins.
void readMostDensityMember(FILE *s) {
    std::vector<char> line(100001);
    FabricProperties &f = fabricProperties;
    while (fgetsDosMac(line.data(), int(line.size()), s)) {
        const bool x = std::strncmp(line.data(), "TelCmX=", 7) == 0;
        const bool y = std::strncmp(line.data(), "TelCmY=", 7) == 0;
        if (!x && !y) continue;
        for (char *p = line.data() + 7; *p; ++p)
            if (*p == ',') *p = '.';
        const double v = std::atof(line.data() + 7);
        // Text that is no number gives 0 and is dropped here, as is a value up to 1 or one outside
        // the density range; the present density then stays. Written as !(v > 1) so that a NaN is
        // dropped too.
        if (!(v > 1) || !densityInRange(10 * v)) continue;
        (x ? f.warpDensity : f.weftDensity) = float(10 * v);
    }
}

// Returns 0 only when a thread sequence could not be resized. A wrong header or a member that ends
// early returns 1, and the load carries on with what was read.
int readMostColourMember(FILE *s) {
    std::vector<char> buffer(256);
    if (!readMostHeader(s, buffer.data())) return 1;
    if (!readMostSide(s, 0) || !readMostSide(s, 1)) return 0;
    unsigned char b[4];
    if (!readExact(s, b, 4)) return 1;
    std::printf("records %d\n", b[0]);
    // Only the first of the four count bytes is used; the records of four bytes each are passed
    // over to reach the denting block.
    if (!skipBytes(s, int64_t(b[0]) * 4)) return 1;
    const int spacing = readCount16(s);
    if (spacing < 0) return 1;
    std::printf("denting records %d\n", spacing);
    if (int64_t(spacing) * 4 > bytesLeft(s)) return 1;
    // Only the first record matters, and only with a value from 1 to 9, which becomes a one-digit
    // denting text. The others are still read, because the density block starts right after them.
    for (int k = 0; k < spacing; ++k) {
        if (!readExact(s, b, 4)) return 1;
        if (k == 0 && b[0] >= 1 && b[0] <= 9) {
            const char digit[2] = {char('0' + b[0]), '\0'};
            fabricProperties.denting = digit;
            setSpacingText(0, digit);
            if (foreignFabricUi.setConsumptionDigit) foreignFabricUi.setConsumptionDigit(digit);
        }
    }
    const int variable = readCount16(s);
    if (variable < 0) return 1;
    if (variable > 0) {
        if (int64_t(variable) * 4 > bytesLeft(s)) return 1;
        if (!resizeThreadColorSequence(3, variable)) return 0;
        PatternRecord &p = patternRecords[3];
        // Opposite extremes as start values, so the first record sets both.
        int low = 255, high = 0;
        for (int k = 0; k < variable; ++k) {
            if (!readExact(s, b, 4)) return 1;
            p.sequence[size_t(k)] = b[0];
            low = std::min<int>(low, b[0]);
            high = std::max<int>(high, b[0]);
        }
        // The values must differ, but by less than 9. They are then shifted to start at 0: 4, 4, 6
        // become 0, 0, 2. With equal values or a wider spread the pattern kind is switched off and
        // its text is not rebuilt.
        const bool on = high != low && high - low < 9;
        if (on) {
            for (auto &v : p.sequence) v = uint8_t(v - low);
            rebuildPatternText(3);
        }
        patternKindEnabled[3] = on;
        if (foreignFabricUi.showVariableDensity) foreignFabricUi.showVariableDensity(on);
    }
    // Blocks the fabric does not use.
    for (int size : {4, 4, kMostRecordSize, kMostRecordSize}) {
        const int n = readCount16(s);
        // A block that does not fit just ends the loop, since nothing after these blocks is read.
        if (n < 0 || !skipBytes(s, int64_t(n) * size)) break;
    }
    return 1;
}

namespace {

// The file name without its folders, in CP1254 bytes, which is how the members are looked up in
// the unpacked folder. A name that the code page cannot express is used unchanged.
std::string kept1254Name(const char *path) {
    std::string name = path;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    std::string converted;
    if (convertText(name, "UTF-8", "CP1254", &converted)) return converted;
    return name;
}

std::string withoutSuffix(const std::string &path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "/a.b/cloth" has no suffix and is returned
    // whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// A member's stream, closed with the object.
struct Member {
    // Null when the member could not be opened, so users must test it. Copying is ruled out
    // because two owners would close the same stream twice.
    FILE *stream = nullptr;
    explicit Member(const std::string &path) : stream(qbase::fopenRegularFile(path, "rb")) {}
    ~Member() {
        if (stream) std::fclose(stream);
    }
    Member(const Member &) = delete;
    Member &operator=(const Member &) = delete;
};

std::string fileNameOfForeignFabrics(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns 1 when loaded, 0 when a thread sequence could not be resized, -1 when the archive was
// refused and kForeignNothingOpened when no member opens. The last two leave the open fabric
// alone; a 0 comes after the weave and densities were already taken over, and skips the path and
// display updates.
int loadMostDobby(const char *path) {
    const std::string name = kept1254Name(path);
    // Must outlive every read below, because its destructor deletes the folder. The member streams
    // are declared later and are therefore closed before that happens.
    ArchiveMembers members(path, mostArchiveMemberLimit);
    if (!members.refusal().empty()) {
        foreignArchiveRefusal = members.refusal();
        return -1;
    }
    std::printf("unpack %s\n", members.folder().c_str());
    const std::string base = members.folder() + "/" + name;
    const std::string weave = firstReadableForeignFabrics(base, {"MDY", "mdy", "Mdy"});
    // The suffixes are tried in order, so V0 is preferred to V1, and V01 is tried only when none
    // of these is readable.
    std::string colours = firstReadableForeignFabrics(base, {"V0", "v0", "V1", "v1"});
    if (!readableFileForeignFabrics(colours)) colours = firstReadableForeignFabrics(base, {"V01", "v01"});
    // A member that does not parse says why; the others are still read.
    Member weaveMember(weave), colourMember(colours);
    std::string why;
    if (weaveMember.stream && !mostWeaveMemberParses(weaveMember.stream, &why))
        std::printf("%s: %s\n", fileNameOfForeignFabrics(weave).c_str(), why.c_str());
    why.clear();
    if (colourMember.stream && !mostColourMemberParses(colourMember.stream, &why))
        std::printf("%s: %s\n", fileNameOfForeignFabrics(colours).c_str(), why.c_str());
    const std::string ini = firstReadableForeignFabrics(base, {"INI", "ini", "Ini"});
    // No member opens: the archive says so and the open fabric stays.
    if (!weaveMember.stream && !colourMember.stream && !readableFileForeignFabrics(ini)) {
        for (const std::string *p : {&weave, &ini, static_cast<const std::string *>(&colours)})
            std::printf("Can't open %s\n", p->c_str());
        return kForeignNothingOpened;
    }
    PosixNumbers posix;
    fabricProperties.densityTech = 0;
    // The weave.
    if (FILE *s = weaveMember.stream) {
        // The fabric is reset only when there is a weave member. An archive with just colours or
        // densities changes the fabric that is open.
        resetFabric(1);
        currentColorIndex = kBackgroundSlot;
        currentColorKind = 2;
        resetAllYarns();
        fabricProperties.denting = "2";
        fabricProperties.regulator.clear();
        setSpacingText(1, "");
        setSpacingText(0, "2");
        readMostWeaveMember(s);
        // Whatever was read, the draft is derived from the weave.
        checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    } else {
        std::printf("Can't open %s\n", weave.c_str());
    }
    // Densities.
    if (FILE *s = qbase::fopenRegularFile(ini, "rb")) {
        readMostDensityMember(s);
        std::fclose(s);
    } else {
        std::printf("Can't open %s\n", ini.c_str());
    }
    resetBackgroundSlot();
    // The thread colours.
    int ok = 1;
    if (FILE *s = colourMember.stream) {
        ok = readMostColourMember(s);
    } else {
        std::printf("Can't open %s\n", colours.c_str());
    }
    // The members go with the folder; the rest of the fabric follows.
    if (!ok) return 0;
    setFabricPath(withoutSuffix(path).c_str());
    showFabricProperties();
    refreshForeignFabric();
    return 1;
}

}  // namespace

// ---- NedGraphics ------------------------------------------------------------------

void compactDigitText(std::string *field, const unsigned char *text, size_t bytes) {
    // The text comes with two bytes per character, of which the first is kept. A plain run such as
    // "123" is stored as its length, "3", and a single digit as "1"; "1123" is no run and stays as
    // it is. Empty text or anything but digits clears the field.
    std::string s;
    for (size_t i = 0; i < bytes; i += 2) s += char(text[i]);
    bool digits = !s.empty();
    for (char c : s) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (!digits) {
        field->clear();
        return;
    }
    // Runs are limited to nine digits, so the length fits in one digit.
    bool counting = s.size() < 10;
    for (size_t i = 1; i < s.size() && counting; ++i) counting = s[i] == s[i - 1] + 1;
    if (s.size() == 1 || counting)
        *field = std::to_string(s.size() % 10);
    else
        *field = std::move(s);
}

bool readNedGraphicsLayers(FILE *s, std::string *warp, std::string *weft) {
    unsigned char head[29];
    static const char kSignature[] = "NedGraphics Weave Parameters";
    // The signature is a length byte of 28 followed by its 28 characters.
    if (!readExact(s, head, 29) || head[0] != 28 || std::memcmp(head + 1, kSignature, 28) != 0) return false;
    unsigned char skip[20], length = 0;
    if (!readExact(s, skip, 4) || !readExact(s, &length, 1) || length == 0) return false;
    std::vector<unsigned char> text(256);
    // `length` is a single byte, so at most 255 bytes go into the 256-byte buffer. This first text
    // is read only to get past it.
    if (!readExact(s, text.data(), length) || !readExact(s, skip, 20)) return false;
    // Warp first, then weft. Both are collected here and handed over only when both were read, so
    // a failure leaves the caller's strings unchanged.
    std::string fields[2];
    for (auto &f : fields) {
        if (!readExact(s, &length, 1) || length == 0 || !readExact(s, text.data(), length)) return false;
        compactDigitText(&f, text.data(), length);
    }
    *warp = std::move(fields[0]);
    *weft = std::move(fields[1]);
    return true;
}

// Acts only on a path ending in ".bmp" in any case, and looks for the same name with "par", then
// "PAR". Without a complete parameter file the layouts of the weave stay as they are.
void readNedGraphicsParameters(const char *path) {
    if (!path) return;
    const std::string p = path;
    if (p.size() < 4) return;
    std::string lower = p.substr(p.size() - 4);
    for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower != ".bmp") return;
    std::string par = withSuffixForeignFabrics(p, "par");
    FILE *s = qbase::fopenRegularFile(par, "rb");
    if (!s) {
        par = withSuffixForeignFabrics(p, "PAR");
        s = qbase::fopenRegularFile(par, "rb");
    }
    if (!s) return;
    std::string warp, weft;
    const bool ok = readNedGraphicsLayers(s, &warp, &weft);
    std::fclose(s);
    if (!ok) return;
    weaveState.warpLayout.assign(warp.data(), warp.size());
    weaveState.weftLayout.assign(weft.data(), weft.size());
    if (foreignFabricUi.setLayerTexts) foreignFabricUi.setLayerTexts(warp.c_str(), weft.c_str());
}

int loadMostDobbyArchive(const char *path) { return loadMostDobby(path); }

void consumptionCB(Widget, XtPointer, XtPointer);

void refreshForeignFabric() {
    // The shaded colours are prepared before the redraws, so the editor and the fabric view are
    // drawn after the new thread colours have been worked in.
    prepareShadedColors(1);
    consumptionCB(nullptr, const_cast<char *>("0"), nullptr);
    redrawWeaveEditor();
    if (foreignFabricUi.refreshFabric) foreignFabricUi.refreshFabric();
}
