// The custom colour-selection box widget class (see motifc/colorselbox.h).
#include "motifc/colorselbox.h"
#include "motifc/colormath.h"

#include <Xm/BaseClassP.h>
#include <Xm/BulletinBP.h>
#include <Xm/DialogS.h>
#include <Xm/DrawingA.h>
#include <Xm/ExtP.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumnP.h>
#include <Xm/SeparatoG.h>
#include <Xm/TextF.h>
#include <Xm/XmP.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Motif's geometry-matrix utilities: exported by libXm, their types are in
// Xm/XmP.h, but their declarations are not among the installed headers.
extern "C" {
// These have C linkage, so the linker matches them by name alone. A signature or type that
// differed from the library's would build without a word and fail at run time.
XmGeoMatrix _XmGeoMatrixAlloc(unsigned int numRows, unsigned int numBoxes, unsigned int extSize);
void _XmGeoMatrixFree(XmGeoMatrix geoSpec);
Boolean _XmGeoSetupKid(XmKidGeometry geo, Widget kid);
void _XmGeoMatrixGet(XmGeoMatrix geoSpec, int geoType);
void _XmGeoMatrixSet(XmGeoMatrix geoSpec);
void _XmGeoArrangeBoxes(XmGeoMatrix geoSpec, Position x, Position y, Dimension *pW, Dimension *pH);
void _XmMenuBarFix(XmGeoMatrix geoSpec, int action, XmGeoMajorLayout layout, XmKidGeometry row);
void _XmSeparatorFix(XmGeoMatrix geoSpec, int action, XmGeoMajorLayout layout, XmKidGeometry row);
}

namespace {

// The fast-subclass bit of the class: the first of those Motif leaves to
// applications.
constexpr unsigned kColorSelectionBoxBit = XmFIRST_APPLICATION_SUBCLASS_BIT;

// Both hooks are optional and shared by the whole program. A null text hook means the English
// texts, a null icon hook means a plain text label on the dropper button.
const char *(*gTextHook)(int) = nullptr;
void (*gIconHook)(Widget, const char *) = nullptr;

// The order matters: hue, saturation and brightness come first, red, green and blue after.
// createChildren loops over 0 to 2 and 3 to 5, SetValues tests i <= kVal, and update loops from
// kRed to kBlue.
enum Field { kHue, kSat, kVal, kRed, kGreen, kBlue, kFieldCount };

// The instance part. Initialize creates the child widgets, while the graphics contexts, images and
// table stay null until prepare runs at the first expose. Destroy releases what prepare made.
struct ColorBoxPart {
    // Resources.
    Pixel colorValue;
    int value[kFieldCount];  // hue, saturation, brightness, red, green, blue (last applied)
    XtCallbackList okCallback;
    XtCallbackList cancelCallback;
    // State.
    int crossHue, crossSat;  // cross-hair position
    int markerValue;         // brightness marker (-1 none)
    // One row of 241 hues for each saturation, three ints (red, green, blue) for each hue. It
    // holds the matrix colours without the cross-hair, so the cross-hair can be wiped by copying
    // from it.
    int *table;              // 256 x 241 x 3
    XImage *matrixImage;
    XImage *volumeImage;
    GC gc;
    GC gc2;
    Widget paletteBox, labelPalette, swatch[48], frameColor, color, dropper;
    Widget matrixBox, frameMatrix, colorMatrix, frameVolume, volume;
    Widget label[kFieldCount], field[kFieldCount];
    Widget separator, ok, cancel;
    // fieldsReady holds update back while several fields are being filled, and updating stops it
    // from re-entering itself. rgbChanged and hsvChanged force a conversion that a comparison with
    // value[] would miss; update clears both.
    Boolean firstExpose, fieldsReady, rgbChanged, hsvChanged, updating;
};

// The parts must follow the class hierarchy from Core down to this class, because the Intrinsics
// and Motif reach their own parts in the same memory through their own record types.
struct ColorBoxRec {
    CorePart core;
    CompositePart composite;
    ConstraintPart constraint;
    XmManagerPart manager;
    XmBulletinBoardPart bulletin_board;
    ColorBoxPart color_box;
};
using ColorBoxWidget = ColorBoxRec *;

// The same ordering rule holds for the class record. This class adds no class methods, so its own
// part is only an extension pointer.
struct ColorBoxClassRec {
    CoreClassPart core_class;
    CompositeClassPart composite_class;
    ConstraintClassPart constraint_class;
    XmManagerClassPart manager_class;
    XmBulletinBoardClassPart bulletin_board_class;
    struct {
        XtPointer extension;
    } color_box_class;
};

ColorBoxWidget CB(Widget w) { return reinterpret_cast<ColorBoxWidget>(w); }

// Program-wide state of the class.
bool gMatrixDrag = false, gVolumeDrag = false, gDropperActive = false;
// Set once the first lookup for an image of depth 8 or less has read the colormap. From then on
// the boxes of the program share the cached entries.
bool gCacheFilled = false;
XColor gColormapCache[256];

// The argument may be an array element such as value[kHue], which lets six int resources share one
// array.
#define CB_OFFSET(field) XtOffsetOf(ColorBoxRec, color_box.field)
// A colorValue of 0 counts as not given: prepare then starts from the six separate values. The
// last entry gives the BulletinBoard's autoUnmanage a default of False, so a dialog stays up after
// OK or Cancel unless the creator asks otherwise.
XtResource resources[] = {
    {const_cast<String>("colorValue"), const_cast<String>("ColorValue"), XmRPixel, sizeof(Pixel),
     CB_OFFSET(colorValue), XmRImmediate, (XtPointer)0},
    {const_cast<String>("hueValue"), const_cast<String>("HueValue"), XmRInt, sizeof(int), CB_OFFSET(value[kHue]),
     XmRImmediate, (XtPointer)0},
    {const_cast<String>("satValue"), const_cast<String>("SatValue"), XmRInt, sizeof(int), CB_OFFSET(value[kSat]),
     XmRImmediate, (XtPointer)0},
    {const_cast<String>("brightnessValue"), const_cast<String>("BrightnessValue"), XmRInt, sizeof(int),
     CB_OFFSET(value[kVal]), XmRImmediate, (XtPointer)0},
    {const_cast<String>("redValue"), const_cast<String>("RedValue"), XmRInt, sizeof(int), CB_OFFSET(value[kRed]),
     XmRImmediate, (XtPointer)0},
    {const_cast<String>("greenValue"), const_cast<String>("GreenValue"), XmRInt, sizeof(int),
     CB_OFFSET(value[kGreen]), XmRImmediate, (XtPointer)0},
    {const_cast<String>("blueValue"), const_cast<String>("BlueValue"), XmRInt, sizeof(int), CB_OFFSET(value[kBlue]),
     XmRImmediate, (XtPointer)0},
    {const_cast<String>(XmNokCallback), const_cast<String>(XmCCallback), XmRCallback, sizeof(XtCallbackList),
     CB_OFFSET(okCallback), XmRImmediate, nullptr},
    {const_cast<String>(XmNcancelCallback), const_cast<String>(XmCCallback), XmRCallback, sizeof(XtCallbackList),
     CB_OFFSET(cancelCallback), XmRImmediate, nullptr},
    {const_cast<String>(XmNautoUnmanage), const_cast<String>(XmCAutoUnmanage), XmRBoolean, sizeof(Boolean),
     XtOffsetOf(ColorBoxRec, bulletin_board.auto_unmanage), XmRImmediate, (XtPointer)False},
};

// A hook that returns null or an empty string falls back to the English text. The result is not
// the caller's to free.
const char *textOf(int message, const char *english) {
    if (gTextHook) {
        const char *t = gTextHook(message);
        if (t && *t) return t;
    }
    return english;
}

// The label keeps its own copy of the compound string, so the local one is freed at once.
void setLabel(Widget w, const char *text) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// Text that does not start with a number reads as 0, and so does an empty field; "12ab" reads as
// 12. Range checks are left to update.
int readField(Widget f) {
    char *t = XmTextFieldGetString(f);
    int v = t ? atoi(t) : 0;
    XtFree(t);
    return v;
}

// Setting a text field's string fires its value-changed callback, which leads through fieldChanged
// to update. Leaving an equal text alone avoids that round and does not disturb the insertion
// cursor.
void writeField(Widget f, int v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", v);
    char *t = XmTextFieldGetString(f);
    bool same = t && strcmp(t, buf) == 0;
    XtFree(t);
    if (!same) XmTextFieldSetString(f, buf);
}

// Climbs from a descendant to the enclosing box, or returns null when there is none. The action
// procedures need it because, unlike the callbacks, they get no client data naming the box.
Widget boxOf(Widget w) {
    while (w && !XmIsCustomColorSelectionBox(w)) w = XtParent(w);
    return w;
}

// ---- pixels -------------------------------------------------------------
int topBit(unsigned long mask) {
    // Stays -1 for an empty mask; otherwise the index of the highest set bit, for example 15 for
    // 0xF800.
    int b = -1;
    for (int i = 0; i < 64; i++)
        if (mask & (1UL << i)) b = i;
    return b;
}

// Turns 8-bit components into a pixel value for the image. Depths up to 8 search the colormap for
// the nearest colour; deeper images build the pixel from the colour masks of the visual.
unsigned long pixelOf(Widget w, XImage *img, int r, int g, int b) {
    Display *d = XtDisplay(w);
    if (img->depth <= 8) {
        if (!gCacheFilled) {
            // XQueryColors reads the pixel member of each entry to know which cell to return, so
            // the members are filled in first. The count is limited to the cells that the depth
            // can address, for example 16 at depth 4.
            for (int i = 0; i < 256; i++) gColormapCache[i].pixel = (unsigned long)i;
            XQueryColors(d, w->core.colormap, gColormapCache, std::min(256, 1 << img->depth));
            gCacheFilled = true;
        }
        long best = -1;
        unsigned long pix = 0;
        int n = std::min(256, 1 << img->depth);
        for (int i = 0; i < n; i++) {
            // X colour components have 16 bits, so the 8-bit ones are shifted up to the same scale
            // before the squared distance is taken; 255 becomes 65280.
            long dr = long(r << 8) - gColormapCache[i].red, dg = long(g << 8) - gColormapCache[i].green,
                 db = long(b << 8) - gColormapCache[i].blue;
            long dist = dr * dr + dg * dg + db * db;
            // The negative start value makes the first cell win. On equal distances the lower
            // pixel stays, since only a smaller distance replaces it.
            if (best < 0 || dist < best) {
                best = dist;
                pix = gColormapCache[i].pixel;
            }
        }
        return pix;
    }
    // Moves bit 7 of the component to the top bit of the mask. With mask 0xF800 and v = 200 the
    // shift is 15 - 7 = 8, giving 0xC800; with mask 0x001F it is 4 - 7 = -3, giving 200 >> 3 = 25.
    auto place = [](int v, unsigned long mask) -> unsigned long {
        int shift = topBit(mask) - 7;
        unsigned long x = shift >= 0 ? (unsigned long)v << shift : (unsigned long)v >> -shift;
        // Cuts off the low bits that the channel has no room for, which would otherwise spill into
        // the neighbouring channel.
        return x & mask;
    };
    return place(r, img->red_mask) | place(g, img->green_mask) | place(b, img->blue_mask);
}

// Does no range check, so callers must keep s within 0 to 255 and h within 0 to 240. For s = 1 and
// h = 2 the offset is (241 + 2) * 3 = 729.
const int *tableAt(ColorBoxPart &cb, int s, int h) { return cb.table + (size_t(s) * 241 + size_t(h)) * 3; }

// Copies one table colour into the matrix image. Hue runs to the right and saturation upwards, so
// row 0 shows saturation 255 and row 255 shows 0. Used both for the first fill and to restore what
// the cross-hair covered.
void matrixPixelFromTable(Widget w, int x, int y) {
    ColorBoxPart &cb = CB(w)->color_box;
    if (x < 0 || x > 240 || y < 0 || y > 255) return;
    const int *c = tableAt(cb, 255 - y, x);
    XPutPixel(cb.matrixImage, x, y, pixelOf(w, cb.matrixImage, c[0], c[1], c[2]));
}

// Draws or wipes the cross-hair in the image only; putImages must follow to show it. Each arm is 3
// pixels thick and covers distances 2 to 10 from the centre, which leaves the chosen colour
// visible in a 3 by 3 gap. Wiping takes the pixels from the table, so nothing has to be saved
// beforehand.
void crossHair(Widget w, int hue, int sat, bool draw) {
    ColorBoxPart &cb = CB(w)->color_box;
    int cx = hue, cy = 255 - sat;
    unsigned long black = BlackPixelOfScreen(XtScreen(w));
    for (int dy = -10; dy <= 10; dy++) {
        for (int dx = -10; dx <= 10; dx++) {
            bool horizontal = std::abs(dy) <= 1 && std::abs(dx) >= 2;
            bool vertical = std::abs(dx) <= 1 && std::abs(dy) >= 2;
            if (!horizontal && !vertical) continue;
            int x = cx + dx, y = cy + dy;
            // Near an edge the part of the cross-hair outside the image is dropped, since
            // XPutPixel must not be given coordinates outside it.
            if (x < 0 || x > 240 || y < 0 || y > 255) continue;
            if (draw)
                XPutPixel(cb.matrixImage, x, y, black);
            else
                matrixPixelFromTable(w, x, y);
        }
    }
}

// Repaints the whole brightness strip for the current hue and saturation, which also removes the
// previous marker. It needs both the table and volumeImage, so callers test matrixImage first.
void drawVolume(Widget w) {
    ColorBoxPart &cb = CB(w)->color_box;
    const int *c = tableAt(cb, std::clamp(cb.value[kSat], 0, 255), std::clamp(cb.value[kHue], 0, 240));
    for (int y = 0; y < 256; y++) {
        // The top row is almost the full colour (255/256) and the bottom row is black. On row 127
        // the factor is 128/256, so a component of 200 becomes 100.
        double f = (255 - y) / 256.0;
        unsigned long p = pixelOf(w, cb.volumeImage, int(c[0] * f), int(c[1] * f), int(c[2] * f));
        for (int x = 0; x < 16; x++) XPutPixel(cb.volumeImage, x, y, p);
    }
    int v = std::clamp(cb.value[kVal], 0, 255);
    unsigned long black = BlackPixelOfScreen(XtScreen(w)), white = WhitePixelOfScreen(XtScreen(w));
    // The marker is a white line between two black ones, so it shows on light and dark colours
    // alike. At brightness 255 the rows are -1, 0 and 1, and the first is skipped by the range
    // test.
    const int rows[3] = {254 - v, 255 - v, 256 - v};
    for (int i = 0; i < 3; i++) {
        if (rows[i] < 0 || rows[i] > 255) continue;
        for (int x = 0; x < 16; x++) XPutPixel(cb.volumeImage, x, rows[i], i == 1 ? white : black);
    }
    cb.markerValue = v;
}

void putImages(Widget w) {
    ColorBoxPart &cb = CB(w)->color_box;
    // prepare leaves either both images or neither, so testing matrixImage covers volumeImage as
    // well. Before the first expose this returns without drawing.
    if (!cb.matrixImage || !cb.gc) return;
    // An unrealized area has no window to draw into; the two areas are tested separately.
    if (XtIsRealized(cb.colorMatrix))
        XPutImage(XtDisplay(w), XtWindow(cb.colorMatrix), cb.gc, cb.matrixImage, 0, 0, 0, 0, 241, 256);
    if (XtIsRealized(cb.volume))
        XPutImage(XtDisplay(w), XtWindow(cb.volume), cb.gc2, cb.volumeImage, 0, 0, 0, 0, 16, 256);
}

// Paints the sample by changing its background. That background is also the result of the box,
// because okArm reads it back. When the colormap has no cell to give, the sample keeps its former
// colour.
void showColor(Widget w) {
    ColorBoxPart &cb = CB(w)->color_box;
    XColor c{};
    c.red = (unsigned short)(cb.value[kRed] * 256);
    c.green = (unsigned short)(cb.value[kGreen] * 256);
    c.blue = (unsigned short)(cb.value[kBlue] * 256);
    c.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(XtDisplay(w), w->core.colormap, &c)) XtVaSetValues(cb.color, XmNbackground, c.pixel, nullptr);
}

// The update from the six fields.
void update(Widget w) {
    // Finds out which group was edited by comparing the fields with the values last applied,
    // converts that group into the other, then brings the fields, both images and the sample into
    // line.
    ColorBoxPart &cb = CB(w)->color_box;
    // Returns while the fields are being filled, when called back by its own field writes, and
    // while the box is not managed.
    if (!cb.fieldsReady || cb.updating || !XtIsManaged(w)) return;
    cb.updating = True;
    int v[kFieldCount];
    for (int i = 0; i < kFieldCount; i++) v[i] = readField(cb.field[i]);
    // Hue, saturation and brightness are tested first, so they win if both groups differ. Typing
    // only a new red leaves these three equal to value[] and falls through to the second branch.
    // When neither differs, the values are simply applied again.
    if (v[kHue] != cb.value[kHue] || v[kSat] != cb.value[kSat] || v[kVal] != cb.value[kVal] || cb.hsvChanged) {
        // Clamping comes before the conversion, and the clamped number is written back below: a
        // hue typed as 300 turns into 240 in the field.
        v[kHue] = std::clamp(v[kHue], 0, 240);
        v[kSat] = std::clamp(v[kSat], 0, 255);
        v[kVal] = std::clamp(v[kVal], 0, 255);
        Rgb c = hsvToRgb(v[kHue], v[kSat], v[kVal]);
        v[kRed] = c.r, v[kGreen] = c.g, v[kBlue] = c.b;
    } else if (v[kRed] != cb.value[kRed] || v[kGreen] != cb.value[kGreen] || v[kBlue] != cb.value[kBlue] ||
               cb.rgbChanged) {
        for (int i = kRed; i <= kBlue; i++) v[i] = std::clamp(v[i], 0, 255);
        Hsv h = rgbToHsv(v[kRed], v[kGreen], v[kBlue]);
        v[kHue] = h.h, v[kSat] = h.s, v[kVal] = h.v;
    }
    // The flags ask for a single conversion. Left set, hsvChanged would make later red, green or
    // blue edits take the first branch and be overwritten.
    cb.hsvChanged = cb.rgbChanged = False;
    // Writing back shows the clamped and converted numbers. Each changed field calls update again,
    // which returns at once because updating is set.
    for (int i = 0; i < kFieldCount; i++) {
        cb.value[i] = v[i];
        writeField(cb.field[i], v[i]);
    }
    if (cb.matrixImage) {
        // The old cross-hair must be wiped before the new one is drawn. In the other order, wiping
        // would erase parts of the new one where the two overlap.
        crossHair(w, cb.crossHue, cb.crossSat, false);
        cb.crossHue = std::clamp(v[kHue], 0, 240);
        cb.crossSat = std::clamp(v[kSat], 0, 255);
        crossHair(w, cb.crossHue, cb.crossSat, true);
        drawVolume(w);
        putImages(w);
    }
    // Stands outside the image test, so the sample and the fields keep working when the images
    // could not be made.
    showColor(w);
    cb.updating = False;
}

// Looks the pixel up in the colormap it belongs to and writes its components, cut from 16 to 8
// bits (65535 becomes 255).
void setFieldsFromPixel(Widget w, Pixel pixel, Colormap cmap) {
    ColorBoxPart &cb = CB(w)->color_box;
    XColor c{};
    c.pixel = pixel;
    XQueryColor(XtDisplay(w), cmap, &c);
    // Once the fields are live, each changed write runs update, which for a moment works on a mix
    // of new and old components. It leaves the red, green and blue numbers as they are, so after
    // the third write the colour is complete.
    writeField(cb.field[kRed], c.red >> 8);
    writeField(cb.field[kGreen], c.green >> 8);
    writeField(cb.field[kBlue], c.blue >> 8);
}

// First expose: graphics contexts, images, the colour table, the fields.
void prepare(Widget w) {
    ColorBoxPart &cb = CB(w)->color_box;
    // Both Redisplay and exposeArea call this on each expose. Whichever comes first does the work,
    // and later calls return here.
    if (!cb.firstExpose) return;
    cb.firstExpose = False;
    Display *d = XtDisplay(w);
    Screen *scr = XtScreen(w);
    int depth = DefaultDepthOfScreen(scr);
    Visual *visual = DefaultVisualOfScreen(scr);
    // The shell above the box may have been given a visual of its own. It replaces the screen's
    // default only when it is not null.
    Widget shell = w;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    if (shell) {
        Visual *v = nullptr;
        XtVaGetValues(shell, XmNvisual, &v, nullptr);
        if (v) visual = v;
    }
    cb.gc = XCreateGC(d, RootWindowOfScreen(scr), 0, nullptr);
    cb.gc2 = XCreateGC(d, RootWindowOfScreen(scr), 0, nullptr);
    // Four bytes a pixel are enough for depths up to 32. The memory must come from the malloc
    // family, since the XImage takes it over and XDestroyImage frees it.
    char *m = static_cast<char *>(calloc(size_t(241) * 256, 4));
    char *vol = static_cast<char *>(calloc(size_t(16) * 256, 4));
    cb.matrixImage = m ? XCreateImage(d, visual, depth, ZPixmap, 0, m, 241, 256, 32, 0) : nullptr;
    cb.volumeImage = vol ? XCreateImage(d, visual, depth, ZPixmap, 0, vol, 16, 256, 32, 0) : nullptr;
    // If one image or context is lacking, both images are given up, so elsewhere a single test of
    // matrixImage is enough. Memory that already belongs to an image goes with XDestroyImage, the
    // rest with free. The contexts remain for Destroy.
    if (!cb.matrixImage || !cb.volumeImage || !cb.gc || !cb.gc2) {
        if (cb.matrixImage) XDestroyImage(cb.matrixImage);
        else free(m);
        if (cb.volumeImage) XDestroyImage(cb.volumeImage);
        else free(vol);
        cb.matrixImage = cb.volumeImage = nullptr;
    } else {
        // The table has to be complete before the loop that fills the matrix image, which reads
        // its colours from it.
        cb.table = reinterpret_cast<int *>(XtMalloc(sizeof(int) * 256 * 241 * 3));
        for (int s = 0; s < 256; s++)
            for (int h = 0; h <= 240; h++) {
                Rgb c = colorTableEntry(s, h);
                int *e = cb.table + (size_t(s) * 241 + size_t(h)) * 3;
                e[0] = c.r, e[1] = c.g, e[2] = c.b;
            }
        for (int y = 0; y < 256; y++)
            for (int x = 0; x <= 240; x++) matrixPixelFromTable(w, x, y);
    }
    // The fields.
    if (cb.colorValue) {
        int wd = w->core.depth;
        // The limit follows the depth of the box. At depth 16 a colorValue of 70000 is reported on
        // stderr and replaced by 65535 before the colormap is asked for it.
        unsigned long max = wd <= 8 ? 255UL : wd <= 16 ? 65535UL : 16777215UL;
        if (cb.colorValue > max) {
            fputs("Can not obtain color values, because XmNcolorValue resource is not correctly specified.\n",
                  stderr);
            cb.colorValue = max;
        }
        setFieldsFromPixel(w, cb.colorValue, w->core.colormap);
    } else {
        writeField(cb.field[kRed], cb.value[kRed]);
        writeField(cb.field[kGreen], cb.value[kGreen]);
        writeField(cb.field[kBlue], cb.value[kBlue]);
        writeField(cb.field[kHue], cb.value[kHue]);
        writeField(cb.field[kSat], cb.value[kSat]);
        // A brightness of 0 is replaced by 255. With no resources given, the field then differs
        // from value[kVal], so the update below takes its hue, saturation and brightness branch
        // and the box starts light instead of black.
        writeField(cb.field[kVal], cb.value[kVal] == 0 ? 255 : cb.value[kVal]);
    }
    // Set only after the fields are filled, so the callbacks fired by the writes above did nothing
    // and one update applies them together.
    cb.fieldsReady = True;
    update(w);
    // update does nothing while the box is unmanaged, so the strip and the images are drawn here
    // whatever it did.
    if (cb.matrixImage) {
        drawVolume(w);
        putImages(w);
    }
}

// ---- input --------------------------------------------------------------
void matrixInput(Widget area, XtPointer client, XtPointer call) {
    Widget w = static_cast<Widget>(client);
    auto *cbs = static_cast<XmDrawingAreaCallbackStruct *>(call);
    // Only input events carry coordinates to work with; other reasons and calls without an event
    // are ignored.
    if (!cbs || cbs->reason != XmCR_INPUT || !cbs->event) return;
    XEvent *e = cbs->event;
    int x, y;
    if (e->type == ButtonPress) {
        // Motion events count only between a press and a release in this area. The translations
        // report motion with no button held too, and without the flag the colour would follow the
        // idle pointer.
        gMatrixDrag = true;
        x = e->xbutton.x, y = e->xbutton.y;
    } else if (e->type == MotionNotify && gMatrixDrag) {
        x = e->xmotion.x, y = e->xmotion.y;
    } else {
        if (e->type == ButtonRelease) gMatrixDrag = false;
        return;
    }
    (void)area;
    ColorBoxPart &cb = CB(w)->color_box;
    // A drag may leave the area, so the coordinates are clamped to the nearest edge. Position
    // (250, 10) gives hue 240 and saturation 245. A changed field has already run update through
    // its callback by the time of the call below.
    writeField(cb.field[kHue], std::clamp(x, 0, 240));
    writeField(cb.field[kSat], std::clamp(255 - y, 0, 255));
    update(w);
}

// The counterpart of matrixInput for the brightness strip, run as an action instead of a callback.
// The drag flag works the same way, and the top row again stands for 255.
void volumeAction(Widget area, XEvent *e, String *, Cardinal *) {
    Widget w = boxOf(area);
    if (!w || !e) return;
    int y;
    if (e->type == ButtonPress) {
        gVolumeDrag = true;
        y = e->xbutton.y;
    } else if (e->type == MotionNotify && gVolumeDrag) {
        y = e->xmotion.y;
    } else {
        if (e->type == ButtonRelease) gVolumeDrag = false;
        return;
    }
    writeField(CB(w)->color_box.field[kVal], std::clamp(255 - y, 0, 255));
    update(w);
}

void swatchAction(Widget swatch, XEvent *, String *, Cardinal *) {
    Widget w = boxOf(swatch);
    if (!w) return;
    // Takes the colour from the swatch's actual background and not from the swatch list, so the
    // fields get what the colormap really holds.
    Pixel bg = 0;
    XtVaGetValues(swatch, XmNbackground, &bg, nullptr);
    setFieldsFromPixel(w, bg, swatch->core.colormap);
    update(w);
}

// Works in two steps. The first press on the button grabs the pointer and shows a cross-hair
// cursor; the next press, wherever it falls on the screen, picks the colour there and ends the
// grab. Escape in between gives up without a change.
void dropperEvents(Widget button, XtPointer client, XEvent *e, Boolean *) {
    Widget w = static_cast<Widget>(client);
    Display *d = XtDisplay(button);
    if (e->type == KeyPress) {
        if (gDropperActive && XLookupKeysym(&e->xkey, 0) == XK_Escape) {
            XtUngrabPointer(button, CurrentTime);
            gDropperActive = false;
        }
        return;
    }
    if (e->type != ButtonPress) return;
    if (!gDropperActive) {
        // Made once and kept for the life of the program, so repeated picks do not create more
        // cursors.
        static Cursor cross = 0;
        if (!cross) cross = XCreateFontCursor(d, XC_crosshair);
        // With owner events off, presses are reported to this button even over other windows. If
        // the grab is refused the flag stays false, and the next press tries again.
        if (XtGrabPointer(button, False, ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask,
                          GrabModeAsync, GrabModeAsync, None, cross, CurrentTime) == GrabSuccess)
            gDropperActive = true;
        return;
    }
    Screen *scr = XtScreen(button);
    // Reads a single pixel from the root window at screen coordinates, so the press need not be
    // inside the box.
    XImage *img = XGetImage(d, RootWindowOfScreen(scr), e->xbutton.x_root, e->xbutton.y_root, 1, 1, AllPlanes,
                            ZPixmap);
    if (img) {
        Pixel p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        // The pixel was read from the root window, so it is looked up in the screen's default
        // colormap and not in that of the box.
        setFieldsFromPixel(w, p, DefaultColormapOfScreen(scr));
        update(w);
    }
    // Done even when no image was obtained; otherwise the pointer would stay grabbed.
    XtUngrabPointer(button, CurrentTime);
    gDropperActive = false;
}

// Runs for typing as well as for writes by the program; the guards at the top of update sort out
// which calls count.
void fieldChanged(Widget, XtPointer client, XtPointer) { update(static_cast<Widget>(client)); }

void exposeArea(Widget, XtPointer client, XtPointer) {
    Widget w = static_cast<Widget>(client);
    // Serves both drawing areas. Their expose may come before that of the box itself, so the
    // images are made here if they do not exist yet.
    prepare(w);
    putImages(w);
}

// Arming comes before activation, so colorValue already holds the chosen pixel when the OK
// callbacks run and the application can read it from the resource. Cancel has no such step and
// leaves colorValue as it was.
void okArm(Widget, XtPointer client, XtPointer) {
    Widget w = static_cast<Widget>(client);
    ColorBoxPart &cb = CB(w)->color_box;
    Pixel p = 0;
    XtVaGetValues(cb.color, XmNbackground, &p, nullptr);
    cb.colorValue = p;
}

void buttonActivated(Widget button, XtPointer client, XtPointer call) {
    Widget w = static_cast<Widget>(client);
    ColorBoxPart &cb = CB(w)->color_box;
    auto *in = static_cast<XmAnyCallbackStruct *>(call);
    XmAnyCallbackStruct data{};
    data.event = in ? in->event : nullptr;
    // OK and Cancel share this callback, and the button tells them apart. The callback lists get
    // the box as their widget, not the button.
    if (button == cb.ok) {
        data.reason = XmCR_OK;
        XtCallCallbackList(w, cb.okCallback, &data);
    } else {
        XFlush(XtDisplay(w));
        data.reason = XmCR_CANCEL;
        XtCallCallbackList(w, cb.cancelCallback, &data);
    }
    // Comes after the callbacks, so they still see the box managed. Only a box directly inside a
    // dialog shell is taken down, and only when autoUnmanage is set.
    if (XtParent(w) && XmIsDialogShell(XtParent(w)) && CB(w)->bulletin_board.auto_unmanage) XtUnmanageChild(w);
}

// ---- layout ---------------------------------------------------------------
// The preferred size: the two boxes side by side with their margins (at the
// widths they were created with, so that a layout that widens the palette
// part does not make the box ask for more on every query), and 450 high.
void preferredSize(Widget w, Dimension &width, Dimension &height) {
    ColorBoxPart &cb = CB(w)->color_box;
    // The 250 and 280 below are the widths that createChildren gives the two boxes. With margins
    // of 10 in both, the width comes to 530 + 20 + 20 = 570.
    Dimension pm = BB_MarginWidth(cb.paletteBox), mm = BB_MarginWidth(cb.matrixBox);
    width = Dimension(250 + 280 + 2 * pm + 2 * mm);
    // 450 high, more when the interface font's fields reach below what the
    // row of the two boxes keeps at 450: mended, since at 450 alone the
    // lowest fields of the MatrixBox are cut off with the interface's font
    // and cannot be reached.
    ColorBoxRec *box = CB(w);
    // Becomes the lowest bottom edge among the managed children of both boxes, borders included,
    // to which the larger of the two margins is added.
    int boxesNeed = 0;
    for (Widget parent : {cb.paletteBox, cb.matrixBox}) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(parent);
        for (Cardinal i = 0; i < c->composite.num_children; i++) {
            Widget k = c->composite.children[i];
            if (XtIsManaged(k))
                boxesNeed = std::max(boxesNeed, k->core.y + int(k->core.height) + 2 * int(k->core.border_width));
        }
    }
    boxesNeed += std::max(int(BB_MarginHeight(cb.paletteBox)), int(BB_MarginHeight(cb.matrixBox)));
    const int margin = BB_MarginHeight(w) + box->manager.shadow_thickness;
    // The height taken by the other rows: outer margins, the gaps above the separator and the
    // buttons, the separator and the taller button. It mirrors the rows set up in GeoMatrixCreate,
    // so a change there needs one here.
    int others = 2 * margin + 2 * BB_MarginHeight(w) + int(cb.separator->core.height) +
                 std::max(int(cb.ok->core.height), int(cb.cancel->core.height));
    for (Cardinal i = 0; i < box->composite.num_children; i++) {
        Widget c = box->composite.children[i];
        if (XtIsManaged(c) && XmIsRowColumn(c) && RC_Type(c) == XmMENU_BAR) others += c->core.height;
    }
    // With 100 for the other rows, boxes that need 300 give the minimum of 450, while boxes that
    // need 380 give 480.
    height = Dimension(std::max(450, others + boxesNeed));
}

// The row of the two boxes: the palette part takes what the MatrixBox leaves
// (the box width less three margins, the MatrixBox width and 5), and its
// swatches spread over it and over the row's height.
void boxesRowFixUp(XmGeoMatrix geo, int action, XmGeoMajorLayout, XmKidGeometry row) {
    // Widths are changed before the geometry is applied to the children, and the swatches are
    // moved after it. Other stages need nothing.
    if (action != XmGEO_PRE_SET && action != XmGEO_POST_SET) return;
    Widget w = geo->composite;
    ColorBoxPart &cb = CB(w)->color_box;
    // If one of the boxes is unmanaged the row does not hold this pair, and the default
    // arrangement stands.
    if (row[0].kid != cb.paletteBox || row[1].kid != cb.matrixBox) return;
    int margin = geo->margin_w;  // the margin width and the shadow
    int boxWidth = geo->width ? geo->width : w->core.width;
    // For a box 570 wide with margin 10 and a MatrixBox of 280 this gives 570 - 30 - 280 - 5 =
    // 255. It never drops below 1, since a widget may not have a width of 0.
    int paletteW = std::max(1, boxWidth - 3 * margin - int(row[1].box.width) - 5);
    if (action == XmGEO_PRE_SET) {
        row[0].box.width = Dimension(paletteW);
        // Continuing that example from x = 10, the MatrixBox starts at 10 + 255 + 10 + 5 = 280 and
        // ends at 560, one margin short of the edge.
        row[1].box.x = Position(row[0].box.x + paletteW + margin + 5);
        return;
    }
    int rowH = row[0].box.height;
    XtMoveWidget(cb.labelPalette, cb.labelPalette->core.x, 10);
    // Eight columns and six rows. With a palette width of 255 the column step is (255 - 24) / 8 =
    // 28; with a row height of 400 the row step is (400 - 23) / 10 = 37. The last swatch then
    // stands at (206, 222), and the space below is left to the sample and the dropper.
    for (int i = 0; i < 48; i++)
        XtMoveWidget(cb.swatch[i], Position(10 + (i % 8) * ((paletteW - 24) / 8)),
                     Position((i / 8 + 1) * ((rowH - 23) / 10)));
}

// Rows: a menu bar when there is one, the palette and matrix boxes, the
// separator, OK and Cancel.
XmGeoMatrix GeoMatrixCreate(Widget w, Widget instigator, XtWidgetGeometry *desired) {
    ColorBoxRec *box = CB(w);
    ColorBoxPart &cb = box->color_box;
    // Room for four rows and the closing record, and for a box per child plus the empty boxes that
    // end the rows.
    XmGeoMatrix geo = _XmGeoMatrixAlloc(5, box->composite.num_children + 5, 0);
    geo->composite = w;
    geo->instigator = instigator;
    // A child's pending request, when there is one, is taken into the calculation in place of its
    // present geometry.
    if (desired) geo->instig_request = *desired;
    geo->margin_w = Dimension(BB_MarginWidth(w) + box->manager.shadow_thickness);
    geo->margin_h = Dimension(BB_MarginHeight(w) + box->manager.shadow_thickness);
    XmGeoRowLayout layout = &geo->layouts->row;
    XmKidGeometry kid = geo->boxes;
    for (Cardinal i = 0; i < box->composite.num_children; i++) {
        Widget c = box->composite.children[i];
        // Only the first menu bar that is accepted gets a row; the search ends there.
        if (XmIsRowColumn(c) && RC_Type(c) == XmMENU_BAR && _XmGeoSetupKid(kid, c)) {
            layout->fix_up = _XmMenuBarFix;
            // One step for the child and one over the empty box that ends its row. The rows below
            // with two possible children do the same in two stages: a step for each accepted
            // child, then one for the end.
            kid += 2;
            ++layout;
            break;
        }
    }
    XmKidGeometry first = kid;
    if (_XmGeoSetupKid(kid, cb.paletteBox)) ++kid;
    if (_XmGeoSetupKid(kid, cb.matrixBox)) ++kid;
    // A row is opened only if at least one child was accepted, so unmanaged children leave no
    // empty row behind.
    if (kid != first) {
        layout->fix_up = boxesRowFixUp;
        layout->fill_mode = XmGEO_PACK;
        layout->stretch_height = True;  // the row takes the height the others leave
        ++kid;
        ++layout;
    }
    if (_XmGeoSetupKid(kid, cb.separator)) {
        layout->fix_up = _XmSeparatorFix;
        layout->space_above = BB_MarginHeight(w);
        kid += 2;
        ++layout;
    }
    // The button row is the last one, so kid is not advanced past its end; no later row uses it.
    first = kid;
    if (_XmGeoSetupKid(kid, cb.ok)) ++kid;
    if (_XmGeoSetupKid(kid, cb.cancel)) ++kid;
    if (kid != first) {
        layout->fill_mode = XmGEO_CENTER;
        layout->fit_mode = XmGEO_WRAP;
        layout->space_above = BB_MarginHeight(w);
        // OK and Cancel are made equally wide and high whatever their labels need.
        layout->even_width = 1;
        layout->even_height = 1;
        ++layout;
    }
    layout->space_above = BB_MarginHeight(w);
    // Marks the record after the last row in use, which is where the library stops reading rows.
    layout->end = True;
    return geo;
}

// Arranges the children within the size the box has now, without asking its parent for another.
void layout(Widget w) {
    ColorBoxPart &cb = CB(w)->color_box;
    // Without its children or a size there is nothing to arrange. Initialize sets paletteBox to
    // null early so that this test can be relied on.
    if (!cb.paletteBox || !w->core.width || !w->core.height) return;
    XmGeoMatrix geo = GeoMatrixCreate(w, nullptr, nullptr);
    // The order is fixed: collect the children's preferred sizes, fit the rows into the given
    // size, move the children, free the matrix. The width and height passed on are copies, so the
    // box keeps its own size.
    _XmGeoMatrixGet(geo, XmGET_PREFERRED_SIZE);
    Dimension width = w->core.width, height = w->core.height;
    _XmGeoArrangeBoxes(geo, 0, 0, &width, &height);
    _XmGeoMatrixSet(geo);
    _XmGeoMatrixFree(geo);
}

// ---- class methods ----------------------------------------------------------
Widget makeChild(const char *name, WidgetClass cls, Widget parent, std::vector<Arg> args) {
    return XtCreateManagedWidget(name, cls, parent, args.data(), Cardinal(args.size()));
}

// XtSetArg is a statement macro; this turns it into an expression, so argument lists can be
// written in braces.
Arg arg(const char *name, XtArgVal v) {
    Arg a;
    XtSetArg(a, const_cast<String>(name), v);
    return a;
}

void createChildren(Widget w, ArgList boxArgs, Cardinal nBoxArgs) {
    ColorBoxPart &cb = CB(w)->color_box;
    // The box's own arguments, without those of its place and size.
    std::vector<Arg> merged;
    // The remaining arguments go to both inner boxes. Passing on a place, a size or a colour value
    // meant for the outer box would apply it to each of them, and the callbacks belong to the
    // outer box alone.
    for (Cardinal i = 0; i < nBoxArgs; i++) {
        std::string n = boxArgs[i].name;
        if (n == XmNx || n == XmNy || n == XmNwidth || n == XmNheight || n == XmNokCallback ||
            n == XmNcancelCallback || n.find("Value") != std::string::npos)
            continue;
        merged.push_back(boxArgs[i]);
    }
    auto with = [&](std::vector<Arg> own) {
        std::vector<Arg> all = merged;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    cb.paletteBox = makeChild("PaletteBox", xmBulletinBoardWidgetClass, w,
                              with({arg(XmNx, 0), arg(XmNy, 0), arg(XmNwidth, 250), arg(XmNheight, 350),
                                    arg(XmNresizePolicy, XmRESIZE_NONE)}));
    cb.labelPalette = makeChild("LabelPalette", xmLabelWidgetClass, cb.paletteBox,
                                {arg(XmNx, 0), arg(XmNy, 0), arg(XmNalignment, XmALIGNMENT_BEGINNING)});
    setLabel(cb.labelPalette, textOf(111, "Palette"));
    // Parsed once and shared by the swatches of later boxes too.
    static XtTranslations swatchTrans = nullptr;
    if (!swatchTrans) swatchTrans = XtParseTranslationTable("#override \n\t\t<Btn1Down>: frame() ManagerGadgetArm()");
    for (int i = 0; i < 48; i++) {
        Rgb c = swatchColor(i);
        XColor xc{};
        xc.red = (unsigned short)(c.r * 256), xc.green = (unsigned short)(c.g * 256),
        xc.blue = (unsigned short)(c.b * 256);
        xc.flags = DoRed | DoGreen | DoBlue;
        Pixel bg = w->core.background_pixel;
        // If the colour cannot be allocated the swatch takes the background of the box, and
        // picking it then gives that colour.
        if (XAllocColor(XtDisplay(w), w->core.colormap, &xc)) bg = xc.pixel;
        char name[32];
        snprintf(name, sizeof name, "textFieldColored%d", i);
        // These are first positions on a grid of 30 pixels; swatch 13 is in column 5, row 1, at
        // (160, 60). boxesRowFixUp spreads them again at each layout.
        cb.swatch[i] = makeChild(name, xmFrameWidgetClass, cb.paletteBox,
                                 {arg(XmNx, 10 + 30 * (i % 8)), arg(XmNy, 30 + 30 * (i / 8)), arg(XmNwidth, 24),
                                  arg(XmNheight, 23), arg(XmNbackground, XtArgVal(bg))});
        XtOverrideTranslations(cb.swatch[i], swatchTrans);
    }
    cb.frameColor = makeChild("FrameColor", xmFrameWidgetClass, cb.paletteBox,
                              {arg(XmNx, 10), arg(XmNy, 275), arg(XmNwidth, 100), arg(XmNheight, 100),
                               arg(XmNshadowType, XmSHADOW_ETCHED_OUT)});
    // The sample itself: showColor sets its background and okArm reads it. Without a shadow it is
    // one flat area.
    cb.color = makeChild("Color", xmFrameWidgetClass, cb.frameColor, {arg(XmNshadowThickness, 0)});
    cb.dropper = makeChild("Dropper", xmPushButtonWidgetClass, cb.paletteBox, {arg(XmNx, 130), arg(XmNy, 275)});
    if (gIconHook)
        gIconHook(cb.dropper, "color-picker");
    else
        setLabel(cb.dropper, "Dropper");
    // Key presses are selected as well, because Escape has to reach dropperEvents during a pick.
    XtAddEventHandler(cb.dropper, ButtonPressMask | KeyPressMask, False, dropperEvents, w);

    cb.matrixBox = makeChild("MatrixBox", xmBulletinBoardWidgetClass, w,
                             with({arg(XmNx, 250), arg(XmNy, 0), arg(XmNwidth, 280), arg(XmNheight, 350),
                                   arg(XmNborderWidth, 0), arg(XmNresizePolicy, XmRESIZE_NONE)}));
    cb.frameMatrix = makeChild("FrameMatrix", xmFrameWidgetClass, cb.matrixBox,
                               {arg(XmNx, 0), arg(XmNy, 5), arg(XmNwidth, 245), arg(XmNheight, 260)});
    // Exactly the size of the matrix image and without margins, so pointer coordinates translate
    // directly into hue and saturation.
    cb.colorMatrix = makeChild("ColorMatrix", xmDrawingAreaWidgetClass, cb.frameMatrix,
                               {arg(XmNx, 2), arg(XmNy, 2), arg(XmNwidth, 241), arg(XmNheight, 256),
                                arg(XmNresizePolicy, XmRESIZE_NONE), arg(XmNmarginWidth, 0), arg(XmNmarginHeight, 0)});
    XtOverrideTranslations(cb.colorMatrix,
                           XtParseTranslationTable("#override \n\t\t<Motion>:DrawingAreaInput() "
                                                   "ManagerGadgetButtonMotion()\n\t\t<Btn1Down>:DrawingAreaInput() "
                                                   "ManagerGadgetArm()\n\t\t<Btn1Up>:DrawingAreaInput() "
                                                   "ManagerGadgetActivate()"));
    XtAddCallback(cb.colorMatrix, XmNinputCallback, matrixInput, w);
    XtAddCallback(cb.colorMatrix, XmNexposeCallback, exposeArea, w);
    cb.frameVolume = makeChild("FrameVolume", xmFrameWidgetClass, cb.matrixBox,
                               {arg(XmNx, 256), arg(XmNy, 5), arg(XmNwidth, 20), arg(XmNheight, 258)});
    cb.volume = makeChild("Volume", xmDrawingAreaWidgetClass, cb.frameVolume,
                          {arg(XmNx, 2), arg(XmNy, 2), arg(XmNwidth, 16), arg(XmNheight, 256),
                           arg(XmNresizePolicy, XmRESIZE_NONE), arg(XmNmarginWidth, 0), arg(XmNmarginHeight, 0)});
    // Uses the class's own action in place of DrawingAreaInput, so strip events go to volumeAction
    // and not through an input callback.
    XtOverrideTranslations(cb.volume,
                           XtParseTranslationTable("#override \n\t\t<Motion>:DrawingAreaInput2() "
                                                   "ManagerGadgetButtonMotion()\n\t\t<Btn1Down>:DrawingAreaInput2() "
                                                   "ManagerGadgetArm()\n\t\t<Btn1Up>:DrawingAreaInput2() "
                                                   "ManagerGadgetActivate()"));
    XtAddCallback(cb.volume, XmNexposeCallback, exposeArea, w);

    // Labels and fields: H, S, V then R, G, B.
    static const char *labelNames[kFieldCount] = {"LabelHue", "LabelSat", "LabelVal", "LabelR", "LabelG", "LabelB"};
    static const char *fieldNames[kFieldCount] = {"HueF", "SatF", "BrightnessF", "RedF", "GreenF", "BlueF"};
    // Indexed by Field like the name arrays around it, so the entries must keep the order of the
    // enumeration.
    static const int messages[kFieldCount] = {939, 940, 941, 185, 186, 187};
    static const char *english[kFieldCount] = {"Hue", "Saturation", "Brightness", "Red", "Green", "Blue"};
    static const int ys[3] = {280, 310, 340};
    static const int fieldYs[3] = {275, 305, 335};
    int widest = 0;
    // The labels must exist with their final text before they can be measured. The widest decides
    // where the fields start, so translated texts of other lengths still fit.
    for (int i = 0; i < 3; i++) {
        cb.label[i] = makeChild(labelNames[i], xmLabelWidgetClass, cb.matrixBox, {arg(XmNx, 5), arg(XmNy, ys[i])});
        setLabel(cb.label[i], textOf(messages[i], english[i]));
        widest = std::max(widest, int(cb.label[i]->core.width));
    }
    // Aligns the labels on the right. With a widest label of 60, one that is 40 wide moves to x =
    // 35 and ends at 75, five pixels before the fields at 80.
    for (int i = 0; i < 3; i++) XtMoveWidget(cb.label[i], widest + 15 - cb.label[i]->core.width, ys[i]);
    int fieldX = widest + 20;
    for (int i = 0; i < 3; i++)
        cb.field[i] = makeChild(fieldNames[i], xmTextFieldWidgetClass, cb.matrixBox,
                                {arg(XmNx, fieldX), arg(XmNy, fieldYs[i]), arg(XmNcolumns, 4)});
    // The second column starts to the right of the first column's fields, whose width depends on
    // the font. One field can stand for the three because they have the same number of columns.
    int labelX = fieldX + cb.field[kVal]->core.width + 5;
    int widestRgb = 0;
    static const int rgbYs[3] = {281, 310, 340};
    for (int i = 3; i < 6; i++) {
        cb.label[i] =
            makeChild(labelNames[i], xmLabelWidgetClass, cb.matrixBox, {arg(XmNx, labelX), arg(XmNy, rgbYs[i - 3])});
        setLabel(cb.label[i], textOf(messages[i], english[i]));
        widestRgb = std::max(widestRgb, int(cb.label[i]->core.width));
    }
    for (int i = 3; i < 6; i++)
        XtMoveWidget(cb.label[i], labelX + widestRgb - cb.label[i]->core.width, rgbYs[i - 3]);
    for (int i = 3; i < 6; i++)
        cb.field[i] = makeChild(fieldNames[i], xmTextFieldWidgetClass, cb.matrixBox,
                                {arg(XmNx, labelX + widestRgb + 5), arg(XmNy, fieldYs[i - 3]), arg(XmNcolumns, 4)});
    for (int i = 0; i < kFieldCount; i++) {
        // The text is set before the callback is added, so this first value does not trigger
        // fieldChanged.
        XmTextFieldSetString(cb.field[i], const_cast<char *>("0"));
        XtAddCallback(cb.field[i], XmNvalueChangedCallback, fieldChanged, w);
    }

    // The separator and the two buttons are direct children of the box, so the geometry matrix
    // places them; the positions given here only last until the first layout.
    cb.separator = makeChild("Separator", xmSeparatorGadgetClass, w, {arg(XmNx, 0), arg(XmNy, 0), arg(XmNwidth, 600)});
    cb.ok = makeChild("OK", xmPushButtonGadgetClass, w,
                      {arg(XmNx, 100), arg(XmNy, 360), arg(XmNwidth, 70), arg(XmNheight, 40),
                       arg(XmNshowAsDefault, 1), arg(XmNrecomputeSize, False)});
    cb.cancel = makeChild("Cancel", xmPushButtonGadgetClass, w,
                          {arg(XmNx, 250), arg(XmNy, 360), arg(XmNwidth, 70), arg(XmNheight, 40),
                           arg(XmNrecomputeSize, False)});
    XtAddCallback(cb.ok, XmNarmCallback, okArm, w);
    XtAddCallback(cb.ok, XmNactivateCallback, buttonActivated, w);
    XtAddCallback(cb.cancel, XmNactivateCallback, buttonActivated, w);
}

// The Intrinsics run the superclass initialization first, so the BulletinBoard fields are already
// valid here. The state is reset before the children are created, since creating them can lead
// back into code that reads it.
void Initialize(Widget, Widget w, ArgList args, Cardinal *nargs) {
    ColorBoxPart &cb = CB(w)->color_box;
    cb.crossHue = cb.crossSat = 0;
    cb.markerValue = -1;
    cb.table = nullptr;
    cb.matrixImage = cb.volumeImage = nullptr;
    cb.gc = cb.gc2 = nullptr;
    cb.firstExpose = True;
    cb.fieldsReady = False;
    cb.rgbChanged = cb.hsvChanged = False;
    cb.updating = False;
    cb.paletteBox = nullptr;
    for (int i = 0; i < kFieldCount; i++) cb.field[i] = nullptr;
    // Motif's filter of the creation arguments: only what the children may take.
    ArgList filtered = nullptr;
    Cardinal nf = 0;
    _XmFilterArgs(args, *nargs, xm_std_filter, &filtered, &nf);
    createChildren(w, filtered, nf);
    XtFree(reinterpret_cast<char *>(filtered));
    Dimension pw, ph;
    preferredSize(w, pw, ph);
    // Only a dimension left at 0 is filled in, so a size given by the creator stands. The
    // preferred size depends on the children and must be computed after they exist.
    if (w->core.width == 0) w->core.width = pw;
    if (w->core.height == 0) w->core.height = ph;
    // A default button that is already set is kept; otherwise OK takes both the fixed and the
    // current default role.
    if (!BB_DefaultButton(w)) {
        BB_DefaultButton(w) = cb.ok;
        BB_DynamicDefaultButton(w) = cb.ok;
    }
}

// The child widgets are destroyed by the Intrinsics. XDestroyImage frees the pixel memory along
// with the image, and XtFree accepts the null table of a box that was never exposed.
void Destroy(Widget w) {
    ColorBoxPart &cb = CB(w)->color_box;
    if (cb.gc) XFreeGC(XtDisplay(w), cb.gc);
    if (cb.gc2) XFreeGC(XtDisplay(w), cb.gc2);
    if (cb.matrixImage) XDestroyImage(cb.matrixImage);
    if (cb.volumeImage) XDestroyImage(cb.volumeImage);
    XtFree(reinterpret_cast<char *>(cb.table));
}

void Redisplay(Widget w, XEvent *event, Region region) {
    prepare(w);
    putImages(w);
    // The inherited expose must still run, as gadgets have no windows and are drawn by their
    // parent. It is taken from the BulletinBoard record and not from the superclass of the
    // widget's class, which for a subclass would lead back here and recurse.
    XtExposeProc superExpose = reinterpret_cast<WidgetClass>(&xmBulletinBoardClassRec)->core_class.expose;
    if (superExpose) superExpose(w, event, region);
}

Boolean SetValues(Widget old, Widget, Widget w, ArgList, Cardinal *) {
    ColorBoxPart &o = CB(old)->color_box;
    ColorBoxPart &cb = CB(w)->color_box;
    // Keeps the callbacks of the writes below from running update on half-changed fields.
    cb.fieldsReady = False;
    // A new colorValue takes precedence; changes to the six single values in the same call are
    // then not written to the fields.
    if (o.colorValue != cb.colorValue) {
        setFieldsFromPixel(w, cb.colorValue, w->core.colormap);
        cb.rgbChanged = True;
    } else {
        for (int i = 0; i < kFieldCount; i++) {
            if (o.value[i] == cb.value[i]) continue;
            writeField(cb.field[i], cb.value[i]);
            // value[] already holds the new number, so update would find the field equal to it and
            // see no change. The flag tells it which group to convert from.
            if (i <= kVal)
                cb.hsvChanged = True;
            else
                cb.rgbChanged = True;
        }
    }
    cb.fieldsReady = True;
    // Before the images exist only the fields and flags change, and the flags wait for the next
    // update.
    if (cb.matrixImage) update(w);
    if (BB_MarginWidth(old) != BB_MarginWidth(w) || BB_MarginHeight(old) != BB_MarginHeight(w)) layout(w);
    // update has already drawn what changed, so no expose is requested.
    return False;
}

XtGeometryResult QueryGeometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *answer) {
    Dimension pw, ph;
    preferredSize(w, pw, ph);
    // The answer carries the preferred size in each case. Yes needs a proposal with both
    // dimensions equal to it; No means the box already has that size; otherwise Almost offers it
    // as a compromise.
    answer->request_mode = CWWidth | CWHeight;
    answer->width = pw;
    answer->height = ph;
    if ((proposed->request_mode & (CWWidth | CWHeight)) == (CWWidth | CWHeight) && proposed->width == pw &&
        proposed->height == ph)
        return XtGeometryYes;
    if (pw == w->core.width && ph == w->core.height) return XtGeometryNo;
    return XtGeometryAlmost;
}

// Refuses size and position requests from the direct children, so only the box's own layout moves
// them.
XtGeometryResult GeometryManager(Widget, XtWidgetGeometry *, XtWidgetGeometry *) { return XtGeometryNo; }

// Arranges the new set of children first, then lets Motif bring keyboard traversal up to date.
void ChangeManaged(Widget w) {
    layout(w);
    XmeNavigChangeManaged(w);
}

// Marks the class (and its subclasses) for XmIsCustomColorSelectionBox, as
// Motif's own dialog boxes mark theirs.
void ClassPartInitialize(WidgetClass wc) { _XmFastSubclassInit(wc, kColorSelectionBoxBit); }

// The swatches and the brightness strip are plain Motif widgets that do not know these actions.
// The Intrinsics also search the classes of a widget's ancestors, and so find them in the class of
// the box.
XtActionsRec actions[] = {
    {const_cast<String>("DrawingAreaInput2"), volumeAction},
    {const_cast<String>("frame"), swatchAction},
};

// GeoMatrixCreate is entered in the BulletinBoard part as well, which makes the row layout
// available to the inherited methods. The constraint record stays that of the Manager, as the box
// adds no constraints of its own.
ColorBoxClassRec colorBoxClassRec = {
    {
        /* superclass */ reinterpret_cast<WidgetClass>(&xmBulletinBoardClassRec),
        /* class_name */ const_cast<String>("XmCustomColorSelectionBox"),
        /* widget_size */ sizeof(ColorBoxRec),
        /* class_initialize */ nullptr,
        /* class_part_initialize */ ClassPartInitialize,
        /* class_inited */ False,
        /* initialize */ Initialize,
        /* initialize_hook */ nullptr,
        /* realize */ XtInheritRealize,
        /* actions */ actions,
        /* num_actions */ XtNumber(actions),
        /* resources */ resources,
        /* num_resources */ XtNumber(resources),
        /* xrm_class */ NULLQUARK,
        /* compress_motion */ True,
        /* compress_exposure */ XtExposeCompressMaximal,
        /* compress_enterleave */ True,
        /* visible_interest */ False,
        /* destroy */ Destroy,
        /* resize */ XtInheritResize,
        /* expose */ Redisplay,
        /* set_values */ SetValues,
        /* set_values_hook */ nullptr,
        /* set_values_almost */ XtInheritSetValuesAlmost,
        /* get_values_hook */ nullptr,
        /* accept_focus */ nullptr,
        /* version */ XtVersion,
        /* callback_private */ nullptr,
        /* tm_table */ XtInheritTranslations,
        /* query_geometry */ QueryGeometry,
        /* display_accelerator */ nullptr,
        /* extension */ nullptr,
    },
    {
        /* geometry_manager */ GeometryManager,
        /* change_managed */ ChangeManaged,
        /* insert_child */ XtInheritInsertChild,
        /* delete_child */ XtInheritDeleteChild,
        /* extension */ nullptr,
    },
    {
        /* resources */ nullptr,
        /* num_resources */ 0,
        /* constraint_size */ sizeof(XmManagerConstraintRec),
        /* initialize */ nullptr,
        /* destroy */ nullptr,
        /* set_values */ nullptr,
        /* extension */ nullptr,
    },
    {
        /* translations */ XtInheritTranslations,
        /* syn_resources */ nullptr,
        /* num_syn_resources */ 0,
        /* syn_constraint_resources */ nullptr,
        /* num_syn_constraint_resources */ 0,
        /* parent_process */ XmInheritParentProcess,
        /* extension */ nullptr,
    },
    {
        /* always_install_accelerators */ True,
        /* geo_matrix_create */ GeoMatrixCreate,
        /* focus_moved_proc */ XmInheritFocusMovedProc,
        /* extension */ nullptr,
    },
    {nullptr},
};

}  // namespace

WidgetClass xmCustomColorSelectionBoxWidgetClass = reinterpret_cast<WidgetClass>(&colorBoxClassRec);

// Tests a bit in the class and does not compare class pointers, so subclasses count too. A null
// widget gives False, which lets callers pass the result of a search unchecked.
Boolean XmIsCustomColorSelectionBox(Widget w) { return w && _XmIsFastSubclass(XtClass(w), kColorSelectionBoxBit); }

// Labels are set once, in createChildren, so a new hook affects only boxes created afterwards; the
// same holds for the icon hook.
void setColorSelectionTextHook(const char *(*text)(int)) { gTextHook = text; }
void setColorSelectionIconHook(void (*setIcon)(Widget, const char *)) { gIconHook = setIcon; }

// The box is returned unmanaged. Until the caller manages it, update leaves the fields and the
// sample alone.
Widget XmCreateCustomColorSelectionBox(Widget parent, String name, ArgList args, Cardinal nargs) {
    return XtCreateWidget(name, xmCustomColorSelectionBoxWidgetClass, parent, args, nargs);
}

// Puts the box into a dialog shell of its own and returns the box, not the shell. With that
// parent, autoUnmanage can take effect in buttonActivated.
Widget XmCreateCustomColorSelectionDialog(Widget parent, String name, ArgList args, Cardinal nargs) {
    return XmeCreateClassDialog(xmCustomColorSelectionBoxWidgetClass, parent, name, args, nargs);
}
