// The weave-block reader: one "#BINDING" block into a WeaveEntry.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fabric/block_io.h"
#include "fabric/current_file.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "jacquard/loom_weaves.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/selvedge_shafts.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"

namespace {

}  // namespace

// Returns 0 for a null matrix, otherwise what allocMatrix returns. The caller sets width and
// height first; the storage is made to match them.
int prepareMatrixStorage(BitMatrix *m) {
    if (!m) return 0;
    // A row takes width / 8 bytes rounded up, so 17 ends need 3. A buffer with another row length
    // cannot be reused, and its capacities are cleared with it.
    if (m->bits && m->bytesPerRow != (m->width + 7) / 8) {
        std::free(m->bits);
        m->bits = nullptr;
        m->capWidth = m->capHeight = 0;
    }
    // The matrix is sized anew whatever it held before.
    const int w = m->width, h = m->height;
    // The row length can fit while the height does not: 16 by 200 has the same 2-byte rows as 16
    // by 100.
    if (m->bits && (w > m->capWidth || h > m->capHeight)) {
        std::free(m->bits);
        m->bits = nullptr;
    }
    return allocMatrix(m, w, h);
}

// The result is returned and also left in currentFile.status, which `status` refers to, so the
// lambdas below fail the block by setting it to 0. Sizes and threading are gathered in locals, the
// bits go into the entry's matrix, and the float and interlacing figures are worked out last.
int readBindingSection(WeaveEntry *entry, FILE *f, int wantFloats, int wantInterlacing) {
    int &status = currentFile.status;
    status = 0;
    if (!entry || !f) return 0;
    // The texts go before the tag line is tested: an entry whose stream does not start a block
    // loses them but keeps its matrix.
    for (char **t : {&entry->name, &entry->regulator, &entry->extraText[0], &entry->extraText[1]}) {
        std::free(*t);
        *t = nullptr;
    }
    std::memset(entry->optionBytes, 0, sizeof entry->optionBytes);
    entry->moveValue = entry->shiftValue = 0;
    char *line = sharedLineBuffer;
    char *value = nullptr;
    if (!std::fgets(line, 100000, f) || !matchTextTag(line, kTagBinding)) return 0;
    freeWeaveEntry(entry);
    BitMatrix &m = entry->matrix;
    m.width = m.height = 0;
    m.capWidth = m.capHeight = m.bytesPerRow = 0;
    entry->threadsX = entry->threadsY = 1;
    entry->day[0] = entry->month[0] = entry->year[0] = 0;
    int ends = 0, picks = 0, shafts = 0;
    bool weaveRead = false;
    std::vector<int> threading;
    // Only grows the table, with new ends on shaft 0, so it may be longer than `ends` after the
    // sizes shrink.
    auto fitThreading = [&](int n) {
        if (int(threading.size()) < n) threading.resize(size_t(n), 0);
    };
    auto next = [&]() { status = readTrimmedLine(f, status, line, &value); };
    // A value that does not read or is out of range fails the block and leaves *out as it was.
    auto intValue = [&](int lo, int hi, int *out) {
        int v;
        if (std::sscanf(value, "%d", &v) != 1 || v < lo || v > hi) {
            status = 0;
            return false;
        }
        *out = v;
        return true;
    };
    auto sizesChanged = [&]() {
        // Sizes changed after the weave was read, without a new block.
        if (weaveRead && (m.width != ends || m.height != picks)) status = 0;
    };
    auto prepare = [&]() {
        m.width = ends;
        m.height = picks;
        if (!prepareMatrixStorage(&m)) status = 0;
    };
    status = 1;
    next();
    if (status && line[0] != '#') status = 0;
    while (status == 1) {
        bool matched = false;
        // Matches without consuming the line. A branch that matched reads the next line itself, so
        // one turn of the loop can take several keywords when they follow the order below; others
        // wait for the next turn.
        auto take = [&](int tag) {
            if (status != 1 || !matchTextTag(line, tag)) return false;
            matched = true;
            return true;
        };
        if (line[0] != '#') {
            status = 0;
            break;
        }
        if (take(kTagBfname)) {
            std::free(entry->name);
            // Copied before next() reads over the line buffer.
            entry->name = strdup(value);
            next();
        }
        if (take(kTagDim)) {
            if (parseDimValue(value, &ends, &picks, &shafts)) {
                fitThreading(std::max(ends, shafts));
                // Sizes reset the threading to straight, end i on shaft i, so a threading line
                // counts only when it comes after them.
                for (int i = 0; i < ends; ++i) threading[size_t(i)] = i;
                sizesChanged();
            } else {
                status = 0;
            }
            next();
        }
        if (take(kTagXdim)) {
            int n;
            if (intValue(1, kThreadLimit, &n)) {
                // One number gives a square weave; a later YDIM or shaft count narrows it down.
                ends = picks = shafts = n;
                fitThreading(n);
                for (int i = 0; i < n; ++i) threading[size_t(i)] = i;
                sizesChanged();
            }
            next();
        }
        if (take(kTagYdim)) {
            if (intValue(1, kThreadLimit, &picks)) sizesChanged();
            next();
        }
        if (take(kTagBcomment)) next();
        if (take(kTagRegulator)) {
            std::free(entry->regulator);
            entry->regulator = strdup(value);
            next();
        }
        if (take(kTagBoperator)) next();
        if (take(kTagShaftsNo)) {
            int n;
            if (intValue(0, kThreadLimit, &n)) {
                // Zero shafts stands for one shaft per end.
                shafts = n == 0 ? ends : n;
                fitThreading(shafts);
            }
            next();
        }
        if (take(kTagXthread)) {
            int n;
            if (std::sscanf(value, "%d", &n) == 1 && n <= 16) {
                if (n < 1) n = 1;
                // Sets both directions, so YTHREAD has to follow to differ. Numbers above 16 or
                // unreadable ones are passed over without failing the block.
                entry->threadsX = entry->threadsY = uint8_t(n);
            }
            next();
        }
        if (take(kTagYthread)) {
            int n;
            if (std::sscanf(value, "%d", &n) == 1 && n <= 16) entry->threadsY = uint8_t(n < 1 ? 1 : n);
            next();
        }
        if (take(kTagBinpdate)) {
            takeDate(value, entry->day, entry->month, entry->year);
            next();
        }
        if (take(kTagHarnends)) {
            fitThreading(std::max(ends, shafts));
            for (int e = 0; e < ends; ++e) {
                int v;
                // Shafts are 0-based here. The blank in the format also eats the line end, so
                // next() starts on the following line.
                if (std::fscanf(f, "%d ", &v) != 1 || v < 0 || v >= shafts) {
                    status = 0;
                    break;
                }
                threading[size_t(e)] = v;
            }
            next();
        }
        if (take(kTagHarnands)) {
            fitThreading(std::max(ends, shafts));
            const size_t n = std::min(std::strlen(value), size_t(ends));
            for (size_t e = 0; e < n; ++e) {
                const unsigned char c = static_cast<unsigned char>(value[e]);
                // One character per end, counted from '1': '1' is shaft 0 and '4' is shaft 3.
                // Shafts too high for the plan are skipped when it is applied.
                threading[e] = c > '0' ? c - '1' : 0;
            }
            next();
        }
        if (take(kTagHarnunds)) {
            fitThreading(std::max(ends, shafts));
            // One byte per end, with room for at least one byte when no ends are known yet.
            std::vector<uint8_t> bytes(size_t(std::max(ends, 1)));
            const uint64_t got = readZBlock(value, bytes.data(), bytes.size(), f);
            if (!got) status = 0;
            for (uint64_t e = 0; e < got && e < uint64_t(ends); ++e) threading[size_t(e)] = bytes[size_t(e)];
            next();
        }
        if (take(kTagBatmap) || take(kTagBetmap)) {
            const bool raw = matchTextTag(line, kTagBatmap);
            if (ends < 1 || picks < 1) status = 0;
            // Rows are padded to whole bytes: 10 ends by 20 picks take 2 * 20 = 40 bytes.
            const uint64_t size = uint64_t(ends + 7) / 8 * uint64_t(picks);
            // Tested before the matrix is allocated, so sizes the stream cannot back up take no
            // memory.
            if (status && !blockFitsStream(f, size, !raw)) status = 0;
            if (status) prepare();
            if (status && !(raw ? readRawBlock(f, m.bits, size) : readZBlock(value, m.bits, size, f) != 0))
                status = 0;
            clearRowPadding(&m);
            weaveRead = true;
            next();
        }
        if (take(kTagBitmap) || take(kTagButmap)) {
            const bool raw = matchTextTag(line, kTagBitmap);
            if (ends < 1 || picks < 1 || shafts < 1) status = 0;
            // Plan bits run on without row padding: 8 shafts by 10 picks are 80 bits, read as 80 /
            // 8 + 1 = 11 bytes.
            const uint64_t size = uint64_t(shafts) * uint64_t(picks) / 8 + 1;
            std::vector<uint8_t> plan;
            if (status && !blockFitsStream(f, size, !raw)) status = 0;
            if (status) {
                try {
                    plan.assign(size_t(size), 0);
                } catch (const std::bad_alloc &) {
                    status = 0;
                }
            }
            if (status && !(raw ? readRawBlock(f, plan.data(), size) : readZBlock(value, plan.data(), size, f) != 0))
                status = 0;
            if (status) prepare();
            if (status) {
                auto bit = [&](int64_t n) { return (plan[size_t(n >> 3)] >> (n & 7)) & 1; };
                const int h = picks;
                for (int e = 0; e < ends; ++e) {
                    int t;
                    // From 100 shafts on the plan's columns are the ends themselves and the
                    // threading is not used; ends beyond the last column get no bits.
                    if (shafts >= 100) {
                        if (e >= shafts) continue;
                        t = e;
                    } else {
                        t = e < int(threading.size()) ? threading[size_t(e)] : -1;
                        if (t < 0 || t >= shafts) continue;
                    }
                    // The plan holds one run of h bits per shaft, top pick first. With h = 10,
                    // shaft 2 has row 9 at bit 20 and row 0 at bit 29.
                    for (int r = 0; r < h; ++r)
                        if (bit(int64_t(t) * h + (h - 1 - r))) setMatrixBit(&m, e, r, 1);
                }
            }
            weaveRead = true;
            next();
        }
        if (take(kTagLinesRepeat)) {
            // Works on rows already in the matrix, so it fails without an earlier bit block.
            if (!weaveRead || !m.bits || !expandRepeatedRows(value, m.bits, m.bytesPerRow, picks, f)) status = 0;
            next();
        }
        if (status == 1 && matchTextTag(line, kTagEnd)) break;
        // Unknown keywords are passed over rather than refused.
        if (!matched) {
            next();
            if (status == 1 && matchTextTag(line, kTagEnd)) break;
        }
    }
    // A block without bits gets a clear weave of its sizes, no larger than
    // what the bytes left could hold as bits.
    if (status == 1 && !weaveRead && ends > 0 && picks > 0) {
        if (!blockFitsStream(f, uint64_t(ends + 7) / 8 * uint64_t(picks), false)) status = 0;
        if (status) prepare();
    }
    // Reached by a block that gave no sizes and no bits.
    if (status == 1 && !m.bits) status = 0;
    entry->shafts = shafts;
    if (status == 1) {
        entry->rowFloat = wantFloats ? int32_t(longestRowFloat(&m)) : 0;
        entry->columnFloat = wantFloats ? int32_t(longestColumnFloat(&m)) : 0;
        entry->rowInterlacing = wantInterlacing ? rowInterlacingFactor(&m) : 0;
        entry->columnInterlacing = wantInterlacing ? columnInterlacingFactor(&m) : 0;
        const long slot = entry - loomWeaves;
        // The selvedge slots, the same three numbers the weave file's trailer expects. A weave
        // wider than 2999 is freed and refused; slot 10 has no threading table to fill.
        if (slot == 0 || slot == 5 || slot == 10) {
            if (m.width > 2999) {
                freeWeaveEntry(entry);
                status = 0;
                return 0;
            }
            if ((slot == 0 || slot == 5) && !threading.empty() && ends > 0) {
                int32_t *table = selvedgeThreading[slot == 0 ? 0 : 1];
                // Repeats the threading over the whole table: with 4 ends, place 5 takes end 1.
                for (int i = 0; i < kSelvedgeEnds; ++i) table[i] = threading[size_t(i % ends)];
                assignShafts();
                if (loomMultiWeave) setFabricModified(1);
            }
        }
    }
    return status;
}

// `mode` asks for the longest floats; the interlacing factors are left at 0.
int readWeaveEntry(WeaveEntry *entry, FILE *stream, int mode) { return readBindingSection(entry, stream, mode, 0); }
