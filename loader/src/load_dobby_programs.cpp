// Dobby programs whose picks are written once and repeated by loops: the
// Somet .DOP and .COP files and the Vamatex .PID and .PIW files. tryLoad reads
// and checks the program and counts the picks its loops make; loadBand
// unrolls it into the image, every row at its absolute position.
#include <cstring>
#include <vector>

#include "loader_internal.h"
#include "qload.h"

namespace {

constexpr int kMaxOpenLoops = 9;
constexpr int kMaxPicksLoadDobbyPrograms = 65520;

// The order must match the table in formatOf, which is indexed by the enum's value.
enum class KindLoadDobbyPrograms { DOP, COP, PID, PIW };

struct Format {
    // recordSize is the length of a record in the file, rowBytes that of an unrolled row: 5 + 9
    // settings bytes for .dop, 2 + 4 for .cop, 7 + 1 for .pid and .piw.
    int recordSize, rowBytes;
    const char *ending, *info;
};
const Format &formatOf(KindLoadDobbyPrograms k) {
    static const Format formats[] = {{5, 14, ".dop", "Somet .DOP"},
                                     {3, 6, ".cop", "Somet .COP"},
                                     {8, 8, ".pid", "Vamatex .PID"},
                                     {8, 8, ".piw", "Vamatex .PIW"}};
    return formats[static_cast<int>(k)];
}

struct ProgramState {
    KindLoadDobbyPrograms kind = KindLoadDobbyPrograms::DOP;
    std::vector<unsigned char> records;
    int picks = 0;
};
thread_local ProgramState program;

void resetStateLoadDobbyPrograms() {
    program.records.clear();
    program.records.shrink_to_fit();
    program.picks = 0;
}

enum class Op { Pick, LoopStart, LoopEnd, Setting };

// The current settings, written after each pick's own bytes.
struct Settings {
    unsigned char bytes[9] = {};
};

// Classifies one record; for a pick, fills its row and its repeat count.
Op classify(KindLoadDobbyPrograms kind, const unsigned char *r, Settings &s, unsigned char *row, int *count) {
    *count = 1;
    switch (kind) {
    case KindLoadDobbyPrograms::DOP:
        // Counts are stored low byte first: r[0] = 0x2C and r[1] = 1 give 44 + 256 = 300 passes.
        if (r[2] == 0 && r[3] == 'p' && r[4] == 0) {
            *count = r[0] + 256 * r[1];
            return Op::LoopStart;
        }
        if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == '0' && r[4] == 0) return Op::LoopEnd;
        if (r[2] == 0 && r[3] == 'P' && (r[4] == 0 || r[4] == 1)) {
            s.bytes[0] = r[0];
            s.bytes[1] = r[1];
            s.bytes[2] = r[4];
            return Op::Setting;
        }
        if ((r[2] == 1 || r[2] == 4 || r[2] == 5) && r[3] == 'P' && r[4] == 0) {
            // These settings own a byte pair each, behind the first three bytes: r[2] of 1, 4 or 5
            // goes to bytes 3-4, 5-6 or 7-8.
            const int at = r[2] == 1 ? 3 : r[2] == 4 ? 5 : 7;
            s.bytes[at] = r[0];
            s.bytes[at + 1] = r[1];
            return Op::Setting;
        }
        // A record that matched none of the tests above is a pick, so unknown records become rows
        // rather than errors.
        memcpy(row, r, 5);
        memcpy(row + 5, s.bytes, 9);
        return Op::Pick;
    case KindLoadDobbyPrograms::COP:
        if (r[0] == 'F') {
            *count = r[1] + 256 * r[2];
            return Op::LoopStart;
        }
        if (r[0] == 'N' && r[1] == 0 && r[2] == 0) return Op::LoopEnd;
        if (r[0] == 'D' || r[0] == 'V') {
            const int at = r[0] == 'D' ? 0 : 2;
            s.bytes[at] = r[1];
            s.bytes[at + 1] = r[2];
            return Op::Setting;
        }
        // Two R records stand for fixed rows. They are tested before the general copy, which would
        // put the character codes '@' (0x40) or 'G' (0x47) into the row as shaft bits.
        if (r[0] == 'R' && r[1] == 0 && r[2] == '@') {
            row[0] = 0;
            row[1] = 0;
        } else if (r[0] == 'R' && r[1] == 0 && r[2] == 'G') {
            row[0] = 0;
            row[1] = 0x0F;
        } else {
            row[0] = r[1];
            row[1] = r[2];
        }
        memcpy(row + 2, s.bytes, 4);
        return Op::Pick;
    case KindLoadDobbyPrograms::PID:
    case KindLoadDobbyPrograms::PIW:
        if (r[0] == 2) {
            *count = r[1] + 256 * r[2];
            return Op::LoopStart;
        }
        if (r[0] == 3) return Op::LoopEnd;
        if (r[0] == 4) {
            s.bytes[0] = r[1];
            return Op::Setting;
        }
        memcpy(row, r + 1, 7);
        row[7] = s.bytes[0];
        if (kind == KindLoadDobbyPrograms::PIW) {
            // Bytes 4 and 5 hold the repeat count, and the copy above put them in row[3] and
            // row[4]. They are zeroed there so that the count does not show up as shafts; a count
            // of 0 means one row.
            const int repeat = static_cast<int>(qload::rd16le(r + 4));
            *count = repeat ? repeat : 1;
            row[3] = row[4] = 0;
        }
        return Op::Pick;
    }
    return Op::Pick;
}

struct Loop {
    // `count` is the total number of passes, the first included; `start` is the row where the body
    // begins.
    int64_t count, start;
};

// Walks the program. Without `buffer` it only counts the rows; with one it
// writes rows below `limit` at their absolute positions. Returns 0, 6 for a
// loop error, or 7 when the rows would pass the int range.
int walk(unsigned char *buffer, int limit, int stride, int64_t *rowsMade) {
    const Format &fmt = formatOf(program.kind);
    const size_t n = program.records.size() / fmt.recordSize;
    Settings settings;
    Loop loops[kMaxOpenLoops];
    int open = 0;
    int64_t cur = 0;
    unsigned char row[16];
    for (size_t i = 0; i < n; i++) {
        int count;
        const Op op = classify(program.kind, &program.records[i * fmt.recordSize], settings, row, &count);
        switch (op) {
        case Op::Setting:
            break;
        case Op::LoopStart:
            if (open == kMaxOpenLoops) return LOADER_NOT_THIS;
            loops[open++] = Loop{count, cur};
            break;
        case Op::LoopEnd: {
            if (open == 0) return LOADER_NOT_THIS;
            const Loop l = loops[--open];
            const int64_t body = cur - l.start;
            // The body has been written once already, so count - 1 copies follow. With start 10,
            // cur 12 and count 3, rows 12 to 15 are copied from 10, 11, 10, 11.
            if (buffer && l.count >= 2 && body > 0) {
                for (int64_t k = 0; k < body * (l.count - 1); k++) {
                    const int64_t dst = cur + k;
                    // src lies below cur and so below dst, which means this test bounds both the
                    // read and the write.
                    if (dst >= limit) break;
                    const int64_t src = l.start + k % body;
                    memcpy(buffer + dst * stride, buffer + src * stride, static_cast<size_t>(fmt.rowBytes));
                }
            }
            // A count of 0 sets cur back to start, so the body adds no rows. The product fits 64
            // bits, since body is at most INT_MAX and count at most 65535.
            cur = l.start + body * l.count;
            if (cur > INT_MAX) return LOADER_DAMAGED;
            break;
        }
        case Op::Pick:
            // Unrolled, a repeated .PIW pick that would reach the last row is left out.
            if (buffer && program.kind == KindLoadDobbyPrograms::PIW && cur + count >= kMaxPicksLoadDobbyPrograms) break;
            if (buffer) {
                for (int64_t k = 0; k < count && cur + k < limit; k++)
                    memcpy(buffer + (cur + k) * stride, row, static_cast<size_t>(fmt.rowBytes));
            }
            cur += count;
            if (cur > INT_MAX) return LOADER_DAMAGED;
            break;
        }
    }
    *rowsMade = cur;
    // A loop still open at the end is accepted; its body stays as the one pass already made.
    return LOADER_OK;
}

int programTryLoad(KindLoadDobbyPrograms kind, const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY,
                   int *mulX, int *mulY, char *info, char *bottomUp, int *firstPart) {
    resetStateLoadDobbyPrograms();
    program.kind = kind;
    const Format &fmt = formatOf(kind);
    if (!qload::endsWithNoCase(path, fmt.ending)) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h) return LOADER_NOT_THIS;
    const int64_t size = loadImgLastFilesize();
    size_t headerLen;
    if (kind == KindLoadDobbyPrograms::DOP || kind == KindLoadDobbyPrograms::COP) {
        // The longer header form reads h[5], so six bytes must exist before the form is known.
        if (size < 6) return LOADER_NOT_THIS;
        int64_t dataLen;
        // The two forms differ in the width of the length field: one byte at offset 4, or two
        // bytes there, high byte first. 0x01 0x2C gives 300 data bytes, thus 60 .dop records in a
        // file of 306 bytes.
        if (h[2] == 0x11) {
            headerLen = 5;
            dataLen = h[4];
        } else if (h[2] == 0x12) {
            headerLen = 6;
            dataLen = qload::rd16be(h + 4);
        } else {
            return LOADER_NOT_THIS;
        }
        // The lower limits are a 5-byte header with two .dop records (5 + 10) or one .cop record
        // (5 + 3). The upper ones are 6 + 65535 and 6 + 3 * 65520.
        const int64_t lo = kind == KindLoadDobbyPrograms::DOP ? 15 : 8, hi = kind == KindLoadDobbyPrograms::DOP ? 65541 : 196566;
        if (size != static_cast<int64_t>(headerLen) + dataLen || size < lo || size > hi ||
            dataLen % fmt.recordSize != 0)
            return LOADER_NOT_THIS;
    } else {
        static const unsigned char magic[5] = {0x00, 0x00, 0x1C, 0x0C, 0x05};
        headerLen = 6;
        // The first byte tells .pid (1) from .piw (2). The smallest size, 22, is the 6-byte header
        // and two 8-byte records.
        if (size < 22 || size > 65541 || (size - 6) % 8 != 0 || h[0] != (kind == KindLoadDobbyPrograms::PID ? 1 : 2) ||
            memcmp(h + 1, magic, 5) != 0)
            return LOADER_NOT_THIS;
    }
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    unsigned char head[6];
    try {
        program.records.resize(static_cast<size_t>(size) - headerLen);
    } catch (const std::bad_alloc &) {
        fclose(f);
        return LOADER_NO_MEMORY;
    }
    const bool complete = qload::readExact(f, head, headerLen) &&
                          qload::readExact(f, program.records.data(), program.records.size());
    fclose(f);
    if (!complete) {
        resetStateLoadDobbyPrograms();
        return LOADER_NOT_THIS;
    }
    if (kind == KindLoadDobbyPrograms::DOP || kind == KindLoadDobbyPrograms::COP) {
        // The first two bytes, high byte first, hold the low 16 bits of the sum of the bytes after
        // them, which is why the header part starts at index 2. A sum of 0x12345 must be stored as
        // 0x2345.
        unsigned sum = 0;
        for (size_t i = 2; i < headerLen; i++) sum += head[i];
        for (unsigned char b : program.records) sum += b;
        if ((sum & 0xFFFF) != qload::rd16be(head)) {
            resetStateLoadDobbyPrograms();
            return LOADER_NOT_THIS;
        }
    }
    int64_t rows = 0;
    int rc = walk(nullptr, 0, 0, &rows);
    if (rc == LOADER_OK && (rows < 2 || rows > kMaxPicksLoadDobbyPrograms)) rc = LOADER_NOT_THIS;
    if (rc != LOADER_OK) {
        resetStateLoadDobbyPrograms();
        return rc;
    }
    program.picks = static_cast<int>(rows);
    qload::reportPickImage(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart,
                           fmt.rowBytes * 8, program.picks, fmt.info);
    return LOADER_OK;
}

int programLoadBand(unsigned char *buffer, int rows, int stride) {
    const Format &fmt = formatOf(program.kind);
    if (!qload::bandArgsValid(buffer, rows, stride, fmt.rowBytes) || program.records.empty())
     return LOADER_DAMAGED;
    const int64_t bandBytes = static_cast<int64_t>(rows) * stride;
    // Rows the walk does not write, and the padding between rowBytes and stride, must come out
    // blank.
    memset(buffer, 0, static_cast<size_t>(bandBytes));
    int64_t made = 0;
    // Unrolling starts at row 0 at each call and `rows` is the limit; no position is kept between
    // bands.
    int rc = walk(buffer, rows, stride, &made);
    if (rc != LOADER_OK) return rc;
    // Done once after the unrolling: loop copies take their source from the same buffer, so
    // reversing rows earlier would risk doing some twice.
    qload::reverseBits(buffer, bandBytes);
    return LOADER_OK;
}

int programEndLoad() {
    resetStateLoadDobbyPrograms();
    return 0;
}

// registerLoader is given plain functions without a kind, so each format gets its own wrapper,
// which drops the two unnamed arguments.
#define PROGRAM_TRYLOAD(name, kind)                                                                           \
    int name(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY, \
             unsigned char *, char *info, char *bottomUp, int *firstPart, int) {                              \
        return programTryLoad(kind, path, type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp,        \
                              firstPart);                                                                     \
    }
PROGRAM_TRYLOAD(dopTryLoad, KindLoadDobbyPrograms::DOP)
PROGRAM_TRYLOAD(copTryLoad, KindLoadDobbyPrograms::COP)
PROGRAM_TRYLOAD(pidTryLoad, KindLoadDobbyPrograms::PID)
PROGRAM_TRYLOAD(piwTryLoad, KindLoadDobbyPrograms::PIW)

}  // namespace

extern "C" void registerLoadSometDOP(void) { registerLoader(dopTryLoad, programLoadBand, programEndLoad); }
extern "C" void registerLoadSometCOP(void) { registerLoader(copTryLoad, programLoadBand, programEndLoad); }
extern "C" void registerLoadVamatexPID(void) { registerLoader(pidTryLoad, programLoadBand, programEndLoad); }
extern "C" void registerLoadVamatexPIW(void) { registerLoader(piwTryLoad, programLoadBand, programEndLoad); }
