/*
 * Puts the editor's global state into a known condition, turns rows of '0' and '1' into weave
 * matrices and back, and checks a draft against its weave. A test resets the globals, loads a
 * weave into weaveState, runs an operation and compares the outcome as text, as a grid or through
 * the threading and lifting plan. The matrix builders free the old bits before they allocate, so a
 * matrix passed in must hold null or malloc memory. The last two functions prepare processes for
 * tests in which an allocation has to fail.
 */
#include "weave_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <iterator>
#include <set>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_weaves.h"
#include "qbase/random.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

void resetWeaveWorld(int undoLevels) {
    weaveSettings = WeaveEditorSettings();
    // Stored after the settings are replaced, since the other order would lose the argument.
    weaveSettings.undoLevels = undoLevels;
    weaveEditorUi = WeaveEditorUi();
    initWeaveDraftState();
    for (auto &r : patternRecords) r = PatternRecord();
    for (auto &f : patternKindEnabled) f = 0;
    for (auto &t : patternFieldTexts) t.clear();
    for (auto &r : threadPositions) r = ThreadPositionRecord();
    weftGroupsFlag = 0;
    setSpacingText(0, "");
    setSpacingText(1, "");
    fabricProperties = FabricProperties();
    designImage = DesignImage();
    for (int i = 0; i < kMaxDesignColors; ++i) jacquardAssignment.colorSlot[i] = uint16_t(i);
    std::fill(std::begin(jacquardAssignment.lockedColors), std::end(jacquardAssignment.lockedColors), uint8_t(0));
    // The weaves own malloc memory, so the bits are freed before the pointer is cleared. The sizes
    // go to 0 with it, or a later reader would index a null matrix.
    for (auto &w : loomWeaves) {
        std::free(w.matrix.bits);
        w.matrix.bits = nullptr;
        w.matrix.width = w.matrix.height = 0;
        w.shafts = 0;
    }
    doubleLayout = DoubleLayoutState();
    doubleLayoutUi = DoubleLayoutUi();
    for (int &l : floatLimits) l = 255;
    warpFloatMode = weftFloatMode = 0;
    weaveState.warpLayers = weaveState.weftLayers = 1;
    showFloatMarks = 0;
    longFloatsFound = 0;
    unthreadedEndFlags.clear();
    hasUnthreadedRuns = 0;
    minShafts = shaftsWanted = 2;
    clearShaftHighlight();
    setDraftFastPaths(true);
    fabricModified = 0;
    userMode = 0;
    beepCount = 0;
}

// The first row sets the width, so later rows need at least as many characters. A failed ASSERT
// leaves only this function, and the caller runs on.
void fillMatrix(BitMatrix *m, const std::vector<std::string> &rows) {
    const int h = int(rows.size());
    const int w = h ? int(rows[0].size()) : 0;
    std::free(m->bits);
    m->bits = nullptr;
    ASSERT_TRUE(allocMatrix(m, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(m, x, y, rows[size_t(y)][size_t(x)] == '1');
}

// The last row ends in a newline too: a 2 x 2 diagonal gives "10\n01\n", and expected texts must
// include it.
std::string matrixText(const BitMatrix *m) {
    std::string s;
    for (int y = 0; y < m->height; ++y) {
        for (int x = 0; x < m->width; ++x) s += getMatrixBit(m, x, y) ? '1' : '0';
        s += '\n';
    }
    return s;
}

void randomMatrix(BitMatrix *m, int w, int h, unsigned seed) {
    qbase::seedRandom(seed);
    std::free(m->bits);
    m->bits = nullptr;
    ASSERT_TRUE(allocMatrix(m, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(m, x, y, qbase::qRandom() & 1);
}

// Needs distinct from 1 to w, and no more than 256 or 2 to the power h, because the columns differ
// only by the low bits of their number.
void randomColumnWeave(BitMatrix *m, int w, int h, int distinct, unsigned seed) {
    qbase::seedRandom(seed);
    std::free(m->bits);
    m->bits = nullptr;
    ASSERT_TRUE(allocMatrix(m, w, h));
    ASSERT_LE(distinct, w);
    // Distinct random columns: column k holds k in binary in its first bits
    // (so they differ) and random bits below.
    std::vector<std::vector<uint8_t>> cols(static_cast<size_t>(distinct), std::vector<uint8_t>(static_cast<size_t>(h)));
    for (int k = 0; k < distinct; ++k)
        for (int y = 0; y < h; ++y) cols[size_t(k)][size_t(y)] = uint8_t(qbase::qRandom() & 1);
    // Column 5 starts 1, 0, 1 and then has zeros down to row 7; with h = 10 only rows 8 and 9 stay
    // random.
    for (int k = 0; k < distinct; ++k)
        for (int b = 0; b < 8 && b < h; ++b) cols[size_t(k)][size_t(b)] = uint8_t((k >> b) & 1);
    std::vector<int> pick(static_cast<size_t>(w));
    // The first places take each column once, so none is missing from the result; the shuffle
    // below then hides that order.
    for (int x = 0; x < w; ++x) pick[size_t(x)] = x < distinct ? x : int(qbase::qRandom() % distinct);
    for (int x = w - 1; x > 0; --x) std::swap(pick[size_t(x)], pick[size_t(qbase::qRandom() % (x + 1))]);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) setMatrixBit(m, x, y, cols[size_t(pick[size_t(x)])][size_t(y)]);
}

// Copies m, which must not be weaveState.weave itself, as those bits are freed first. Threading
// and lifting plan stay as they were, so a test that needs a draft has to build it afterwards.
void setStateWeave(const BitMatrix *m) {
    WeaveDraftState &st = weaveState;
    std::free(st.weave.bits);
    st.weave.bits = nullptr;
    ASSERT_TRUE(allocMatrix(&st.weave, m->width, m->height));
    copyMatrix(m, &st.weave);
    st.ends = m->width;
    st.picks = m->height;
}

void setStateWeave(const std::vector<std::string> &rows) {
    BitMatrix m;
    fillMatrix(&m, rows);
    setStateWeave(&m);
}

Grid toGrid(const BitMatrix *m) {
    Grid g;
    g.w = m->width;
    g.h = m->height;
    g.v.resize(size_t(g.w) * size_t(g.h));
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) g.at(x, y) = uint8_t(getMatrixBit(m, x, y));
    return g;
}

// An end passes when its weave column equals the lifting plan column of its shaft. One unusable
// shaft number fails the whole draft.
bool draftReproducesWeave() {
    const WeaveDraftState &st = weaveState;
    if (st.shafts >= kMaxShafts) return false;
    for (int e = 0; e < st.ends; ++e) {
        const int s = st.threading[size_t(e)];
        if (s < 0 || s >= st.shafts || s >= st.liftingPlan.width) return false;
        for (int p = 0; p < st.picks; ++p)
            if (getMatrixBit(&st.liftingPlan, s, p) != getMatrixBit(&st.weave, e, p)) return false;
    }
    return true;
}

int distinctColumns(const BitMatrix *m) {
    std::set<std::vector<uint8_t>> cols;
    for (int x = 0; x < m->width; ++x) {
        std::vector<uint8_t> c(static_cast<size_t>(m->height));
        for (int y = 0; y < m->height; ++y) c[size_t(y)] = uint8_t(getMatrixBit(m, x, y));
        cols.insert(c);
    }
    return int(cols.size());
}

// True means a child ran the current test and *status holds its raw wait status; false means the
// caller must run the test body itself. The child lacks the variable, so its own call returns
// false and the reruns stop there.
bool rerunWithoutHugePages(int *status) {
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    if (!tunables || !std::strstr(tunables, "hugetlb")) return false;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return false;
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // glibc reads its tunables at program start, so the change takes effect only through the
        // exec that follows.
        unsetenv("GLIBC_TUNABLES");
        execl("/proc/self/exe", "rerun", filter.c_str(), "--gtest_brief=1", static_cast<char *>(nullptr));
        // Reached only when exec fails. _Exit skips the exit handlers and the stdio buffers
        // inherited from the parent.
        std::_Exit(127);
    }
    *status = 0;
    while (waitpid(child, status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// Meant for a child process, since the blocks and the limit last until it ends.
bool holdAddressSpaceBelow(size_t bytes) {
    auto addressSpace = [] {
        long pages = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        return pages;
    };
    // Blocks are taken until the process has to grow, so that free memory it already had cannot
    // serve the later request. The volatile pointer keeps the compiler from dropping the unused
    // malloc.
    for (long before = addressSpace(), i = 0; i < 100000; ++i) {
        void *volatile held = std::malloc(bytes);  // kept till the process ends
        if (!held) return false;
        if (addressSpace() != before) break;
    }
    const long pages = addressSpace();
    const rlim_t have = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    // Leaves 98304 bytes of room, so a request that needs more new address space, such as 65533
    // ints (262132 bytes), fails.
    const rlimit limit{have + (96u << 10), have + (96u << 10)};
    return pages > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}
