// A small program for the hook-member check's own test: which members of a
// hook struct count as set by the program.
#pragma once
#include <functional>

int realDelay();

struct PanelUi {
    void (*shown)(int field) = nullptr;          // set by an assignment
    void (*neverSet)() = nullptr;                // listed: only a comment and a test set it
    std::function<void()> refresh;               // set through an auto reference
    // seam: the tests replace the delay; the program uses the real one.
    int (*delay)() = realDelay;
    int count = 0;
};
extern PanelUi panelUi;

struct OtherUi {
    int width = 0;
    void (*neverSet)() = nullptr;  // set: does not set PanelUi's member of that name
    void (*nulled)() = nullptr;    // listed: its place holds nullptr
    void (*designated)() = nullptr;
};
void setOtherUi(const OtherUi &ui);

struct RowTable {  // not a hook struct: a table of rows
    void (*draw)();
};
