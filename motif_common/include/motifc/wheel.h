// Wheel scrolling of a window and its scroll bars, shared by the Motif
// programs. Each program says through the hooks when the wheel is to be left
// alone and what Ctrl+wheel over a drawing area zooms.
#pragma once
#include <X11/Intrinsic.h>

struct WheelScrollHooks {
    // True while the wheel is to do nothing (the program's editors were used
    // with the mouse a moment ago).
    bool (*suppressed)() = nullptr;
    // Ctrl+wheel over a drawing area: up is true for button 4.
    void (*zoom)(Widget w, bool up) = nullptr;
};

void setWheelScrollHooks(const WheelScrollHooks &hooks);

// Buttons 4 to 7 released over w or one of the bars scroll a bar by half a
// page (Ctrl: a page); Shift and buttons 6 and 7 scroll sideways; Alt is left
// to the program. reverseV/reverseH swap the directions of buttons 4 and 5.
void addWheelScrolling(Widget w, Widget vertical, Widget horizontal, int reverseV, int reverseH);

// mantel's wheel: the same bars and directions, but no zoom and no pause;
// Ctrl+wheel does nothing, Alt+wheel scrolls as the wheel alone does, every
// step is half a page, and a bar that is not on the screen gives way to the
// other.
void addDrapeWheelScrolling(Widget w, Widget vertical, Widget horizontal, int reverseV, int reverseH);

// mantel's wheel over a widget in a scrolled window (a list) and over that
// window's vertical bar: buttons 4 and 5 move the bar by half a page, by
// one with Shift; with Ctrl the wheel does nothing.
void addDrapeWheelScrollingToScrolledWindow(Widget w);
