/*
 * Works out the numbers and choices behind a view's controls: zoom menu items, scroll positions,
 * strip sizes, numeric field labels and the settings that follow from the current mode. Zoom
 * travels as an item (1 to 19) or a code, where a positive code n means n times and a negative one
 * means 1/n; -1 stands for no further step. Field and mode answers are looked up in constant
 * tables, while the mode stack alone keeps state between calls.
 */
#include "drape/view_logic.h"

#include <algorithm>
#include <cstdio>

#include "drape/configuration.h"

// Item 1 gives -10 (1/10), item 9 gives -2 (1/2), item 10 gives 1 and item 19 gives 10. Code -1 is
// skipped, since it would repeat 1:1.
int drapeZoomCodeOfItem(int item)
{
    if (item <= 0) return 0;
    int code = item - 1;
    return code < 9 ? code - 10 : code - 8;
}

// A positive code sits at item code + 9 and a negative one at code + 11, so the next item is one
// more: -2 leads to item 10, which is 1:1.
int drapeZoomInItem(int code)
{
    if (code >= 10 || code == 0) return -1;
    return code > 0 ? code + 10 : code + 12;
}

int drapeZoomOutItem(int code)
{
    if (code < -9 || code == 0) return -1;
    return code > 0 ? code + 8 : code + 10;
}

// For a factor of 0.3, zooming in gives item 8 (1/3) and zooming out item 7 (1/4).
int drapeZoomItemFromFit(double factor, bool in)
{
    // Items 1..19 in ascending zoom: 1/10 .. 1/2, then 1 .. 10. A step within
    // a thousandth of the factor counts as the factor itself.
    auto factorOf = [](int item) {
        int code = drapeZoomCodeOfItem(item);
        return code > 0 ? double(code) : 1.0 / -code;
    };
    // Written as a negation so that NaN is refused along with zero and negatives.
    if (!(factor > 0)) return -1;
    if (in) {
        for (int item = 1; item <= 19; item++)
            if (factorOf(item) > factor * 1.001) return item;
    } else {
        for (int item = 19; item >= 1; item--)
            if (factorOf(item) < factor * 0.999) return item;
    }
    return -1;
}

// Any fit below about 2 jumps straight to item 11 (2:1), passing over the steps between.
int drapePlusItemFromFit(double factor)
{
    if (!(factor > 0)) return -1;
    return factor * 1.001 < 2.0 ? 11 : drapeZoomItemFromFit(factor, true);
}

// Keeps the image point under the pointer in place: value 100, pointer 50 and a zoom from 1 to 2
// give 300 - 50 = 250, then clamped to the scroll range.
int drapeRelayoutScroll(int value, int pointer, double newFactor, double oldFactor, int maximum, int slider)
{
    if (maximum <= slider || !(oldFactor > 0)) return 0;
    // No zoom change: the view stays where it is (the truncated products
    // would move it back a little at each layout).
    if (newFactor == oldFactor) return std::clamp(value, 0, maximum - slider);
    long long scaled = static_cast<long long>(static_cast<long long>(value + pointer) * newFactor);
    long long v = static_cast<long long>(scaled / oldFactor) - pointer;
    return static_cast<int>(std::clamp<long long>(v, 0, maximum - slider));
}

// An odd row goes to the first strip: 101 rows split into 51 and 50.
DrapeStripSplit drapeStripSplit(int width, int rows, int processors, bool sharedMemory)
{
    if (processors > 1 && sharedMemory && static_cast<long long>(width) * rows > kDrapeSplitPixels)
        return {rows - rows / 2, rows / 2};
    return {rows, 0};
}

void drapeImageOffsets(int globalX, int globalY, double zoom, int out[4])
{
    out[0] = out[2] = static_cast<int>(globalX * zoom);
    out[1] = out[3] = static_cast<int>(globalY * zoom);
}

int drapeModelOffset(int width, int height) { return std::min(5000, (width + height) / 10); }

namespace {

// Entry 0 is a filler so that field numbers, which start at 1, index the table directly.
const DrapeFieldSpec kFields[kDrapeFieldCount + 1] = {
    {0, 0, 0, nullptr},
    {1, 30, 1040, nullptr},
    {2, 12, 63, nullptr},
    {1, 99999, 1020, nullptr},
    {1, 1000, 1070, nullptr},
    {-360, 360, 1022, nullptr},
    {30, 200, 1073, nullptr},
    {0, 5000, 1075, nullptr},
    {0, 5000, 1076, nullptr},
    {0, 100, 119, nullptr},
    {0, 255, 1082, nullptr},
    {8, 999, 317, nullptr},
    {0, 65000, 0, "X"}, {0, 65000, 0, "X"}, {0, 65000, 0, "X"},
    {0, 65000, 0, "X"}, {0, 65000, 0, "X"}, {0, 65000, 0, "X"},
    {0, 65000, 0, "Y"}, {0, 65000, 0, "Y"}, {0, 65000, 0, "Y"},
    {0, 65000, 0, "Y"}, {0, 65000, 0, "Y"}, {0, 65000, 0, "Y"},
    {5, 30, 317, "%s (mm)"},
};

}  // namespace

const DrapeFieldSpec *drapeFieldSpec(int n) { return n >= 1 && n <= kDrapeFieldCount ? &kFields[n] : nullptr; }

// A range of -360 to 360 needs 4 columns, three digits and the sign.
int drapeFieldColumns(int minimum, int maximum)
{
    int digits;
    if (maximum >= 1000000000) {
        digits = 5;
    } else {
        digits = 1;
        for (int v = std::max(0, maximum); v >= 10; v /= 10) digits++;
    }
    return digits + (minimum < 0 ? 1 : 0);
}

const char *drapeFieldLabel(int n, char *buffer, int size)
{
    const DrapeFieldSpec *f = drapeFieldSpec(n);
    if (!f || !buffer || size <= 0) return "";
    // With both a fixed text and a message, the fixed text is the format that takes the message,
    // as in "%s (mm)".
    if (f->fixed && f->message) snprintf(buffer, size, f->fixed, drapeMessage(f->message));
    else snprintf(buffer, size, "%s", f->fixed ? f->fixed : drapeMessage(f->message));
    return buffer;
}

// Slot 0 holds the base mode, so a full stack refuses the push and stays unchanged.
bool DrapeModeStack::push(int m)
{
    if (top >= kModeStackSlots - 1) {
        printf("State counter is too big!\n");
        fflush(stdout);
        return false;
    }
    slots[++top] = m;
    return true;
}

// Returns the mode being removed, not the one uncovered; the base is returned but never removed.
int DrapeModeStack::pop()
{
    if (top > 0) return slots[top--];
    return slots[0];
}

void DrapeModeStack::reset(int base)
{
    top = 0;
    slots[0] = base;
}

namespace {

// 1 sensitive, 0 not, 2 "lim" (while the region count + 1 < 500), -1 left alone.
struct ModeRow {
    int id;
    signed char state[10];
};
const ModeRow kModeRows[] = {
    {58, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
    {59, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0}},
    {62, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {63, {0, 2, 0, 0, 2, 0, 0, 0, 0, 0}},
    {64, {0, 2, 0, 0, 2, 0, 0, 0, 0, 0}},
    {65, {0, 2, 0, 0, 2, 0, 0, 0, 0, 0}},
    {66, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
    {67, {0, 0, 0, 0, 1, 0, -1, -1, 0, 1}},
    {77, {1, 1, 1, 1, 1, 1, 0, 0, 1, 1}},
    {79, {0, 0, 0, 0, 1, 0, 1, 1, 1, 1}},
    {80, {0, 0, 0, 0, 1, 0, 1, 1, 1, 1}},
    {95, {1, 1, 0, 0, 1, 0, 0, 0, 0, 1}},
    {104, {0, 0, 0, 0, 1, 0, 1, 1, 1, 1}},
    {105, {0, 0, 0, 0, 1, 0, 1, 1, 1, 1}},
};

}  // namespace

// Same ids as kModeRows, ended by -1; keep the two in step.
const int kDrapeModeControlIds[] = {58, 59, 62, 63, 64, 65, 66, 67, 77, 79, 80, 95, 104, 105, -1};

// Returns -2 for an unknown id or mode. A "lim" control is on at 498 regions and off at 499.
int drapeModeSensitivity(int id, int mode, int regionCount)
{
    if (mode < 0 || mode > 9) return -2;
    for (const ModeRow &r : kModeRows)
        if (r.id == id) {
            int s = r.state[mode];
            return s == 2 ? (regionCount + 1 < 500 ? 1 : 0) : s;
        }
    return -2;
}

int drapeModeViewMode(int mode, int viewMode)
{
    switch (mode) {
    case DrawPolygon:
    case NewFlood:
    case EditFlood:
        if (viewMode == 0) return 1;
        if (viewMode == 3) return 2;
        return viewMode;
    case EditRegions: return viewMode < 1 ? 1 : viewMode;
    case EditGrid:
    case Measure: return viewMode == 0 || viewMode == 3 ? 2 : viewMode;
    default: return viewMode;
    }
}
