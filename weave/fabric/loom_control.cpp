/*
 * Turns loom control files, bilevel images with one row for each pick, into the weave draft.
 * loadLoomControlFile loads the bits into a matrix of its own, chooses a column layout by loader
 * index and width, and has the helpers fill the lifting plan, weft colours, pick marks and level
 * records in the shared weaveState, patternRecords and threadPositions. Only then does it settle
 * the threading and work out the weave, so a layout without a plan leaves the weave alone. Some
 * helpers count columns from 1, others from 0. openBinaryDobbyFile is a separate path for binary
 * dobby files, unpacking a packed one first.
 */
#include "fabric/loom_control.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "fabric/current_file.h"
#include "fabric/dobby_program.h"
#include "fabric/loader_callbacks.h"
#include "motifc/xhelpers.h"
#include "fabric/weave_file.h"
#include "qbase/tempdir.h"
#include "fabric/fabric_state.h"
#include "shell/units.h"
#include "shell/loaddriver.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

namespace {

void bellLoomControl() { beep(); }

std::string fileNamePart(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int lowerLoomControl(int c) { return std::tolower(c); }

// Columns count from 1 here, and a column outside the matrix reads as clear, so callers may ask
// for columns that a narrow file does not have. The pick is not checked.
bool columnSet(const BitMatrix *m, int pick, int column) {
    return column >= 1 && column <= m->width && getMatrixBit(m, column - 1, pick);
}

// Both ends are 1-based and inclusive. Columns past the matrix's width are passed over.
void clearColumns(BitMatrix *m, int first, int last) {
    for (int y = 0; y < m->height; ++y)
        for (int c = first; c <= last && c <= m->width; ++c) setMatrixBit(m, c - 1, y, 0);
}

// Weft colours from columns a..b without a code table (1-based colours into
// the weft sequence: the 25th weft colour is 24).
void weftColoursPlain(const BitMatrix *m, int a, int b) {
    // A file too narrow for the whole range gives the bell and leaves the weft sequence as it was,
    // rather than taking part of a colour code.
    if (m->width < b) {
        bellLoomControl();
        return;
    }
    setThreadColorsFromMatrix(1, m, a, b - a + 1, 1, nullptr);
}


// A record byte of a pick (bytes from 0): column 8b + 1 is its lowest bit.
int recordByte(const BitMatrix *m, int pick, int b) {
    // Byte 2, for example, is built from the 0-based columns 16 to 23: with only columns 16 and 19
    // set it gives 1 + 8 = 9.
    int v = 0;
    for (int i = 0; i < 8; ++i) v |= getMatrixBit(m, 8 * b + i, pick) << i;
    return v;
}
// A row byte with its bit order unchanged.
int rowByte(const BitMatrix *m, int pick, int b) { return m->row(pick)[b]; }

// Level code table: row k is the column pattern that stands for level k (the
// first column the lowest bit of k).
const BitMatrix *levelCodeTable() {
    // Built on the first call and kept for later ones. If its memory cannot be had, bits stays
    // null and the next call tries again.
    static BitMatrix codes;
    if (!codes.bits && resizeMatrix(&codes, 3, 8))
        for (int k = 0; k < 8; ++k)
            for (int c = 0; c < 3; ++c) setMatrixBit(&codes, c, k, (k >> c) & 1);
    // Row 5, for example, is binary 101, so its columns 0 and 2 are set and column 1 is clear.
    return &codes;
}

// Levels of `record` from columns first .. first + 2 through the code table.
void levelsThroughCodes(const BitMatrix *m, int record, int first) {
    if (m->width < first + 2) {
        bellLoomControl();
        return;
    }
    setThreadColorsFromMatrix(record, m, first, 3, 1, levelCodeTable());
}

// Counts the different values among the record's first threadCount entries, and gives 0 for an
// empty record. More than one means that the record really varies, which is what
// loadLoomControlFile asks before it leaves a record switched on.
int levelsInUse(int record) {
    const PatternRecord &r = patternRecords[record];
    if (r.threadCount <= 0) return 0;
    std::vector<uint8_t> seen;
    for (int t = 0; t < r.threadCount && t < int(r.sequence.size()); ++t)
        if (std::find(seen.begin(), seen.end(), r.sequence[size_t(t)]) == seen.end()) seen.push_back(r.sequence[size_t(t)]);
    return int(seen.size());
}

// One number per pick; the different numbers become levels 0, 1, ... in the
// order of first appearance. Returns the different numbers (9 or more: the
// record is left alone; one: its switch goes off).
std::vector<long> decodeLevels(int record, const std::vector<long> &numbers) {
    // The numbers 300, 300, 450, 300 give the distinct list {300, 450} and the levels 0, 0, 1, 0.
    // The list goes back to the caller, which stores the value that belongs to each level.
    std::vector<long> distinct;
    std::vector<uint8_t> index(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        auto at = std::find(distinct.begin(), distinct.end(), numbers[i]);
        if (at == distinct.end()) {
            distinct.push_back(numbers[i]);
            // Leaves before the record is touched. Callers must check for a size of 9 or more
            // themselves, since the list then holds only the numbers met so far.
            if (distinct.size() >= 9) return distinct;
            // push_back may have moved the storage, so the iterator is taken anew before the index
            // is worked out from it.
            at = distinct.end() - 1;
        }
        index[i] = uint8_t(at - distinct.begin());
    }
    // One number for all picks is no variation, so the record is switched off. The number is still
    // returned, because storeWeftDensity uses it as the constant density.
    if (distinct.size() == 1) {
        patternKindEnabled[record] = 0;
        return distinct;
    }
    // An empty list (no picks) or a failed resize leaves the sequence unfilled and the switch as
    // it was.
    if (distinct.size() < 2 || !resizeThreadColorSequence(record, int(numbers.size()))) return distinct;
    std::vector<uint8_t> &seq = patternRecords[record].sequence;
    for (size_t i = 0; i < index.size() && i < seq.size(); ++i) seq[i] = index[i];
    rebuildPatternText(record);
    patternKindEnabled[record] = 1;
    return distinct;
}

// Weft density levels (or, with one number, the fabric's weft density); a
// number 0 sets no value.
void storeWeftDensity(const std::vector<long> &distinct, double (*value)(long)) {
    // With nine or more numbers decodeLevels has left the record alone, so the values belonging to
    // its levels must not change either.
    if (distinct.size() >= 9) return;
    if (distinct.size() == 1) {
        // Unit field 30 takes the single density. Level k of a varying one goes to field 10 + k
        // further down.
        if (distinct[0] != 0)
            if (double *d = unitFieldValue(30)) *d = value(distinct[0]);
        return;
    }
    // The fabric's levels (what the card writer, the report and a save use),
    // shown in their unit fields.
    for (size_t k = 0; k < distinct.size(); ++k)
        if (distinct[k] != 0) {
            fabricProperties.varWeftDensityValues[k] = float(value(distinct[k]));
            if (double *d = unitFieldValue(10 + int(k))) *d = value(distinct[k]);
        }
}

void storeLoomSpeed(const std::vector<long> &distinct) {
    // Unlike the weft density, a single loom speed is not stored. Only two to eight levels are,
    // and a speed of 0 is stored like any other.
    if (distinct.size() < 2 || distinct.size() >= 9) return;
    for (size_t k = 0; k < distinct.size(); ++k) fabricProperties.varLoomSpeedValues[k] = int(distinct[k]);
}

// Gives one 16-bit number for each pick, low byte first: the bytes 0x2C and 0x01 give 300.
// `record` chooses between recordByte's bit order and the row's own. Nothing is checked here, so
// the caller must have made sure that the matrix is wide enough for byte `high`.
std::vector<long> pickWords(const BitMatrix *m, int low, int high, bool record) {
    std::vector<long> v(size_t(m->height));
    for (int y = 0; y < m->height; ++y)
        v[size_t(y)] = record ? recordByte(m, y, low) | recordByte(m, y, high) << 8
                              : rowByte(m, y, low) | rowByte(m, y, high) << 8;
    return v;
}

double copDensity(long n) {
    // Bit 15 is a flag and the lower 15 bits are the number. Up to 7000 it counts tenths, above
    // that hundredths from 7000 on. With the flag set the result is used as it is, otherwise it is
    // multiplied by 2.54: 250 gives 25.0 * 2.54 = 63.5, and 0x8000 + 250 gives 25.0.
    const long u = n & 0x7fff;
    double d = u <= 7000 ? u / 10.0 : (u - 7000) / 100.0;
    return n & 0x8000 ? d : d * 2.54;
}
double dopDensity(long n) { return n / 100.0; }
double tenths(long n) { return n / 10.0; }

void weftDensityCop(const BitMatrix *m) {
    // Bytes 2 and 3 end at column 32.
    if (m->width < 32) return bellLoomControl();
    storeWeftDensity(decodeLevels(3, pickWords(m, 2, 3, true)), copDensity);
}
void loomSpeedWord(const BitMatrix *m, int low) {
    // The word takes the bytes low and low + 1, so for low = 4 the matrix needs 8 * 6 = 48
    // columns.
    if (m->width < 8 * (low + 2)) return bellLoomControl();
    storeLoomSpeed(decodeLevels(5, pickWords(m, low, low + 1, true)));
}

// Vamatex: weft density levels from columns 57..59.
void weftDensityVamatex(const BitMatrix *m) {
    if (m->width < 60) return bellLoomControl();
    bool any = false;
    for (int y = 0; y < m->height && !any; ++y)
        for (int c = 57; c <= 59 && !any; ++c) any = columnSet(m, y, c);
    // No level column set on any pick means that the file has no density levels, so the record's
    // field is emptied and nothing is decoded.
    if (!any) {
        setPatternFieldText(3, nullptr);
        return;
    }
    levelsThroughCodes(m, 3, 57);
    patternKindEnabled[3] = 1;
}

// Somet .DOP: picks with column 28 set take the 25th weft colour.
void dopColumn28(const BitMatrix *m) {
    if (m->width < 27) return bellLoomControl();
    bool any = false;
    for (int y = 0; y < m->height && !any; ++y) any = columnSet(m, y, 28);
    if (!any) return;
    PatternRecord &r = patternRecords[1];
    // The old colours are copied first because the resize below works on the same sequence. The
    // copy is limited both by threadCount and by the stored size, as either may be the smaller.
    std::vector<uint8_t> old(r.sequence.begin(), r.sequence.begin() + std::min<size_t>(r.sequence.size(), size_t(std::max(r.threadCount, 0))));
    if (!resizeThreadColorSequence(1, m->height) || r.sequence.size() < size_t(m->height)) return;
    // A pick without the mark keeps its old colour, the old sequence being repeated over the new
    // length: with old colours {25, 26}, pick 3 takes old[3 % 2] = 26. Where there was no old
    // sequence, 25 stands in.
    for (int y = 0; y < m->height; ++y)
        r.sequence[size_t(y)] = columnSet(m, y, 28) ? 49 : old.empty() ? 25 : old[size_t(y) % old.size()];
    rebuildPatternText(1);
}

// SMIT: the density code of byte 5.
void smitDensityCode(const BitMatrix *m) {
    std::vector<long> codes(size_t(m->height));
    std::vector<long> distinct;
    for (int y = 0; y < m->height; ++y) {
        // Keeps bits 3 to 6 of the byte, a code from 0 to 15: a byte of 0x28 is 40, and 40 / 8 =
        // 5.
        codes[size_t(y)] = (recordByte(m, y, 5) / 8) % 16;
        if (std::find(distinct.begin(), distinct.end(), codes[size_t(y)]) == distinct.end()) distinct.push_back(codes[size_t(y)]);
    }
    std::sort(distinct.begin(), distinct.end());
    // When 0 and 3 are the only codes, the column is read as pick marks and not as density. Code 3
    // sets the 0-based columns 43 and 44 together, so column 44 alone tells the two apart. The
    // list must be sorted for this comparison to hold whichever code comes first.
    if (distinct == std::vector<long>{0, 3}) {
        takePickMarksColumn(m, 44);
        return;
    }
    setSpacingText(1, "");
    if (distinct.size() < 2) {
        setPatternFieldText(3, nullptr);
        return;
    }
    if (!resizeThreadColorSequence(3, m->height) || patternRecords[3].sequence.size() < size_t(m->height)) return;
    // The codes go in as they are, not renumbered by first appearance as decodeLevels does, so a
    // sequence may hold 0, 5 and 9 with no levels between them.
    for (int y = 0; y < m->height; ++y) patternRecords[3].sequence[size_t(y)] = uint8_t(codes[size_t(y)]);
    rebuildPatternText(3);
}

// SMIT terry: per-pick on/off level of a tension record from one column.
void terryTension(const BitMatrix *m, int record, int column) {
    // The length is checked again after the resize, so that the loop below cannot write past the
    // sequence.
    if (!resizeThreadColorSequence(record, m->height) || patternRecords[record].sequence.size() < size_t(m->height)) return;
    for (int y = 0; y < m->height; ++y) patternRecords[record].sequence[size_t(y)] = uint8_t(columnSet(m, y, column));
    rebuildPatternText(record);
    patternKindEnabled[record] = 1;
}

// Each group of bytes has its own width check, so a narrower file keeps the groups already taken
// and gives the bell at the first one it lacks. These bytes are read with the row's own bit order,
// not with recordByte.
void smitTerryLevels(const BitMatrix *m) {
    if (m->width < 64) return bellLoomControl();
    storeWeftDensity(decodeLevels(3, pickWords(m, 6, 7, false)), tenths);
    if (m->width < 72) return bellLoomControl();
    // Pile height: the level whose value is 0 becomes level 0.
    std::vector<long> heights(size_t(m->height));
    for (int y = 0; y < m->height; ++y) heights[size_t(y)] = rowByte(m, y, 8);
    std::vector<long> d = decodeLevels(8, heights);
    if (d.size() >= 2 && d.size() < 9) {
        const auto zero = std::find(d.begin(), d.end(), 0L);
        if (zero != d.end() && zero != d.begin()) {
            const uint8_t z = uint8_t(zero - d.begin());
            // Swaps level 0 with the level whose height is 0, in the sequence and then in the
            // list, so that the two still agree. Heights 45, 45, 0, 60 decode to {45, 0, 60} with
            // levels 0, 0, 1, 2. After the swap they are {0, 45, 60} with levels 1, 1, 0, 2.
            for (uint8_t &v : patternRecords[8].sequence) v = v == z ? 0 : v == 0 ? z : v;
            std::swap(d[0], *zero);
            rebuildPatternText(8);
        }
        for (size_t k = 0; k < d.size(); ++k) {
            fabricProperties.varPileHeightValues[k] = float(tenths(d[k]));
            if (double *h = unitFieldValue(49 + int(k))) *h = tenths(d[k]);
        }
    } else if (d.size() < 2) {
        setPatternFieldText(8, nullptr);
    }
    patternKindEnabled[8] = 1;
    if (m->width < 80) return bellLoomControl();
    std::vector<long> speeds(size_t(m->height));
    for (int y = 0; y < m->height; ++y) speeds[size_t(y)] = rowByte(m, y, 9);
    storeLoomSpeed(decodeLevels(5, speeds));
}

// Somet .DOP of width 112: weft density, loom speed and warp tension words.
void dopLevels(const BitMatrix *m) {
    storeWeftDensity(decodeLevels(3, pickWords(m, 5, 6, true)), dopDensity);
    storeLoomSpeed(decodeLevels(5, pickWords(m, 8, 9, true)));
    std::vector<long> tension(size_t(m->height));
    // The same as the 16-bit word of bytes 10 and 11 times ten: bytes 44 and 1 give 2560 + 440 =
    // 3000.
    for (int y = 0; y < m->height; ++y) tension[size_t(y)] = recordByte(m, y, 11) * 2560L + recordByte(m, y, 10) * 10L;
    const std::vector<long> d = decodeLevels(4, tension);
    if (d.size() >= 2 && d.size() < 9)
        for (size_t k = 0; k < d.size(); ++k)
            if (d[k] != 0) fabricProperties.varWarpTensionValues[k] = int(d[k]);
}

}  // namespace

// Called after a load so that the window side can show the new levels. It may stay null, in which
// case nothing is called.
void (*showLoomControlLevels)() = nullptr;

// Bytes are copied through until 0xc8, which starts an escape whose next byte says what to write.
// An unknown escape, or a file ending inside one, gives 0. What was written by then stays in
// `out`, and the caller must discard it.
int unpackDobbyProgram(FILE *in, FILE *out) {
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c != 0xc8) {
            if (std::fputc(c, out) == EOF) return 0;
            continue;
        }
        const int e = std::fgetc(in);
        // Stays negative for escapes that stand for a single byte, so the loop that writes the
        // zeros does not run for them.
        int zeros = -1;
        switch (e) {
        case 0x20: zeros = 1; break;
        case 0x21: {
            // The third byte holds the run length plus 0x20, so c8 21 25 becomes five zero bytes.
            // A byte below 0x21 would mean an empty or negative run and is refused. The longest
            // run is 0xff - 0x20 = 223.
            const int k = std::fgetc(in);
            if (k == EOF || k < 0x21) return 0;
            zeros = k - 0x20;
            break;
        }
        case 0x31: if (std::fputc(0x11, out) == EOF) return 0; break;
        case 0x33: if (std::fputc(0x13, out) == EOF) return 0; break;
        case 0x3a: if (std::fputc(0x1a, out) == EOF) return 0; break;
        case 0xc8: if (std::fputc(0xc8, out) == EOF) return 0; break;
        default: return 0;
        }
        for (int i = 0; i < zeros; ++i)
            if (std::fputc(0, out) == EOF) return 0;
    }
    // fgetc gives EOF at the end of the file and on a read error alike. Only ferror tells a
    // complete copy from one cut short.
    return std::ferror(in) ? 0 : 1;
}

int openBinaryDobbyFile() {
    FILE *s = currentFile.stream;
    const std::string name = fileNamePart(currentFile.fileName);
    if (!s || name.size() < 4) return 0;
    // The last letter of the name chooses the way, in either case: d or w is read directly from
    // the open stream, z has to be unpacked first, and any other is refused.
    const int last = lowerLoomControl(static_cast<unsigned char>(name.back()));
    if (last == 'd' || last == 'w') return readBinaryDobbyFile(s, name.c_str(), 1);
    if (last != 'z') return 0;
    const size_t n = name.size();
    // A packed name must end in "d.dz", in either case, with at least one character before that.
    if (n < 5 || lowerLoomControl(name[n - 4]) != 'd' || name[n - 3] != '.' || lowerLoomControl(name[n - 2]) != 'd') return 0;
    // For "abcd.dz" the base is "abcd", and the copy unpacked below is named "abcd.d".
    const std::string base = name.substr(0, n - 3);
    if (base.size() > 20) return 0;
    std::rewind(s);
    std::vector<char> head(31);
    if (std::fread(head.data(), 1, 31, s) != 31) return 0;
    // The packed file must begin with its own base name, ignoring case. This is tested before any
    // temporary file is made, and the stream is then rewound so that unpacking starts at the first
    // byte.
    for (size_t i = 0; i < base.size(); ++i)
        if (lowerLoomControl(static_cast<unsigned char>(head[i])) != lowerLoomControl(static_cast<unsigned char>(base[i]))) return 0;
    std::rewind(s);
    // The unpacked copy lives in the process's private directory under the
    // program's own name (its header repeats it).
    const std::string dir = qbase::privateTempDir();
    if (dir.empty()) return 0;
    const std::string temp = dir + "/" + name.substr(0, n - 1);
    FILE *out = std::fopen(temp.c_str(), "wb");
    if (!out) return 0;
    const int copied = unpackDobbyProgram(s, out);
    // fclose is called whether or not the unpacking worked, and its result counts too, as buffered
    // data may fail to reach the disk only at this point.
    if (std::fclose(out) != 0 || !copied) {
        ::unlink(temp.c_str());
        return 0;
    }
    FILE *in = std::fopen(temp.c_str(), "rb");
    if (!in) {
        ::unlink(temp.c_str());
        return 0;
    }
    const int r = readBinaryDobbyFile(in, fileNamePart(temp).c_str(), 0);
    std::fclose(in);
    ::unlink(temp.c_str());
    return r;
}

// Takes `count` columns from the 0-based `offset` as the lifting plan, cut to one pick repeat and
// to the highest shaft in use. It sets only the plan, picks and shafts. The threading and the
// weave still have the old size on return, and loadLoomControlFile must bring them into line.
int takeLiftingPlanColumns(const BitMatrix *m, int offset, int count) {
    WeaveDraftState &st = weaveState;
    int picks = m->height;
    // The picks' repeat: the smallest p for which every row of the file,
    // its colour, pick-mark and level columns with the lifting plan's, is
    // row r mod p.
    auto rowsEqual = [&](int a, int b) {
        for (int c = 0; c < m->width; ++c)
            if (getMatrixBit(m, c, a) != getMatrixBit(m, c, b)) return false;
        return true;
    };
    // Only divisors of the height are tried, smallest first: 12 picks try 2, 3, 4 and 6. The
    // search starts at 2, so identical rows still give a plan of two picks. With no repeat found
    // the full height stays.
    for (int p = 2; p <= m->height / 2; ++p) {
        if (m->height % p) continue;
        bool repeats = true;
        for (int r = p; r < m->height && repeats; ++r) repeats = rowsEqual(r, r % p);
        if (repeats) {
            picks = p;
            break;
        }
    }
    // The highest column set on any pick gives the shaft count, but never fewer than 2. If column
    // 9 of the plan is the last one used, there are 9 shafts even where some below it never lift.
    int shafts = 2;
    for (int y = 0; y < picks; ++y)
        for (int c = 0; c < count && offset + c < m->width; ++c)
            if (getMatrixBit(m, offset + c, y)) shafts = std::max(shafts, c + 1);
    if (!resizeMatrix(&st.liftingPlan, shafts, picks)) {
        // Goes back to the snapshot that loadLoomControlFile took before decoding.
        undoWeave(1);
        return 0;
    }
    for (int y = 0; y < picks; ++y)
        for (int c = 0; c < shafts && offset + c < m->width; ++c)
            setMatrixBit(&st.liftingPlan, c, y, getMatrixBit(m, offset + c, y));
    st.picks = picks;
    st.shafts = shafts;
    return 1;
}

// The column counts from 0 here, unlike the first column of takeWeftColourColumns, so an argument
// of 31 means the 32nd column of the file.
void takePickMarksColumn(const BitMatrix *m, int column) {
    if (column < 0 || column >= m->width) {
        bellLoomControl();
        return;
    }
    ThreadPositionRecord &r = threadPositions[1];
    // One bit for each pick, rounded up to whole bytes: 10 picks need 17 / 8 = 2 bytes. The old
    // marks are dropped even if no pick is marked.
    r.groupStartBits.assign(size_t(m->height + 7) / 8, 0);
    for (int y = 0; y < m->height; ++y)
        if (getMatrixBit(m, column, y)) r.setGroupBit(y);
    if (!updateDentingText(1, m->height)) bellLoomControl();
}

void takeWeftColourColumns(const BitMatrix *m, int first, int count) {
    if (m->width < first + count - 1) {
        bellLoomControl();
        return;
    }
    // Finds the 0-based start of the byte that holds column `first`: both 33 and 40 give 32. Only
    // this byte is tested for a set bit, even when `count` reaches further. If it is clear on
    // every pick, the present weft colours stay.
    const int byteStart = ((first - 1) / 8) * 8;
    bool any = false;
    for (int y = 0; y < m->height && !any; ++y)
        for (int c = byteStart; c < byteStart + 8 && c < m->width && !any; ++c) any = getMatrixBit(m, c, y);
    if (any) setThreadColorsFromMatrix(1, m, first, count, 1, nullptr);
}

int loadLoomControlFile() {
    WeaveDraftState &st = weaveState;
    const std::string path = currentFile.fileName;
    // Only the threading of the ends in use is kept, for the decision after the layout has been
    // read.
    const std::vector<int32_t> keptThreading(st.threading.begin(), st.threading.begin() + std::min<size_t>(
                                                                                         st.threading.size(), size_t(std::max(st.ends, 0))));
    const int oldShafts = st.shafts;
    const bool fewShafts = oldShafts < 30;
    int width = 0, height = 0, type = -1, firstPart = 0;
    unsigned char index = 255;
    if (loaderCount < 2) bindLoaderTable();
    const char *format = probeImageFile(path.c_str(), &width, &height, &type, &index, &firstPart);
    // Refuses a file that is not bilevel or has an unsuitable size while the draft is still
    // untouched, so returning 0 here needs no undo.
    if (!format || !*format || width < 8 || width > 128 || height < 2 || height > 65532 || type != 0) return 0;
    // Mend: the file is read into a matrix of its own, not into the editor's
    // with the weave-image end call-back, which unthreads every end and sets
    // the shafts to the ends before the file is known to give a lifting
    // plan: a file that is not taken would leave the open draft unthreaded
    // (lost data). The threading rule below decides once it is taken.
    BitMatrix scratch;
    darknessThreshold = 120;
    loadTargetMatrix = &scratch;
    loadingPath = path.c_str();
    weaveFileLoad = 0;
    const int started = loadImageWithCallbacks(path.c_str(), bitPlaneStartCB, bitPlaneRowsCB, bitPlaneEndCB, 1, &index);
    // The matrix and the path are local to this call, so the global pointers must not outlive it.
    loadTargetMatrix = nullptr;
    loadingPath = nullptr;
    if (started != 0 || lastLoadStatus() != 0 || !scratch.bits) return 0;
    // The loaded file names the weave, as every weave image does; the open
    // draft is not unthreaded for it (the threading rule below decides).
    st.weaveName = fileNamePart(path);
    saveUndoSnapshot();
    // The weft density, loom speed and warp tension records start as a single level 0. A layout
    // that does not fill one of them then leaves no levels of the previous file behind.
    for (int k = 3; k <= 5; ++k) {
        patternKindEnabled[k] = 0;
        if (resizeThreadColorSequence(k, 1) && !patternRecords[k].sequence.empty()) patternRecords[k].sequence[0] = 0;
    }
    BitMatrix *m = &scratch;
    const int w = m->width;
    bool plan = false;
    // The loader index chooses the layout. A width that does not fit it breaks out with no plan,
    // and the function still goes on to the threading rule and returns 1.
    switch (index) {
    case 20:  // 1858III
        if (w != 40) break;
        weftColoursPlain(m, 33, 40);
        // Must come after the colours are read and before the plan is taken:
        // takeLiftingPlanColumns compares whole rows, and cleared columns no longer count in its
        // pick repeat.
        clearColumns(m, 33, 40);
        plan = takeLiftingPlanColumns(m, 0, 28);
        takePickMarksColumn(m, 31);
        break;
    case 69:  // Tsudakoma
        if (w != 128) break;
        weftColoursPlain(m, 25, 32);
        clearColumns(m, 25, 32);
        plan = takeLiftingPlanColumns(m, 0, 24);
        levelsThroughCodes(m, 3, 33);
        break;
    case 56:
    case 57:  // DoTech, Muster
        if (w != 64) break;
        weftColoursPlain(m, 33, 40);
        clearColumns(m, 33, 40);
        plan = takeLiftingPlanColumns(m, 0, 28);
        takePickMarksColumn(m, 31);
        levelsThroughCodes(m, 3, 49);
        break;
    case 52:  // Somet .ARM
        if (w != 40) break;
        weftColoursPlain(m, 33, 40);
        clearColumns(m, 33, 40);
        plan = takeLiftingPlanColumns(m, 0, 24);
        break;
    case 33:  // Vamatex .PID
        if (w < 56) break;
        takeWeftColourColumns(m, 1, 12);
        clearColumns(m, 1, 12);
        plan = takeLiftingPlanColumns(m, 24, 28);
        takePickMarksColumn(m, 19);
        weftDensityVamatex(m);
        break;
    case 34:  // Vamatex .PIW
        if (w != 64) break;
        takeWeftColourColumns(m, 41, 12);
        takePickMarksColumn(m, 19);
        weftDensityVamatex(m);
        break;
    case 30:  // Somet .DOP
        if (w < 40) break;
        dopColumn28(m);
        takeWeftColourColumns(m, 33, 8);
        clearColumns(m, 33, 40);
        // Stops at 27 columns because column 28 is the weft colour mark that dopColumn28 has just
        // read.
        plan = takeLiftingPlanColumns(m, 0, 27);
        takePickMarksColumn(m, 31);
        if (w == 112) dopLevels(m);
        break;
    case 31:  // Somet .COP
        if (w != 48) break;
        takeWeftColourColumns(m, 1, 8);
        takePickMarksColumn(m, 9);
        weftDensityCop(m);
        loomSpeedWord(m, 4);
        break;
    case 55: {  // Panter
        if (w != 40) break;
        for (int y = 0; y < m->height; ++y) {
            const uint8_t *row = m->row(y);
            // Record bytes have their bit order reversed in the row.
            auto record = [](uint8_t b) {
                uint8_t r = 0;
                for (int i = 0; i < 8; ++i) r |= uint8_t(((b >> i) & 1) << (7 - i));
                return r;
            };
            // A pick with all eight bits of its second byte set and any of the low four bits of
            // its first has its columns 5 to 16 cleared, so that they are not read as weft
            // colours.
            if (record(row[1]) == 0xff && (record(row[0]) & 15))
                for (int c = 5; c <= 16; ++c) setMatrixBit(m, c - 1, y, 0);
        }
        // Columns 5 to 16 are tested here because takeWeftColourColumns would test the whole first
        // byte, where columns 1 to 4 are not colours.
        bool any = false;
        for (int y = 0; y < m->height && !any; ++y)
            for (int c = 5; c <= 16 && !any; ++c) any = columnSet(m, y, c);
        if (any) takeWeftColourColumns(m, 5, 12);
        takePickMarksColumn(m, 16);
        const int lastPick = m->height - 1;
        // The last pick decides whether there is a lifting plan: it is taken only if columns 2 and
        // 4 are both clear there.
        if (!columnSet(m, lastPick, 2) && !columnSet(m, lastPick, 4)) plan = takeLiftingPlanColumns(m, 20, 20);
        break;
    }
    case 44:
    case 49:  // DoStyle, DoWeave
        if (w != 64) break;
        takeWeftColourColumns(m, 33, 16);
        clearColumns(m, 33, 48);
        plan = takeLiftingPlanColumns(m, 0, index == 49 ? 24 : 20);
        takePickMarksColumn(m, 31);
        levelsThroughCodes(m, 3, 49);
        // If the three code columns show no variation, column 30 alone is tried as a two-level
        // record. It lies past the plan's columns in both layouts.
        if (levelsInUse(3) <= 1) setThreadColorsFromMatrix(3, m, 30, 1, 1, nullptr);
        levelsThroughCodes(m, 4, 52);
        levelsThroughCodes(m, 5, 55);
        break;
    case 45:  // SMIT, SMIT terry
        if (w != 48 && w != 96) break;
        // The wider of the two widths is the terry layout, which also fills the pile height and
        // the two tension records below.
        if (w == 96) patternKindEnabled[7] = 1;
        takeWeftColourColumns(m, 25, 16);
        clearColumns(m, 25, 40);
        plan = takeLiftingPlanColumns(m, 0, w == 48 ? 20 : 24);
        if (w == 48) {
            smitDensityCode(m);
            break;
        }
        takePickMarksColumn(m, 40);
        smitTerryLevels(m);
        terryTension(m, 9, 45);
        terryTension(m, 10, 47);
        break;
    case 51: {  // Nissan: a fixed code table
        if (w != 40) break;
        BitMatrix codes;
        if (resizeMatrix(&codes, 4, 6)) {
            // The row number is the colour and the text its pattern in columns 33 to 36. Rows 0 to
            // 3 have one column set, rows 4 and 5 two: "0110" is row 4.
            static const char *const rows[6] = {"1000", "0100", "0010", "0001", "0110", "0101"};
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 4; ++c) setMatrixBit(&codes, c, r, rows[r][c] == '1');
            setThreadColorsFromMatrix(1, m, 33, 4, 1, &codes);
        }
        plan = takeLiftingPlanColumns(m, 0, 20);
        takePickMarksColumn(m, 37);
        break;
    }
    default:
        break;
    }
    // Threading and weave.
    bool keep = fewShafts && !keptThreading.empty();
    // The old threading survives only if there were fewer than 30 shafts, every end is threaded,
    // and each shaft exists in the new plan. An end on 0-based shaft 7 rules it out for a plan of
    // 6 shafts.
    for (int32_t t : keptThreading) keep = keep && t != kUnthreaded && t < st.shafts;
    bool rebuild = true;
    if (keep) {
        std::copy(keptThreading.begin(), keptThreading.end(), st.threading.begin());
        if (!plan) rebuild = false;
    } else if (!plan) {
        std::printf("nothing\n");
        rebuild = false;
    } else {
        // With the old threading unusable the draft becomes a straight one, as many ends as shafts
        // and end e on shaft e.
        st.ends = st.shafts;
        for (int e = 0; e < st.ends; ++e) st.threading[size_t(e)] = e;
    }
    // A plan with more shafts than before replaces even a threading that could be kept: going from
    // 8 shafts to 12 gives 12 ends threaded straight.
    if (rebuild && st.shafts > oldShafts) {
        st.ends = st.shafts;
        for (int e = 0; e < st.ends; ++e) st.threading[size_t(e)] = e;
    }
    if (rebuild) {
        if (!resizeMatrix(&st.weave, st.ends, st.picks)) {
            undoWeave(1);
            return 0;
        }
        for (int y = 0; y < st.picks; ++y)
            for (int e = 0; e < st.ends; ++e) {
                // An end is up on a pick when its shaft lifts there. The range test leaves
                // unthreaded ends down and keeps the lookup inside the plan.
                const int shaft = st.threading[size_t(e)];
                setMatrixBit(&st.weave, e, y,
                             shaft >= 0 && shaft < st.shafts && getMatrixBit(&st.liftingPlan, shaft, y));
            }
    }
    // The final word on these three records, whatever the layout set before: more than one level
    // switches the record on, otherwise its field is emptied.
    for (int k = 3; k <= 5; ++k) {
        if (levelsInUse(k) > 1)
            patternKindEnabled[k] = 1;
        else
            setPatternFieldText(k, nullptr);
    }
    weaveChanged(0);
    if (showLoomControlLevels) showLoomControlLevels();
    redisplayAll();
    return 1;
}
