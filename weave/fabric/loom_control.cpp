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
#include "fabric/weave_file.h"
#include "qbase/tempdir.h"
#include "shell/loaddriver.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

namespace {

void bell() { std::fputc('\a', stderr); }

std::string fileNamePart(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int lower(int c) { return std::tolower(c); }

bool columnSet(const BitMatrix *m, int pick, int column) {
    return column >= 1 && column <= m->width && getMatrixBit(m, column - 1, pick);
}

void clearColumns(BitMatrix *m, int first, int last) {
    for (int y = 0; y < m->height; ++y)
        for (int c = first; c <= last && c <= m->width; ++c) setMatrixBit(m, c - 1, y, 0);
}

// Weft colours from columns a..b without a code table (1-based colours into
// the weft sequence: the 25th weft colour is 24).
void weftColoursPlain(const BitMatrix *m, int a, int b) {
    if (m->width < b) {
        bell();
        return;
    }
    setThreadColorsFromMatrix(1, m, a, b - a + 1, 1, nullptr);
}

}  // namespace

int unpackDobbyProgram(FILE *in, FILE *out) {
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c != 0xc8) {
            if (std::fputc(c, out) == EOF) return 0;
            continue;
        }
        const int e = std::fgetc(in);
        int zeros = -1;
        switch (e) {
        case 0x20: zeros = 1; break;
        case 0x21: {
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
    return std::ferror(in) ? 0 : 1;
}

int openBinaryDobbyFile() {
    FILE *s = currentFile.stream;
    const std::string name = fileNamePart(currentFile.fileName);
    if (!s || name.size() < 4) return 0;
    const int last = lower(static_cast<unsigned char>(name.back()));
    if (last == 'd' || last == 'w') return readBinaryDobbyFile(s, name.c_str(), 1);
    if (last != 'z') return 0;
    const size_t n = name.size();
    if (n < 5 || lower(name[n - 4]) != 'd' || name[n - 3] != '.' || lower(name[n - 2]) != 'd') return 0;
    const std::string base = name.substr(0, n - 3);
    if (base.size() > 20) return 0;
    std::rewind(s);
    std::vector<char> head(31);
    if (std::fread(head.data(), 1, 31, s) != 31) return 0;
    for (size_t i = 0; i < base.size(); ++i)
        if (lower(static_cast<unsigned char>(head[i])) != lower(static_cast<unsigned char>(base[i]))) return 0;
    std::rewind(s);
    // The unpacked copy lives in the process's private directory under the
    // program's own name (its header repeats it).
    const std::string dir = qbase::privateTempDir();
    if (dir.empty()) return 0;
    const std::string temp = dir + "/" + name.substr(0, n - 1);
    FILE *out = std::fopen(temp.c_str(), "wb");
    if (!out) return 0;
    const int copied = unpackDobbyProgram(s, out);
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

int takeLiftingPlanColumns(const BitMatrix *m, int offset, int count) {
    WeaveDraftState &st = weaveState;
    int picks = m->height;
    // The picks' repeat.
    auto rowsEqual = [&](int a, int b) {
        for (int c = 0; c < count; ++c)
            if (getMatrixBit(m, offset + c, a) != getMatrixBit(m, offset + c, b)) return false;
        return true;
    };
    for (int p = 2; p <= m->height / 2; ++p) {
        if (m->height % p) continue;
        bool repeats = true;
        for (int r = p; r < m->height && repeats; ++r) repeats = rowsEqual(r, r % p);
        if (repeats) {
            picks = p;
            break;
        }
    }
    int shafts = 2;
    for (int y = 0; y < picks; ++y)
        for (int c = 0; c < count && offset + c < m->width; ++c)
            if (getMatrixBit(m, offset + c, y)) shafts = std::max(shafts, c + 1);
    if (!resizeMatrix(&st.liftingPlan, shafts, picks)) {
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

void takePickMarksColumn(const BitMatrix *m, int column) {
    if (column < 0 || column >= m->width) {
        bell();
        return;
    }
    ThreadPositionRecord &r = threadPositions[1];
    r.groupStartBits.assign(size_t(m->height + 7) / 8, 0);
    for (int y = 0; y < m->height; ++y)
        if (getMatrixBit(m, column, y)) r.setGroupBit(y);
    if (!updateDentingText(1, m->height)) bell();
}

void takeWeftColourColumns(const BitMatrix *m, int first, int count) {
    if (m->width < first + count - 1) {
        bell();
        return;
    }
    const int byteStart = ((first - 1) / 8) * 8;
    bool any = false;
    for (int y = 0; y < m->height && !any; ++y)
        for (int c = byteStart; c < byteStart + 8 && c < m->width && !any; ++c) any = getMatrixBit(m, c, y);
    if (any) setThreadColorsFromMatrix(1, m, first, count, 1, nullptr);
}

int loadLoomControlFile() {
    WeaveDraftState &st = weaveState;
    const std::string path = currentFile.fileName;
    const std::vector<int32_t> keptThreading(st.threading.begin(), st.threading.begin() + std::min<size_t>(
                                                                                         st.threading.size(), size_t(std::max(st.ends, 0))));
    const int oldShafts = st.shafts;
    const bool fewShafts = oldShafts < 30;
    int width = 0, height = 0, type = -1, firstPart = 0;
    unsigned char index = 255;
    if (loaderCount < 2) bindLoaderTable();
    const char *format = probeImageFile(path.c_str(), &width, &height, &type, &index, &firstPart);
    if (!format || !*format || width < 8 || width > 128 || height < 2 || height > 65532 || type != 0) return 0;
    BitMatrix scratch;
    darknessThreshold = 120;
    loadTargetMatrix = &scratch;
    loadingPath = path.c_str();
    weaveFileLoad = 0;
    const int started = loadImageWithCallbacks(path.c_str(), bitPlaneStartCB, bitPlaneRowsCB, bitPlaneEndCB, 1, &index);
    loadTargetMatrix = nullptr;
    loadingPath = nullptr;
    if (started != 0 || lastLoadStatus() != 0 || !scratch.bits) return 0;
    saveUndoSnapshot();
    for (int k = 3; k <= 5; ++k) patternKindEnabled[k] = 0;
    BitMatrix *m = &scratch;
    const int w = m->width;
    bool plan = false;
    switch (index) {
    case 20:  // 1858III
        if (w != 40) break;
        weftColoursPlain(m, 33, 40);
        clearColumns(m, 33, 40);
        plan = takeLiftingPlanColumns(m, 0, 28);
        takePickMarksColumn(m, 31);
        break;
    case 69:  // Tsudakoma
        if (w != 128) break;
        weftColoursPlain(m, 25, 32);
        clearColumns(m, 25, 32);
        plan = takeLiftingPlanColumns(m, 0, 24);
        break;
    case 56:
    case 57:  // DoTech, Muster
        if (w != 64) break;
        weftColoursPlain(m, 33, 40);
        clearColumns(m, 33, 40);
        plan = takeLiftingPlanColumns(m, 0, 28);
        takePickMarksColumn(m, 31);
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
        break;
    case 34:  // Vamatex .PIW
        if (w != 64) break;
        takeWeftColourColumns(m, 41, 12);
        takePickMarksColumn(m, 19);
        break;
    case 30:  // Somet .DOP
        if (w < 40) break;
        takeWeftColourColumns(m, 33, 8);
        clearColumns(m, 33, 40);
        plan = takeLiftingPlanColumns(m, 0, 27);
        takePickMarksColumn(m, 31);
        break;
    case 31:  // Somet .COP
        if (w != 48) break;
        takeWeftColourColumns(m, 1, 8);
        takePickMarksColumn(m, 9);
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
            if (record(row[1]) == 0xff && (record(row[0]) & 15))
                for (int c = 5; c <= 16; ++c) setMatrixBit(m, c - 1, y, 0);
        }
        bool any = false;
        for (int y = 0; y < m->height && !any; ++y)
            for (int c = 5; c <= 16 && !any; ++c) any = columnSet(m, y, c);
        if (any) takeWeftColourColumns(m, 5, 12);
        takePickMarksColumn(m, 16);
        const int lastPick = m->height - 1;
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
        break;
    case 45:  // SMIT, SMIT terry
        if (w != 48 && w != 96) break;
        takeWeftColourColumns(m, 25, 16);
        clearColumns(m, 25, 40);
        plan = takeLiftingPlanColumns(m, 0, w == 48 ? 20 : 24);
        if (w == 96) takePickMarksColumn(m, 40);
        break;
    case 51: {  // Nissan: a fixed code table
        if (w != 40) break;
        BitMatrix codes;
        if (resizeMatrix(&codes, 4, 6)) {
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
    for (int32_t t : keptThreading) keep = keep && t != kUnthreaded && t < st.shafts;
    bool rebuild = true;
    if (keep) {
        std::copy(keptThreading.begin(), keptThreading.end(), st.threading.begin());
        if (!plan) rebuild = false;
    } else if (!plan) {
        std::printf("nothing\n");
        rebuild = false;
    } else {
        st.ends = st.shafts;
        for (int e = 0; e < st.ends; ++e) st.threading[size_t(e)] = e;
    }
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
                const int shaft = st.threading[size_t(e)];
                setMatrixBit(&st.weave, e, y,
                             shaft >= 0 && shaft < st.shafts && getMatrixBit(&st.liftingPlan, shaft, y));
            }
    }
    for (int k = 3; k <= 5; ++k) setPatternFieldText(k, nullptr);
    weaveChanged(0);
    redisplayAll();
    return 1;
}
