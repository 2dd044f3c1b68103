/*
 * Fills two hook structs by assignment, through a reference, by position and by designated
 * initializer.
 */
#include "panel.h"

PanelUi panelUi;
OtherUi otherUi = {3, [] {}, nullptr, nullptr};

int realDelay() { return 10; }
void setOtherUi(const OtherUi &ui) { otherUi = ui; }

void buildPanel() {
    panelUi.shown = [](int) {};
    auto &ui = panelUi;
    ui.refresh = [] {};
    // panelUi.neverSet = nothing: a comment sets nothing.
    const char *text = "panelUi.neverSet = x;";
    (void)text;
    // Replaces the whole struct: width goes from 3 to 1 and neverSet returns to null.
    setOtherUi({.width = 1, .designated = [] {}});
}
