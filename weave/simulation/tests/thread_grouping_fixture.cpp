/*
 * Turns group sizes into spacing text, {2, -3} giving "2 -3", and stores it before
 * updateThreadSpacing parses it.
 */
#include "simulation/tests/thread_grouping_fixture.h"

#include "simulation/render/thread_positions.h"

#include <string>

void setThreadGrouping(int side, const std::vector<int> &sizes, int) {
    std::string text;
    for (int s : sizes) text += (text.empty() ? "" : " ") + std::to_string(s);
    // An empty list becomes one group of one thread.
    if (text.empty()) text = "1";
    setSpacingText(side, text);
    updateThreadSpacing(side);
}
