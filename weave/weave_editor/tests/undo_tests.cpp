// Undo ring: every weave change goes snapshot, change, weaveChanged; undo and
// redo exchange the whole state with the ring, threading included.
#include <gtest/gtest.h>

#include <vector>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "qbase/random.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "jacquard/weave_panel.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

struct Captured {
    std::string weave, plan, pattern0, spacing0;
    int ends = 0, picks = 0, shafts = 0, dobby = 0;
    std::vector<int32_t> threading;
    bool operator==(const Captured &o) const {
        return weave == o.weave && plan == o.plan && pattern0 == o.pattern0 && spacing0 == o.spacing0 &&
               ends == o.ends && picks == o.picks && shafts == o.shafts && dobby == o.dobby &&
               threading == o.threading;
    }
};

std::string region(const BitMatrix &m, int w, int h) {
    std::string s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) s += getMatrixBit(&m, x, y) ? '1' : '0';
        s += '\n';
    }
    return s;
}

Captured capture() {
    const WeaveDraftState &st = weaveState;
    Captured c;
    // The record never claims more than its buffer holds.
    EXPECT_LE(st.weave.width, st.weave.capWidth);
    EXPECT_LE(st.weave.height, st.weave.capHeight);
    EXPECT_EQ(st.weave.width, st.ends);
    EXPECT_EQ(st.weave.height, st.picks);
    c.ends = st.ends;
    c.picks = st.picks;
    c.shafts = st.shafts;
    c.dobby = st.dobbyWeave;
    c.weave = region(st.weave, st.ends, st.picks);
    c.plan = region(st.liftingPlan, st.liftingPlan.width, st.liftingPlan.height);
    c.threading.assign(st.threading.begin(), st.threading.begin() + st.ends);
    c.pattern0 = getPatternFieldText(0);
    c.spacing0 = getSpacingText(0);
    return c;
}

int rnd(int n) { return int(qbase::qRandom() % n); }

// One scripted change of the weave state of kind k.
void change(int k) {
    WeaveDraftState &st = weaveState;
    switch (k % 6) {
    case 0:
        for (int i = 0; i < 10; ++i) {
            const int x = rnd(st.ends), y = rnd(st.picks);
            setMatrixBit(&st.weave, x, y, !getMatrixBit(&st.weave, x, y));
        }
        break;
    case 1: {
        const int old = st.ends;
        st.ends = 3 + rnd(40);
        weaveChanged(0);
        for (int e = old; e < st.ends; ++e) st.threading[size_t(e)] = rnd(5);
        for (int e = old; e < st.ends; ++e)
            for (int p = 0; p < st.picks; ++p) setMatrixBit(&st.weave, e, p, rnd(2));
        break;
    }
    case 2:
        st.picks = 3 + rnd(30);
        break;
    case 3:
        for (int e = 0; e < st.ends; ++e) st.threading[size_t(e)] = rnd(2) ? rnd(9) : kUnthreaded;
        break;
    case 4:
        st.shafts = 2 + rnd(9);
        allocMatrix(&st.liftingPlan, st.shafts, st.picks);
        for (int s = 0; s < st.shafts; ++s)
            for (int p = 0; p < st.picks; ++p) setMatrixBit(&st.liftingPlan, s, p, rnd(2));
        st.dobbyWeave = rnd(2);
        break;
    case 5:
        setPatternFromText(0, ("2A" + std::to_string(rnd(50)) + "B").c_str());
        setSpacingText(0, std::to_string(1 + rnd(4)));
        break;
    }
    weaveChanged(0);
}

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override { resetWeaveWorld(); }
};

TEST_F(UndoTest, SixtyFourLevelsRestoreEveryStoredStateExactly) {
    resetWeaveWorld(64);
    qbase::seedRandom(1234);
    BitMatrix start;
    randomMatrix(&start, 10, 10, 77);
    setStateWeave(&start);
    weaveChanged(0);
    qbase::seedRandom(1234);
    saveUndoSnapshot();  // the base
    std::vector<Captured> states{capture()};
    for (int i = 1; i <= 40; ++i) {
        saveUndoSnapshot();
        change(i * 7 + rnd(6));
        states.push_back(capture());
    }
    for (int k = 39; k >= 0; --k) {
        undoWeave(1);
        ASSERT_EQ(beepCount, 0) << k;
        ASSERT_TRUE(capture() == states[size_t(k)]) << "after undo to state " << k;
    }
    undoWeave(1);  // the base is never restored
    EXPECT_EQ(beepCount, 1);
    EXPECT_TRUE(capture() == states[0]);
    for (int k = 1; k <= 40; ++k) {
        redoWeave();
        ASSERT_TRUE(capture() == states[size_t(k)]) << "after redo to state " << k;
    }
    redoWeave();
    EXPECT_EQ(beepCount, 2);
    // Back and forth once more from the middle: a new snapshot drops the redo branch.
    for (int k = 0; k < 10; ++k) undoWeave(1);
    EXPECT_TRUE(capture() == states[30]);
    saveUndoSnapshot();
    change(0);
    redoWeave();
    EXPECT_EQ(beepCount, 3);
    undoWeave(1);
    EXPECT_TRUE(capture() == states[30]);
}

TEST_F(UndoTest, SixteenLevelsGiveFifteenUndoSteps) {
    bool undoOn = true, redoOn = true;
    static bool *u, *r;
    u = &undoOn;
    r = &redoOn;
    weaveEditorUi.showUndoButtons = [](bool a, bool b) {
        *u = a;
        *r = b;
    };
    qbase::seedRandom(5);
    for (int i = 0; i < 20; ++i) {
        saveUndoSnapshot();
        change(i);
    }
    EXPECT_TRUE(undoOn);
    EXPECT_FALSE(redoOn);
    int steps = 0;
    while (beepCount == 0 && steps < 100) {
        undoWeave(1);
        if (beepCount == 0) ++steps;
    }
    EXPECT_EQ(steps, 15);
    EXPECT_FALSE(undoOn);
    EXPECT_TRUE(redoOn);
}

TEST_F(UndoTest, RedoBringsBackTheLaterThreading) {
    WeaveDraftState &st = weaveState;
    setStateWeave({"1010", "0101"});
    for (int e = 0; e < 4; ++e) st.threading[size_t(e)] = e % 2;
    weaveChanged(0);
    saveUndoSnapshot();
    saveUndoSnapshot();
    setMatrixBit(&st.weave, 0, 0, 0);
    for (int e = 0; e < 4; ++e) st.threading[size_t(e)] = 3 - e;
    weaveChanged(0);
    const Captured later = capture();
    undoWeave(1);
    EXPECT_EQ(st.threading[0], 0);
    EXPECT_EQ(st.threading[3], 1);
    redoWeave();
    EXPECT_TRUE(capture() == later);
    EXPECT_EQ(st.threading[0], 3);
}

TEST_F(UndoTest, UndoOfInsertedEndsRestoresCountsAndMarksTheFabric) {
    WeaveDraftState &st = weaveState;
    setStateWeave({"10000000", "01000000"});
    for (int e = 0; e < 8; ++e) st.threading[size_t(e)] = e;
    weaveChanged(0);
    saveUndoSnapshot();
    saveUndoSnapshot();
    st.ends = 1000;
    weaveChanged(0);
    for (int e = 8; e < 1000; ++e) st.threading[size_t(e)] = 1;
    fabricModified = 0;
    undoWeave(0);  // the weave change step runs later
    EXPECT_EQ(st.ends, 8);
    EXPECT_EQ(st.weave.width, 8);
    EXPECT_LE(st.weave.width, st.weave.capWidth);
    EXPECT_EQ(fabricModified, 0);
    for (int e = 0; e < 8; ++e) EXPECT_EQ(st.threading[size_t(e)], e);
    weaveChanged(0);
    EXPECT_EQ(fabricModified, 1);
    EXPECT_EQ(matrixText(&st.weave), "10000000\n01000000\n");
}

TEST_F(UndoTest, ServerModeStoresNothing) {
    saveUndoSnapshot();
    saveUndoSnapshot();
    userMode = 2;
    saveUndoSnapshot();
    EXPECT_EQ(undoRing.position, 1);
    undoWeave(1);
    redoWeave();
    EXPECT_EQ(undoRing.position, 1);
    EXPECT_EQ(beepCount, 0);
}

TEST_F(UndoTest, FirstChangeNeedsABaseAndFieldTextsFollowTheirFeature) {
    saveUndoSnapshot();
    change(0);
    undoWeave(1);
    EXPECT_EQ(beepCount, 1);

    resetWeaveWorld();
    setPatternFieldText(5, "3A");
    patternKindEnabled[5] = 0;  // a fabric text turns the kind on; switch it off again
    saveUndoSnapshot();
    saveUndoSnapshot();  // field 5's feature is off: no text stored
    patternKindEnabled[5] = 1;
    setPatternFieldText(5, "2B");
    undoWeave(1);
    EXPECT_EQ(getPatternFieldText(5), "1a");
    redoWeave();
    EXPECT_EQ(getPatternFieldText(5), "2B");
    EXPECT_GE(applyPatternCalls, 2);
}

}  // namespace

namespace {

TEST(LiftPlanOrientation, StoredOrderWhenExactlyOneSettingIsOn) {
    const int cases[4][3] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 0}};
    for (const auto &c : cases) {
        weaveSettings.leftTieup = c[0];
        weaveSettings.mirrorCard = c[1];
        updateLiftPlanOrientation();
        EXPECT_EQ(weaveState.liftPlanInStoredOrder, c[2]);
    }
    weaveSettings = WeaveEditorSettings();
}

}  // namespace

// The edit state: only a change reaches the window (its selection tools and
// edit cursor) and the weave window's title; undo and redo show the state
// they bring back.
TEST_F(UndoTest, TheWindowFollowsTheEditState) {
    static std::vector<int> shown;
    shown.clear();
    weaveEditorUi.showEditState = [](int state) { shown.push_back(state); };
    weaveState.weaveEditState = 0;
    const int titles = windowTitleUpdates;
    setWeaveEditState(0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(windowTitleUpdates, titles);
    setWeaveEditState(2);
    setWeaveEditState(2);
    setWeaveEditState(1);
    EXPECT_EQ(shown, (std::vector<int>{2, 1}));
    EXPECT_EQ(windowTitleUpdates, titles + 2);
    // A snapshot taken with a selection shown; drawing again; undo shows the
    // selection's state, redo the drawing state.
    saveUndoSnapshot();
    saveUndoSnapshot();
    setWeaveEditState(0);
    shown.clear();
    undoWeave(1);
    EXPECT_EQ(weaveState.weaveEditState, 1);
    EXPECT_EQ(shown, (std::vector<int>{1}));
    redoWeave();
    EXPECT_EQ(weaveState.weaveEditState, 0);
    EXPECT_EQ(shown, (std::vector<int>{1, 0}));
    weaveEditorUi.showEditState = nullptr;
    weaveState.weaveEditState = 0;
}

// The changed mark after a walk of steps on a fabric just opened: 'i' invert,
// 'f' flip, 'u' undo, 'r' redo, 'l' the rulers switched (the weave
// operations), 's' a save, 't' a field typed, 'a' a colour's weave
// assigned in the jacquard window. The mark goes only when undo or redo
// come back to the state opened or saved with nothing else changed, and a
// typed change or an assignment keeps it.
TEST_F(UndoTest, TheChangedMarkFollowsTheHistoryBackToTheStateOpenedOrSaved) {
    const struct {
        const char *steps;
        int modified;
    } cases[] = {
        {"i", 1},     {"iu", 0},    {"iiu", 1},  {"iiuu", 0},  {"iur", 1},  {"isu", 1},
        {"isur", 0},  {"isuf", 1},  {"isufu", 1}, {"iuf", 1},  {"iufu", 0}, {"tiu", 1},
        {"itu", 1},   {"iusu", 0},  {"ilu", 0},  {"lilu", 0},
        {"iau", 1},   {"aiu", 1},   {"iasu", 1},
    };
    for (const auto &c : cases) {
        resetWeaveWorld();
        setStateWeave({"1000", "0100", "0010", "0001"});
        weaveChanged(0);
        saveUndoSnapshot();  // the loader's, before the fabric it reads
        setFabricModified(0);
        for (const char *s = c.steps; *s; ++s) {
            switch (*s) {
            case 'i': runWeaveOperation(nullptr, "0"); break;
            case 'f': runWeaveOperation(nullptr, "9"); break;
            case 'u': runWeaveOperation(nullptr, "21"); break;
            case 'r': runWeaveOperation(nullptr, "185"); break;
            case 'l': runWeaveOperation(nullptr, "89"); break;
            case 's': setFabricModified(0); break;
            case 't': setFabricModified(1); break;
            case 'a': backupWeaveAssignment(0); break;
            }
        }
        EXPECT_EQ(int(fabricModified), c.modified) << c.steps;
    }
}
