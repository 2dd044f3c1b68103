/*
 * Converts between rows of the selector area and levels, 8 at the top and 0 at the bottom, and
 * passes redraws to the installed hook.
 */
#include "weave_editor/level_selector.h"

#include <algorithm>

#include "colour/patterns.h"
#include "weave_editor/weave_op_calls.h"

int selectedLevel = 1;
LevelSelectorUi levelSelectorUi;

bool levelSelectorShown() {
    const int *on = patternKindEnabled;
    return on[3] || on[4] || on[5] || on[6] || (on[7] && (on[8] || on[9] || on[10]));
}

int levelAtRow(int y, int height) {
    if (height <= 0) return selectedLevel;
    // At height 90, row 50 gives 8 - 5 = 3; clamping covers rows outside the area.
    return std::clamp(8 - y * 9 / height, 0, 8);
}

LevelBox levelBox(int k, int W, int H) {
    LevelBox b;
    b.level = 8 - k;
    b.x = 0;
    b.y = k * H / 9;
    b.width = W;
    b.height = H / 9;
    b.letter = char('a' + b.level);
    return b;
}

void drawLevelSelector() {
    if (levelSelectorUi.draw) levelSelectorUi.draw();
}
