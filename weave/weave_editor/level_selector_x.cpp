// The level selector's drawing and press (drawing area, slot 528).
#include <Xm/Xm.h>

#include <cstdio>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "weave_editor/level_selector.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_editor_x.h"

void levelSelectorPress(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void installLevelSelectorUi();

namespace {

constexpr int kSelectorSlot = 528;

// Grey value of the level's screen colour, from which the letter and the frames get a contrasting
// black or white.
int greyOfLevel(int v) {
    const ColorEntry &c = levelColors[v];
    return greyValueOfRGB(c.screenR, c.screenG, c.screenB);
}

void drawSelector() {
    Widget a = slot(kSelectorSlot);
    // Before the widget is realized it has no window to draw in.
    if (!a || !XtIsRealized(a)) return;
    Display *d = XtDisplay(a);
    const Window win = XtWindow(a);
    // Clearing comes before the visibility test, so a selector that is switched off is left empty.
    XClearWindow(d, win);
    if (!levelSelectorShown()) return;
    // Created on the first drawing and kept for later ones.
    static GC gc = nullptr;
    if (!gc) gc = XCreateGC(d, win, 0, nullptr);
    Dimension W = 0, H = 0;
    XtVaGetValues(a, XmNwidth, &W, XmNheight, &H, nullptr);
    XftDraw *draw = weaveXftDrawFor(win);
    const int fontHeight = normalXftFont ? normalXftFont->ascent + normalXftFont->descent : 12;
    const Pixel black = BlackPixel(d, DefaultScreen(d)), white = WhitePixel(d, DefaultScreen(d));
    for (int k = 0; k < 9; ++k) {
        const LevelBox b = levelBox(k, W, H);
        XSetForeground(d, gc, levelColors[b.level].pixel);
        XFillRectangle(d, win, gc, b.x, b.y, unsigned(b.width), unsigned(b.height));
        // Without a font the boxes are still filled, only unlettered.
        if (!normalXftFont) continue;
        const char letter[2] = {b.letter, 0};
        XftDrawStringUtf8(draw, &xftColours[levelLetterBlack(greyOfLevel(b.level)) ? kXftBlack : kXftWhite],
                          normalXftFont, 4, b.y + fontHeight * 3 / 4, reinterpret_cast<const FcChar8 *>(letter), 1);
    }
    const int g = greyOfLevel(selectedLevel);
    // Box numbers run opposite to levels, so level 8 is box 0.
    const LevelBox s = levelBox(8 - selectedLevel, W, H);
    const bool outerBlack = levelOuterFrameBlack(g);
    // Two nested frames in opposite colours mark the selected level, so one of them stands out
    // whatever the box colour. XDrawRectangle covers one pixel more than the width given, hence W
    // - 1 and, one pixel further in, W - 3.
    XSetForeground(d, gc, outerBlack ? black : white);
    XDrawRectangle(d, win, gc, 0, s.y, unsigned(W - 1), unsigned(s.height));
    XSetForeground(d, gc, outerBlack ? white : black);
    XDrawRectangle(d, win, gc, 1, s.y + 1, unsigned(W - 3), unsigned(s.height - 2));
}

void selectorExposed(Widget, XtPointer, XtPointer) { drawSelector(); }

}  // namespace

void levelSelectorPress(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (w != slot(kSelectorSlot) || !event || event->type != ButtonPress) return;
    // Runs before the button test, so a press of another button also moves the keyboard focus here
    // without changing the level.
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    if (event->xbutton.button != Button1) return;
    Dimension H = 0;
    XtVaGetValues(w, XmNheight, &H, nullptr);
    selectedLevel = levelAtRow(event->xbutton.y, H);
    drawLevelSelector();
}

// The hook is set even when the slot has no widget, since drawSelector checks for that itself;
// only the expose callback needs one.
void installLevelSelectorUi() {
    levelSelectorUi.draw = drawSelector;
    if (Widget a = slot(kSelectorSlot)) XtAddCallback(a, XmNexposeCallback, selectorExposed, nullptr);
}
