// Weave section reader, the older weave form and the three weave-part files.
#include "fabric/weave_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fabric/block_io.h"
#include "fabric/current_file.h"
#include "fabric/fabric_state.h"
#include "fabric_common/text_tags.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "shell/setupkeys.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

// How much of a weave file's selvedge trailer is kept; filled from the setup by
// takeSelvedgeSettings and read by readTrailer.
FabricReaderSettings fabricReaderSettings;
// Optional hook, called at the end of the trailer, also after a failed one; null means nothing is
// shown.
void (*showSelvedgeValues)() = nullptr;

// Copies the setup values, so a later change of the setup reaches the reader only after another
// call.
void takeSelvedgeSettings() {
    fabricReaderSettings.saveSelvedgeInFabric = setupInt(SK_SAVE_SELVEDGE_IN_FABRIC);
    fabricReaderSettings.saveSelvedgeInWeave = setupInt(SK_SAVE_SELVEDGE_IN_WEAVE);
}

namespace {

// The callback takes its code as text in the client data, hence the cast; it gets no widget.
void callCheckWeave(const char *code) { checkWeaveCB(nullptr, const_cast<char *>(code), nullptr); }

// "%s/%s" of the directory part of `path` and `name`.
std::string joinDirectory(const std::string &path, const char *name) {
    // The last part of the path is replaced: "weaves/old" and "twill" give "weaves/twill", and so
    // does "weaves/" with "twill".
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    return dir + "/" + name;
}

// End i goes on shaft i. The second bound keeps the loop to the first kThreadLimit ends.
void straightThreading(int ends) {
    for (int i = 0; i < ends && i < kThreadLimit; ++i) weaveState.threading[size_t(i)] = i;
}

// Fills the lifting plan (or, at 100 shafts and more, the weave) from a plan
// block and builds the weave through the threading.
void applyPlanBlock(const std::vector<uint8_t> &plan) {
    // Needs matrices already sized by prepareWeaveMatrices. Only ones are written; a zero bit in
    // the plan leaves its cell as it was.
    WeaveDraftState &st = weaveState;
    const int picks = st.picks, shafts = st.shafts, ends = st.ends;
    // Bit n is bit n % 8 of byte n / 8, lowest first: bit 13 is bit 5 of byte 1.
    auto planBit = [&](int64_t n) { return (plan[size_t(n >> 3)] >> (n & 7)) & 1; };
    if (shafts >= kMaxShafts) {
        // The lifting plan has no room for that many shafts, so plan columns go straight to the
        // ends of the same number, without the threading. Columns past the last end are dropped.
        const int columns = std::min(shafts, ends);
        for (int s = 0; s < columns; ++s)
            for (int k = 0; k < picks; ++k)
                if (planBit(int64_t(s) * picks + k)) setMatrixBit(&st.weave, s, picks - 1 - k, 1);
        return;
    }
    // Each shaft has a run of `picks` bits, top pick first. With 8 picks, shaft 1 starts at bit 8,
    // which lands in row 7.
    for (int s = 0; s < shafts; ++s)
        for (int k = 0; k < picks; ++k)
            if (planBit(int64_t(s) * picks + k)) setMatrixBit(&st.liftingPlan, s, picks - 1 - k, 1);
    // Each end takes the column of the shaft it is threaded on. An end whose shaft is outside the
    // plan gets nothing.
    for (int e = 0; e < ends; ++e) {
        const int t = st.threading[size_t(e)];
        if (t < 0 || t >= shafts) continue;
        for (int p = 0; p < picks; ++p)
            if (getMatrixBit(&st.liftingPlan, t, p)) setMatrixBit(&st.weave, e, p, 1);
    }
}

// State of one pass through a section's keywords. The header values go straight into weaveState,
// so a failure has to be undone by readWeaveSection, which holds the saved copies.
struct SectionReader {
    FILE *f;
    char *line;
    char *value = nullptr;
    // Refers to the caller's status; setting it to 0 anywhere in here ends the caller's loop.
    int &status;
    // Set by either layout line; without one, readWeaveSection guesses the layout after reading.
    bool layoutsGiven = false;
    bool weaveBlockRead = false;  // a weave or plan block filled the matrices
    // Sizes the matrices were filled for, compared by checkSizesAfterBlock.
    int blockEnds = 0, blockPicks = 0, blockShafts = 0;

    // Reads nothing yet; the caller's first next() supplies the first keyword line.
    SectionReader(FILE *stream, int &st) : f(stream), line(sharedLineBuffer), status(st) {}

    void next() { status = readTrimmedLine(f, status, line, &value); }
    // Leaves *out alone on failure, so a bad number does not get into weaveState.
    bool intValue(int lo, int hi, int *out) {
        int v;
        if (std::sscanf(value, "%d", &v) != 1 || v < lo || v > hi) {
            status = 0;
            return false;
        }
        *out = v;
        return true;
    }
    // Sizes changed after a block without a new block would leave the
    // matrices smaller than the sizes: the section fails.
    void checkSizesAfterBlock() {
        const WeaveDraftState &st = weaveState;
        if (weaveBlockRead && (st.ends != blockEnds || st.picks != blockPicks || st.shafts != blockShafts))
            status = 0;
    }
    // Called after failed blocks too; the failure itself is carried by status.
    void blockDone() {
        weaveBlockRead = true;
        blockEnds = weaveState.ends;
        blockPicks = weaveState.picks;
        blockShafts = weaveState.shafts;
    }

    // One pass over the keywords; true when one of them matched.
    bool pass();
};

// Each branch that matches handles its line and reads the next one, so the branches after it
// already see a new line. A result of false means that the line is still the unknown one, and the
// caller has to step over it.
bool SectionReader::pass() {
    WeaveDraftState &st = weaveState;
    bool matched = false;
    auto take = [&](int tag) {
        if (status != 1 || !matchTextTag(line, tag)) return false;
        matched = true;
        return true;
    };
    if (take(kTagBfname)) {
        // Values are copied out before next(), which reads over the line buffer.
        st.weaveName = value;
        // The weave dialogs and the saved setup remember the folder with
        // the weave's own name.
        if (*value) setSetupPath(SK_PATH_WEAVES, joinDirectory(setupPath(SK_PATH_WEAVES), value).c_str());
        next();
    }
    if (take(kTagDim)) {
        int e, p, s;
        // Parsed into locals, so a malformed DIM leaves the old sizes in place.
        if (parseDimValue(value, &e, &p, &s)) {
            st.ends = e;
            st.picks = p;
            st.shafts = s;
            // Straight threading is the default for the new sizes; threading lines must come after
            // DIM or XDIM, or they are overwritten here.
            straightThreading(e);
            checkSizesAfterBlock();
        } else {
            status = 0;
        }
        next();
    }
    if (take(kTagXdim)) {
        int n;
        if (intValue(1, kThreadLimit, &n)) {
            // A single number makes a square weave with one shaft per end; YDIM and the shaft
            // count can then change picks and shafts.
            st.ends = st.picks = st.shafts = n;
            straightThreading(n);
            checkSizesAfterBlock();
        }
        next();
    }
    if (take(kTagYdim)) {
        if (intValue(1, kThreadLimit, &st.picks)) checkSizesAfterBlock();
        next();
    }
    if (take(kTagBcomment)) {
        st.comment = value;
        next();
    }
    if (take(kTagXthread)) {
        int n;
        // Sets both directions, so a file with XTHREAD alone has equal layers. Unlike
        // readBindingSection, a number outside 1 to 16 fails the section.
        if (intValue(1, 16, &n)) st.warpLayers = st.weftLayers = n;
        next();
    }
    if (take(kTagYthread)) {
        // The result is not needed: a bad value has already set status to 0.
        intValue(1, 16, &st.weftLayers);
        next();
    }
    if (take(kTagDenting)) {
        // Spacing text 0 is the denting and 1 the regulator.
        setSpacingText(0, value);
        next();
    }
    if (take(kTagRegulator)) {
        setSpacingText(1, value);
        next();
    }
    if (take(kTagBwarpLayout)) {
        st.warpLayout = value;
        layoutsGiven = true;
        next();
    }
    if (take(kTagBweftLayout)) {
        st.weftLayout = value;
        layoutsGiven = true;
        next();
    }
    if (take(kTagBoperator)) next();
    if (take(kTagShaftsNo)) {
        // Zero is refused here, while readBindingSection takes it as one shaft per end.
        if (intValue(1, kThreadLimit, &st.shafts)) checkSizesAfterBlock();
        next();
    }
    if (take(kTagBinpdate)) {
        takeDate(value, st.day, st.month, st.year);
        next();
    }
    if (take(kTagDraftingCode)) {
        st.draftingCode = value;
        // As with the weave's name, the folder stays and the last part becomes the drafting code;
        // an empty code leaves the path alone.
        if (*value) setSetupPath(SK_PATH_DRAFTINGS, joinDirectory(setupPath(SK_PATH_DRAFTINGS), value).c_str());
        next();
    }
    if (take(kTagHarnends)) {
        for (int e = 0; e < st.ends; ++e) {
            int v;
            // Shafts are 0-based and tested against st.shafts, so the shaft count has to come
            // before this line.
            if (std::fscanf(f, "%d ", &v) != 1 || v < 0 || v >= st.shafts) {
                status = 0;
                break;
            }
            st.threading[size_t(e)] = v;
        }
        next();
    }
    if (take(kTagHarnands)) {
        // A short line leaves the remaining ends as they were threaded before.
        const size_t n = std::min(std::strlen(value), size_t(st.ends));
        for (size_t e = 0; e < n; ++e) {
            const unsigned char c = static_cast<unsigned char>(value[e]);
            // '1' is shaft 0 and '3' is shaft 2; anything below '1' also becomes 0.
            st.threading[e] = c < '1' ? 0 : c - '1';
        }
        next();
    }
    if (take(kTagHarnunds)) {
        std::vector<uint8_t> shafts(size_t(st.ends));
        const uint64_t got = readZBlock(value, shafts.data(), shafts.size(), f);
        if (!got) status = 0;
        // One byte per end. Fewer bytes than ends change only the first ones.
        for (uint64_t e = 0; e < got && e < shafts.size(); ++e) st.threading[size_t(e)] = shafts[size_t(e)];
        next();
    }
    if (take(kTagBatmap)) {
        const uint64_t size = uint64_t(st.ends + 7) / 8 * uint64_t(st.picks);
        if (!blockFitsStream(f, size, false)) status = 0;
        // A status of 0 passes through, so a size that does not fit the stream allocates nothing.
        status = prepareWeaveMatrices(status, true);
        // Remembers that the buffer is there, because the read that follows may clear status.
        const bool prepared = status != 0;
        if (status && !readRawBlock(f, st.weave.bits, size)) status = 0;
        // The buffer was allocated to be overwritten, so after a failed read it is zeroed rather
        // than left half filled.
        if (prepared && !status) std::memset(st.weave.bits, 0, size_t(size));
        clearRowPadding(&st.weave);
        blockDone();
        next();
    }
    if (take(kTagBetmap)) {
        const uint64_t size = uint64_t(st.ends + 7) / 8 * uint64_t(st.picks);
        if (!blockFitsStream(f, size, true)) status = 0;
        status = prepareWeaveMatrices(status, true);
        const bool prepared = status != 0;
        // The count of bytes filled. For a 40-byte weave where 25 came out, the last 15 are zeroed
        // below.
        uint64_t got = status ? readZBlock(value, st.weave.bits, size, f) : 0;
        if (!got) status = 0;
        // What the block did not fill stays clear (a block that inflates to
        // nothing counts 1).
        if (!status || (got == 1 && size > 1)) got = 0;
        if (prepared && got < size) std::memset(st.weave.bits + got, 0, size_t(size - got));
        clearRowPadding(&st.weave);
        blockDone();
        next();
    }
    if (status == 1 && (matchTextTag(line, kTagBitmap) || matchTextTag(line, kTagButmap))) {
        matched = true;
        const bool raw = matchTextTag(line, kTagBitmap);
        // The bits run on across shafts without padding, plus one byte for the remainder: 4 shafts
        // by 6 picks are 24 bits, read as 4 bytes.
        const uint64_t size = uint64_t(st.shafts) * uint64_t(st.picks) / 8 + 1;
        std::vector<uint8_t> plan;
        if (!blockFitsStream(f, size, !raw)) status = 0;
        if (status) {
            // A size too big for memory fails the section instead of throwing out of the reader.
            try {
                plan.assign(size_t(size), 0);
            } catch (const std::bad_alloc &) {
                status = 0;
            }
        }
        if (status && !(raw ? readRawBlock(f, plan.data(), size) : readZBlock(value, plan.data(), size, f) != 0))
            status = 0;
        // Called without the overwrite flag, since applyPlanBlock writes single ones and not the
        // whole buffer.
        status = prepareWeaveMatrices(status);
        // Uses the threading as read so far. A threading line further down does not run this step
        // again.
        if (status) applyPlanBlock(plan);
        blockDone();
        next();
    }
    if (take(kTagLinesRepeat)) {
        // The repeats are expanded inside the weave's rows, so a block must have filled them
        // first.
        if (!weaveBlockRead || !st.weave.bits) {
            status = 0;
        } else if (!expandRepeatedRows(value, st.weave.bits, st.weave.bytesPerRow, st.picks, f)) {
            status = 0;
        }
        next();
    }
    return matched;
}

// The form without a binding tag: the caller has taken the first line, one more is skipped, and
// the third must start with '#'. Then come the two sizes and the weave as single digits.
int readOlderForm(FILE *f, int &status) {
    WeaveDraftState &st = weaveState;
    char *line = sharedLineBuffer;
    st.warpLayers = st.weftLayers = 1;
    if (!std::fgets(line, 100000, f) || !std::fgets(line, 100000, f) || line[0] != '#') return 0;
    int ends, picks;
    if (std::fscanf(f, "%d %d\n", &ends, &picks) != 2 || ends < 1 || ends > kThreadLimit || picks < 1 ||
        picks > kThreadLimit)
        return 0;
    // Every bit stands in the file as a digit and a blank.
    if (!blockFitsStream(f, uint64_t(ends + 7) / 8 * uint64_t(picks), false)) return 0;
    // The matrix is resized before the sizes are stored, so a failed resize leaves the old ends
    // and picks.
    if (!resizeMatrix(&st.weave, ends, picks)) return 0;
    st.ends = ends;
    st.picks = picks;
    // The file lists the top pick first: with 3 picks, its first row of digits goes to row 2.
    for (int r = picks - 1; r >= 0 && status; --r) {
        for (int e = 0; e < ends; ++e) {
            int v;
            if (std::fscanf(f, "%d ", &v) != 1 || (v != 0 && v != 1)) {
                status = 0;
                break;
            }
            setMatrixBit(&st.weave, e, r, v);
        }
    }
    if (status) callCheckWeave("0");
    return status;
}

// The selvedge trailer of a weave file.
void readTrailer(FILE *f, int &status) {
    char *line = sharedLineBuffer;
    // At the end of the file the line becomes empty, so no later tag matches and the trailer just
    // stops without failing.
    auto plainRead = [&]() {
        if (!std::fgets(line, 100000, f)) {
            line[0] = 0;
            return false;
        }
        const size_t n = std::strlen(line);
        if (n) line[n - 1] = 0;
        return true;
    };
    // Without '=' this is the empty end of the line, which then fails to read as a number.
    auto value = [&]() { return std::strchr(line, '=') ? std::strchr(line, '=') + 1 : line + std::strlen(line); };
    plainRead();
    // A missing key is no error: the line stays for the next test. A key that is present with a
    // bad value fails, and since the tests run once, the keys must come in this order.
    auto intKey = [&](int tag, int lo, int hi, int *out) {
        if (!matchTextTag(line, tag)) return;
        int v;
        if (std::sscanf(value(), "%d", &v) == 1 && v >= lo && v <= hi)
            *out = v;
        else
            status = 0;
        plainRead();
    };
    intKey(kTagSelvedgeShaftPos, 0, 2, &fabricProperties.selvedgeShaftPos);
    intKey(kTagSelvedgeFromGround, 0, 1, &fabricProperties.selvedgeShaftFromGround);
    if (matchTextTag(line, kTagGroundSelvedgePos)) {
        int v;
        if (std::sscanf(value(), "%d", &v) == 1 && v >= 0 && v <= 1) {
            // The value is checked in either case, but taken over only when selvedges are kept
            // with the fabric.
            if (fabricReaderSettings.saveSelvedgeInFabric != 0) fabricProperties.groundSelvedgeShaftPos = v;
        } else {
            status = 0;
        }
        plainRead();
    }
    intKey(kTagElongate, 0, 3, &loomLayout.elongateSelvedge);
    // The selvedge weaves come in this fixed slot order. The first missing one ends the trailer; a
    // wrong number fails it.
    const int expected[3] = {0, 5, 10};
    for (int k = 0; k < 3 && status; ++k) {
        if (!matchTextTag(line, kTagWeaveNo)) break;
        int v;
        if (std::sscanf(value(), "%d", &v) != 1 || v != expected[k]) {
            status = 0;
            break;
        }
        // The setting says how many of the three are kept. With 2, slots 0 and 5 are filled and
        // the third goes to the scratch slot; it still has to be read to move past its block.
        const int slot = fabricReaderSettings.saveSelvedgeInFabric >= k + 1 ? v : kLoomScratchSlot;
        status = readBindingSection(&loomWeaves[slot], f, 0, 0);
        redrawLoomWeaves();
        // The block reader works in the same line buffer and leaves its own last line there, so
        // the next trailer line is read afresh.
        if (status) plainRead();
    }
    if (showSelvedgeValues) showSelvedgeValues();
}

}  // namespace

// Sizes both matrices from weaveState and returns the status, turned to 0 when memory fails. With
// weaveFilledNext the caller must fill or zero the whole weave buffer itself.
int prepareWeaveMatrices(int status, bool weaveFilledNext) {
    WeaveDraftState &st = weaveState;
    // Runs even for a failed status: a buffer with another row length is dropped in either case.
    if (st.weave.bits && (st.ends + 7) / 8 != st.weave.bytesPerRow) {
        std::free(st.weave.bits);
        st.weave.bits = nullptr;
        st.weave.capWidth = st.weave.capHeight = 0;
    }
    if (status) {
        if (weaveFilledNext) {
            // The kept buffer only when it is exactly the block's size.
            if (st.weave.bits && (st.weave.width != st.ends || st.weave.height != st.picks)) {
                std::free(st.weave.bits);
                st.weave.bits = nullptr;
            }
            if (!allocMatrixForOverwrite(&st.weave, st.ends, st.picks)) status = 0;
        } else if (!resizeMatrix(&st.weave, st.ends, st.picks)) {
            status = 0;
        }
        // The plan is held to kMaxShafts columns; with that many shafts or more applyPlanBlock
        // fills the weave directly.
        if (status && !resizeMatrix(&st.liftingPlan, std::min(st.shafts, kMaxShafts), st.picks)) status = 0;
    }
    return status;
}

// Reads a weave into weaveState. The old header is saved first, the keyword loop or the older form
// fills in the new one, and a failure puts the saved values back. `trailer` also asks for the
// selvedge part.
int readWeaveSection(int trailer) {
    FILE *f = currentFile.stream;
    char *line = sharedLineBuffer;
    if (!f || !line) return 0;
    if (!std::fgets(line, 30, f)) return 0;
    // A first line that is no short '#' line is refused before anything is changed. The length
    // counts the line end.
    if (line[0] != '#' || std::strlen(line) > 15) return 0;
    // Kept so that a caller that had already suspended redrawing stays suspended afterwards.
    const int suspended = isRedrawSuspended();
    setRedrawSuspended(1);
    int status = 1;
    // What the undo ring does not keep, for a failed read.
    WeaveDraftState &st = weaveState;
    const int savedEnds = st.ends, savedPicks = st.picks, savedLayers[2] = {st.warpLayers, st.weftLayers};
    const std::string savedTexts[5] = {st.weaveName, st.comment, st.warpLayout, st.weftLayout, st.draftingCode};
    const std::string savedSpacing[2] = {getSpacingText(0), getSpacingText(1)};
    // Day and month take 3 bytes each and the year 4, 10 in all.
    char savedDate[10];
    std::memcpy(savedDate, st.day, 3);
    std::memcpy(savedDate + 3, st.month, 3);
    std::memcpy(savedDate + 6, st.year, 4);
    int savedFloatLimits[64];
    std::memcpy(savedFloatLimits, floatLimits, sizeof savedFloatLimits);
    auto restoreHeader = [&] {
        st.ends = savedEnds;
        st.picks = savedPicks;
        st.warpLayers = savedLayers[0];
        st.weftLayers = savedLayers[1];
        std::string *texts[5] = {&st.weaveName, &st.comment, &st.warpLayout, &st.weftLayout, &st.draftingCode};
        for (int i = 0; i < 5; ++i) *texts[i] = savedTexts[i];
        // Spacing texts that did not change are not set again.
        for (int side = 0; side < 2; ++side)
            if (getSpacingText(side) != savedSpacing[side]) setSpacingText(side, savedSpacing[side]);
        std::memcpy(st.day, savedDate, 3);
        std::memcpy(st.month, savedDate + 3, 3);
        std::memcpy(st.year, savedDate + 6, 4);
        std::memcpy(floatLimits, savedFloatLimits, sizeof savedFloatLimits);
    };
    resetDoubleLayoutFields();
    // Mend: the new weave's header starts from the defaults, not only the
    // double-weave layout fields: a file without the comment, drafting code,
    // date, layers or float limits would otherwise show and save the
    // previous weave's as its own (a plainly wrong result); a failed open
    // puts the old header back. Choice: the reset of a new weave gives it
    // today's date, while the reader's own rule leaves the date fields of a
    // file without "BINPDATE=" (or with a malformed one) empty; for a weave
    // read from a file the reader's rule is followed, as a user expects the
    // file's own date there, not the day it was read, which a later save
    // would write as the weave's.
    resetWeaveFileFields();
    st.day[0] = st.month[0] = st.year[0] = '\0';
    // Without the binding tag the file has the older form, which has no keywords, trailer or
    // layout lines and so returns here.
    if (!matchTextTag(line, kTagBinding)) {
        status = readOlderForm(f, status);
        if (status == 0) restoreHeader();
        setRedrawSuspended(suspended);
        currentFile.status = status;
        return status;
    }
    SectionReader reader(f, status);
    reader.next();
    while (status == 1) {
        if (line[0] != '#') {
            status = 0;
            break;
        }
        const bool matched = reader.pass();
        // The end tag leaves the loop with the line still in the buffer; the trailer or the next
        // reader starts behind it.
        if (status == 1 && matchTextTag(line, kTagEnd)) break;
        if (!matched) reader.next();
    }
    if (status == 1) {
        // A section without a block gets a clear weave of its sizes, no
        // larger than what the bytes left could hold as bits.
        if (!reader.weaveBlockRead || st.weave.width != st.ends || st.weave.height != st.picks) {
            if (!blockFitsStream(f, uint64_t(st.ends + 7) / 8 * uint64_t(st.picks), false)) status = 0;
            // Also taken when a block was read but the matrix no longer has the section's sizes.
            status = prepareWeaveMatrices(status);
        }
    }
    // The trailer shares this status, so a bad selvedge part fails the whole weave.
    if (status == 1 && trailer) readTrailer(f, status);
    setRedrawSuspended(suspended);
    // The header goes back first, then the undo step brings back the weave itself.
    if (status == 0) {
        restoreHeader();
        undoWeave(1);
    }
    callCheckWeave("1");
    // Layout lines in the file win over the guess.
    if (!reader.layoutsGiven) guessDoubleLayout();
    currentFile.status = status;
    return status;
}

// Replaces the lifting plan and rebuilds the weave, keeping the current ends and threading.
// Refused from kMaxShafts on, where the weave is not built through a lifting plan.
int loadLiftingPlanFile() {
    FILE *f = currentFile.stream;
    char *line = sharedLineBuffer;
    WeaveDraftState &st = weaveState;
    if (!f || st.shafts >= kMaxShafts) return 0;
    if (!std::fgets(line, 100000, f) || !matchTextTag(line, kTagBinding)) return 0;
    // Picks and shafts start at 2 by 2 for a file that leaves its sizes out.
    int y = 2, s = 2, status = 1;
    char *value = nullptr;
    auto next = [&]() { status = readTrimmedLine(f, status, line, &value); };
    // A value that is no number is passed over; one out of range fails.
    auto number = [&](int *out) {
        int v;
        if (std::sscanf(value, "%d", &v) != 1) return false;
        if (v < 1 || v > kThreadLimit) {
            status = 0;
            return false;
        }
        *out = v;
        return true;
    };
    next();
    while (status == 1) {
        if (line[0] != '#') {
            status = 0;
            break;
        }
        bool matched = false;
        if (status == 1 && matchTextTag(line, kTagXdim)) {
            // Picks and shafts both, only from a value that reads.
            int v;
            if (number(&v)) y = s = v;
            matched = true;
            next();
        }
        if (status == 1 && matchTextTag(line, kTagYdim)) {
            // The result can be ignored: y keeps its value when the text is no number, and one out
            // of range has cleared status.
            number(&y);
            matched = true;
            next();
        }
        if (status == 1 && matchTextTag(line, kTagShaftsNo)) {
            number(&s);
            matched = true;
            next();
        }
        // These blocks hold a finished weave rather than a lifting plan, so the file is refused.
        if (status == 1 && (matchTextTag(line, kTagBatmap) || matchTextTag(line, kTagBetmap))) status = 0;
        if (status == 1 && (matchTextTag(line, kTagBitmap) || matchTextTag(line, kTagButmap))) {
            matched = true;
            const bool raw = matchTextTag(line, kTagBitmap);
            // The test at the top covered the current weave; this one covers the shafts the file
            // asks for.
            if (s >= kMaxShafts) {
                status = 0;
                break;
            }
            const uint64_t size = uint64_t(s) * uint64_t(y) / 8 + 1;
            std::vector<uint8_t> plan(size_t(size), 0);
            if (!(raw ? readRawBlock(f, plan.data(), size) : readZBlock(value, plan.data(), size, f) != 0)) {
                status = 0;
                break;
            }
            if (!resizeMatrix(&st.weave, st.ends, y) || !resizeMatrix(&st.liftingPlan, s, y)) {
                status = 0;
                break;
            }
            // Stored once both matrices have y rows.
            st.picks = y;
            for (int sh = 0; sh < s; ++sh)
                for (int k = 0; k < y; ++k) {
                    // With 6 picks, shaft 2 and k = 1 give bit 13, which is bit 5 of byte 1 and
                    // belongs to row 4.
                    const int64_t n = int64_t(sh) * y + k;
                    if ((plan[size_t(n >> 3)] >> (n & 7)) & 1) setMatrixBit(&st.liftingPlan, sh, y - 1 - k, 1);
                }
            // The ends follow the threading already in use; those on shafts the new plan lacks are
            // skipped.
            for (int e = 0; e < st.ends; ++e) {
                const int t = st.threading[size_t(e)];
                if (t < 0 || t >= s) continue;
                for (int p = 0; p < y; ++p)
                    if (getMatrixBit(&st.liftingPlan, t, p)) setMatrixBit(&st.weave, e, p, 1);
            }
            next();
        }
        if (status == 1 && matchTextTag(line, kTagEnd)) break;
        if (!matched) next();
    }
    if (status == 1) {
        // The shaft count changes only after the whole file has read well.
        st.shafts = s;
        weaveChanged(0);
        updateWindowTitle(currentFile.fileName.c_str(), 1);
        redisplayAll();
    }
    currentFile.status = status;
    return status;
}

// Gathers the new threading in a local list and checks it before weaveState is touched, so a
// refused file changes nothing. The length of the list becomes the number of ends.
int loadThreadingFile() {
    FILE *f = currentFile.stream;
    char *line = sharedLineBuffer;
    WeaveDraftState &st = weaveState;
    if (!f || st.shafts >= kMaxShafts) return 0;
    if (!std::fgets(line, 100000, f)) return 0;
    std::vector<int> shafts;
    if (matchTextTag(line, kTagHarnends)) {
        std::vector<char> numbers(196600, 0);
        // The numbers stand together on the line after the tag.
        if (!std::fgets(numbers.data(), 196599, f)) return 0;
        size_t n = std::strlen(numbers.data());
        if (n) numbers[--n] = 0;
        // Needs at least two one-digit numbers: "1 2" has three characters and passes.
        if (n < 3) return 0;
        const char *p = numbers.data();
        while (*p) {
            while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
            if (!*p) break;
            char *end = nullptr;
            const long v = std::strtol(p, &end, 10);
            // Anything but blanks, signs and digits refuses the file.
            if (end == p || (*end && *end != ' ' && *end != '\t' && *end != '\r')) return 0;
            // The shafts must exist in the current weave, as this file brings no shaft count.
            if (v < 0 || v >= st.shafts) return 0;
            if (shafts.size() >= size_t(kThreadLimit)) return 0;
            shafts.push_back(int(v));
            p = end;
        }
    } else if (matchTextTag(line, kTagHarnands)) {
        const char *v = std::strchr(line, '=') + 1;
        size_t n = std::strlen(v);
        if (n && v[n - 1] == '\n') --n;
        for (size_t i = 0; i < n && i < size_t(kThreadLimit); ++i) {
            const unsigned char c = static_cast<unsigned char>(v[i]);
            // Counted from '1', so '3' is shaft 2. There is no test against st.shafts here; the
            // loop at the end looks at the plan's width instead.
            shafts.push_back(c < '1' ? 0 : c - '1');
        }
    } else if (matchTextTag(line, kTagHarnunds)) {
        const char *v = std::strchr(line, '=') + 1;
        // One byte more than the limit, so that a threading that is too long shows up as got >
        // kThreadLimit instead of being cut off unnoticed.
        std::vector<uint8_t> bytes(size_t(kThreadLimit) + 1);
        const uint64_t got = readZBlock(v, bytes.data(), bytes.size(), f);
        if (!got || got > uint64_t(kThreadLimit)) return 0;
        shafts.assign(bytes.begin(), bytes.begin() + long(got));
    } else {
        return 0;
    }
    if (shafts.empty() || shafts.size() > size_t(kThreadLimit)) return 0;
    const int ends = int(shafts.size());
    // Comes before st.ends changes, so a failed resize leaves the old end count.
    if (!resizeMatrix(&st.weave, ends, st.picks)) return 0;
    st.ends = ends;
    for (int e = 0; e < ends; ++e) {
        st.threading[size_t(e)] = shafts[size_t(e)];
        // The shaft is recorded in either case, but the end is put on it only if the lifting plan
        // has that column.
        if (shafts[size_t(e)] < st.liftingPlan.width) threadEndOnShaft(shafts[size_t(e)], e);
    }
    callCheckWeave("1");
    redisplayAll();
    return 1;
}

// Takes the denting text from a file whose first line is the denting keyword; the ends, picks and
// weave are not touched.
int loadDentingFile() {
    FILE *f = currentFile.stream;
    char *line = sharedLineBuffer;
    if (!f || !std::fgets(line, 100000, f) || !matchTextTag(line, kTagDenting)) return 0;
    // A copy, because the read further down reuses the line buffer.
    std::string v = std::strchr(line, '=') + 1;
    if (!v.empty() && v.back() == '\n') v.pop_back();
    setSpacingText(0, v);
    std::fgets(line, 100000, f);
    showFabricProperties();
    redisplayAll();
    return 1;
}
