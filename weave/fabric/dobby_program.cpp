/*
 * Loads a dobby program file into the weave editor's lifting plan and weave. readBinaryDobbyFile
 * checks the name against the header, decodes the bytes through readEscapedBytes and expands the
 * program lines into a list of row numbers, one per pick, with closeLoop copying the repeated
 * stretches. The listed rows become the lifting plan, and the threading turns that plan into the
 * weave. All reading and checking comes before weaveState is touched, and a failed resize is
 * undone.
 */
#include "fabric/dobby_program.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "fabric/fabric_state.h"
#include "fabric/weave_file.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

uint32_t bigEndian32(const uint8_t *b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

// count is the number of decoded bytes, so an escaped stream may use up to twice as many file
// bytes. On failure buffer may be partly filled.
int readEscapedBytes(uint8_t *buffer, int count, int escaped, FILE *stream) {
    if (!stream || count < 0) return 0;
    if (!escaped) return std::fread(buffer, 1, size_t(count), stream) == size_t(count) ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        int c = std::fgetc(stream);
        if (c == EOF) return 0;
        if (c == 0xC8) {
            const int d = std::fgetc(stream);
            // Apart from 0xC8, which stands for itself, the second byte is the wanted value plus
            // 0x20: 0xC8 0x31 gives 0x11.
            switch (d) {
            case 0xC8: c = 0xC8; break;
            case 0x31: c = 0x11; break;
            case 0x33: c = 0x13; break;
            case 0x3A: c = 0x1A; break;
            default: return 0;
            }
        }
        buffer[i] = uint8_t(c);
    }
    return 1;
}

namespace {

constexpr int kHeaderD = 184, kHeaderW = 192;

uint16_t bigEndian16(const uint8_t *b) { return uint16_t(b[0] << 8 | b[1]); }

struct Loop {
    bool open = false;
    size_t start = 0;
    int count = 0;
};

// Repeats the segment from the loop's start until it stands there `count`
// times; false when the result would pass `limit` picks. A loop end with no
// loop open repeats nothing: its line stays in the program once.
bool closeLoop(Loop &loop, std::vector<int> &seq, size_t limit) {
    if (!loop.open) return true;
    loop.open = false;
    // With start 2, five entries and count 3, the segment is 3 long and two copies make 11
    // entries. A count of 1 adds none.
    const size_t length = seq.size() - loop.start;
    for (int r = 1; r < loop.count; ++r) {
        if (seq.size() + length > limit) return false;
        for (size_t i = 0; i < length; ++i) seq.push_back(seq[loop.start + i]);
    }
    return true;
}

}  // namespace

int readBinaryDobbyFile(FILE *stream, const char *name, int escaped) {
    if (!stream || !name) return 0;
    const size_t n = std::strlen(name);
    if (n < 4) return 0;
    const char a = char(std::tolower(static_cast<unsigned char>(name[n - 3])));
    const char b = char(std::tolower(static_cast<unsigned char>(name[n - 1])));
    if (name[n - 2] != '.' || a != b || (a != 'd' && a != 'w')) return 0;
    const int headerSize = a == 'd' ? kHeaderD : kHeaderW;
    if (std::fseek(stream, 0, SEEK_END) != 0) return 0;
    const long fileSize = std::ftell(stream);
    if (fileSize <= kHeaderD) return 0;
    // The header starts with the file's name without its last two characters.
    const size_t nameBytes = n - 2;
    if (nameBytes > size_t(headerSize)) return 0;
    std::rewind(stream);
    // The name is compared with the raw file bytes; the header is then decoded from byte 0 again,
    // name included.
    std::vector<uint8_t> start(nameBytes);
    if (std::fread(start.data(), 1, nameBytes, stream) != nameBytes) return 0;
    for (size_t i = 0; i < nameBytes; ++i)
        if (std::tolower(start[i]) != std::tolower(static_cast<unsigned char>(name[i]))) return 0;
    std::rewind(stream);
    std::vector<uint8_t> header(static_cast<size_t>(headerSize));
    if (!readEscapedBytes(header.data(), headerSize, escaped, stream)) return 0;
    if (a == 'w') return 1;
    const uint32_t shafts = bigEndian32(&header[104]);
    const uint32_t lines = bigEndian32(&header[112]);
    const uint32_t picks = bigEndian32(&header[116]);
    // Checked before the body is allocated: 65533 lines of 22 bytes still fit an int, and 32
    // shafts fill the 4 bytes of a row.
    if (shafts < 2 || shafts > 32 || lines < 1 || lines > 65533 || picks < 1 || picks > 65533) return 0;
    if (lines > picks) return 0;  // the row matrix holds P rows
    std::vector<uint8_t> body(size_t(lines) * 22);
    if (!readEscapedBytes(body.data(), int(body.size()), escaped, stream)) return 0;
    // The body holds 6 bytes per line, in which the rows lie packed 4 bytes apart, then 16 program
    // bytes per line. With 10 lines the program starts at byte 60.
    const uint8_t *rows = body.data();
    const uint8_t *program = body.data() + size_t(lines) * 6;
    // Expand the program.
    std::vector<int> seq;
    // Index 0 is the innermost repeat, 1 lies around it, and 2 is the outermost, opened by kind 1
    // and closed by kind 3.
    Loop loops[3];
    bool ok = true;
    for (uint32_t k = 0; k < lines && ok; ++k) {
        const uint8_t *l = program + size_t(k) * 16;
        const int count1 = bigEndian16(l), count2 = bigEndian16(l + 2), count3 = bigEndian16(l + 4);
        const int marker1 = l[7], marker2 = l[9], kind = l[11];
        auto append = [&]() {
            if (seq.size() >= picks) ok = false;
            else seq.push_back(int(k));
        };
        // The start is taken before the line is appended, so the opening line belongs to the
        // segment. Its count is the one used; the closing line's need only be above 0.
        auto beginLoops = [&]() {
            if (count2 > 0 && marker2 == 1) loops[1] = {true, seq.size(), count2};
            if (count1 > 0 && marker1 == 1) loops[0] = {true, seq.size(), count1};
        };
        // Runs after append, so the closing line is repeated too. Loop 0 closes first, so loop 1
        // copies it expanded: two lines repeated 3 times give 6 picks, and an outer count of 2
        // makes 12.
        auto endLoops = [&]() {
            if (ok && count1 > 0 && marker1 == 3) ok = closeLoop(loops[0], seq, picks);
            if (ok && count2 > 0 && marker2 == 3) ok = closeLoop(loops[1], seq, picks);
        };
        switch (kind) {
        case 0:
            append();
            break;
        case 1:
            loops[2] = {true, seq.size(), count3};
            beginLoops();
            append();
            break;
        case 2:
            beginLoops();
            append();
            endLoops();
            break;
        case 3:
            append();
            endLoops();
            if (ok) ok = closeLoop(loops[2], seq, picks);
            break;
        default:
            break;
        }
    }
    if (!ok || seq.empty()) return 0;
    // Shafts used: the highest of the S declared shafts that a row lifts; S
    // when none is lifted. Bits above S do not count.
    int used = 0;
    for (uint32_t k = 0; k < lines; ++k)
        for (int s = 0; s < int(shafts); ++s)
            if ((rows[k * 4 + size_t(s / 8)] >> (s % 8)) & 1) used = std::max(used, s + 1);
    if (used == 0) used = int(shafts);
    used = std::max(used, 2);
    WeaveDraftState &st = weaveState;
    saveUndoSnapshot();
    // The expanded length becomes the pick count; the header's number is only an upper limit.
    const int count = int(seq.size());
    if (!resizeMatrix(&st.weave, st.ends, count) || !resizeMatrix(&st.liftingPlan, used, count)) {
        undoWeave(1);
        return 0;
    }
    st.picks = count;
    st.shafts = used;
    for (int p = 0; p < count; ++p) {
        const uint8_t *row = rows + size_t(seq[size_t(p)]) * 4;
        for (int s = 0; s < used; ++s)
            if ((row[s / 8] >> (s % 8)) & 1) setMatrixBit(&st.liftingPlan, s, p, 1);
    }
    for (int e = 0; e < st.ends; ++e) {
        const int t = st.threading[size_t(e)];
        // An end whose shaft index is negative or not below used gets no weave points from this
        // plan.
        if (t < 0 || t >= used) continue;
        for (int p = 0; p < count; ++p)
            if (getMatrixBit(&st.liftingPlan, t, p)) setMatrixBit(&st.weave, e, p, 1);
    }
    weaveChanged(0);
    updateWindowTitle(name, 1);
    redisplayAll();
    return 1;
}
