// mantel's numeric fields: rows of a label, a text field and two arrows
// (upDownNumCB "N" at creation), their ranges, the bound values, the arrow
// auto-repeat, the mouse wheel, and each field's action.
#include "drape/mapping.h"
#include "drape/undo.h"
#include "drape/view.h"

#include <Xm/XmAll.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drape/configuration.h"
#include "drape/mantel.h"
#include "drape/flood_x.h"
#include "drape/mapping_x.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"

namespace {

// The value is reached through a pointer, either to own or to an int elsewhere in the program,
// which must outlive the binding. The widgets stay null until createRow has run, so users of them
// check first.
struct Field {
    int *value = nullptr;
    int own = 0;  // the value of a field bound to nothing else
    int minimum = 0, maximum = 0;
    Widget label = nullptr, text = nullptr, up = nullptr, down = nullptr;
};

// Indexed by field number from 1; slot 0 is unused.
Field gFields[kDrapeFieldCount + 1];
int gActions[kDrapeFieldCount + 1];
bool gTableReady = false;
// The arrow being held, if one is, and the pending timer; a timer id of 0 means none is pending.
int gRepeating = 0;
Widget gRepeatArrow = nullptr;
XtIntervalId gRepeatTimer = 0;

// Fills the table on first use. Before that the value pointers are null, so code that indexes
// gFields directly has to call this first. Each field starts at its minimum; 7 and 8 are bound to
// the view's offsets at once.
void ready()
{
    if (gTableReady) return;
    gTableReady = true;
    for (int n = 1; n <= kDrapeFieldCount; n++) {
        const DrapeFieldSpec *s = drapeFieldSpec(n);
        Field &f = gFields[n];
        f.minimum = s->minimum;
        f.maximum = s->maximum;
        f.own = s->minimum;
        f.value = &f.own;
    }
    gFields[7].value = getOffsetXGlobalPtr();
    gFields[8].value = getOffsetYGlobalPtr();
}

Field *field(int n)
{
    ready();
    return n >= 1 && n <= kDrapeFieldCount ? &gFields[n] : nullptr;
}

// Clamps the bound int itself, not just the shown text, so showing a field can change the
// program's variable. With a range of 1 to 10, a value of 12 becomes 10 and the up arrow goes
// grey.
void showValue(Field &f)
{
    *f.value = std::clamp(*f.value, f.minimum, f.maximum);
    if (f.text) setIntField(f.text, *f.value, f.minimum, f.maximum);
    if (f.up) XtSetSensitive(f.up, *f.value < f.maximum);
    if (f.down) XtSetSensitive(f.down, *f.value > f.minimum);
}

// The current mapping of the selected region, for fields 4, 5, 6, 9, 10.
RegionMap *selectedMap()
{
    int r = getRegionSelected();
    if (r < 0 || r >= kMaxRegions) return nullptr;
    DrapeRegion *g = getRegionPointer()[r];
    return g ? &g->maps[getCurMap()] : nullptr;
}

// Needs a valid field number and a filled table, since it reads the value without a check. It
// takes the value as showValue left it, already in range.
void runAction(int n)
{
    gActions[n]++;
    int v = *gFields[n].value;
    // The project keeps what these fields set (not the typed length, 3, nor
    // the view's offsets, 7 and 8).
    if (n != 3 && n != 7 && n != 8) setDrapeChangedSinceSave(true);
    switch (n) {
    case 1: setMapCount(v); break;
    case 2: gridDensityChanged(v); break;
    case 3: getMsize()->computed = 0; break;
    case 4:
    case 5:
    case 6:
    case 9:
    case 10:
        // With no region selected, nothing is stored or redrawn. The scale alone is converted by
        // storedTextureScale; the other four are stored as shown.
        if (RegionMap *m = selectedMap()) {
            int32_t *slot = n == 4 ? &m->scale : n == 5 ? &m->angle : n == 6 ? &m->textureValue
                          : n == 9 ? &m->shadeStrength : &m->greyLevel;
            *slot = n == 4 ? storedTextureScale(*m, v) : v;
            redrawRegionArea(getRegionSelected(), 1);
        }
        break;
    case 7:
    case 8: refreshView(2); break;
    case 11: setLabelFontHei(v); break;
    default:
        // Fields 12 to 17 hold the x and 18 to 23 the y of labels 0 to 5, so 14 and 20 both belong
        // to label 2. The other coordinate is read back and passed on unchanged.
        if (n >= 12 && n <= 17) setLabelPos(n - 12, v, getLabelPosY(n - 12));
        else if (n >= 18 && n <= 23) setLabelPos(n - 18, getLabelPosX(n - 18), v);
        break;
    }
}

// An Xt timeout fires once, so its id is spent here and must be cleared before arrowArm could try
// to remove it. The client text "0" makes upDownNumCB step instead of creating a row.
void repeatTick(XtPointer, XtIntervalId *)
{
    gRepeatTimer = 0;
    if (!gRepeating || !gRepeatArrow) return;
    upDownNumCB(gRepeatArrow, const_cast<char *>("0"), nullptr);
    // Checked again because upDownNumCB ends the repeat when the value reaches a limit.
    if (gRepeating && gRepeatArrow)
        gRepeatTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(gRepeatArrow), 60, repeatTick, nullptr);
}

// Serves both arming (client 1) and disarming (client null), and drops a pending timer first so
// that two never run together. Arming changes no value itself. An arrow held for one second ticks
// first at 400 ms and then every 60 ms, about eleven steps if no limit is met.
void arrowArm(Widget w, XtPointer client, XtPointer)
{
    if (gRepeatTimer) XtRemoveTimeOut(gRepeatTimer);
    gRepeatTimer = 0;
    gRepeating = client ? 1 : 0;
    gRepeatArrow = client ? w : nullptr;
    if (client) gRepeatTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), 400, repeatTick, nullptr);
}

// X reports wheel turns as buttons 4 and 5; acting on the release alone gives one step per notch.
// The step is passed off as a press of the field's arrow, so it takes the same path.
void wheelHandler(Widget w, XtPointer client, XEvent *ev, Boolean *)
{
    if (ev->type != ButtonRelease) return;
    Field *f = field(static_cast<int>(reinterpret_cast<intptr_t>(client)));
    if (!f || f->text != w) return;
    if (ev->xbutton.button == Button4 && f->up) upDownNumCB(f->up, const_cast<char *>("0"), nullptr);
    else if (ev->xbutton.button == Button5 && f->down) upDownNumCB(f->down, const_cast<char *>("0"), nullptr);
}

// Columns count the font's average letter: digits are wider in most fonts,
// and the insertion cursor after the last one needs room of its own, or the
// field scrolls its first digit out ("1000" showed as "L000"). The field
// takes more columns until its widest value and the cursor fit (the
// columns, not a width, so that the row's layout keeps them).
void widenForValues(const Field &f, int columns)
{
    XmRenderTable fonts = nullptr;
    Dimension margin = 0, shadow = 0, highlight = 0;
    XtVaGetValues(f.text, XmNrenderTable, &fonts, XmNmarginWidth, &margin, XmNshadowThickness, &shadow,
                  XmNhighlightThickness, &highlight, nullptr);
    if (!fonts) return;
    Dimension widest = 0;
    // Both ends are measured because the minimum can be the wider one, as with -100 and 99.
    for (int v : {f.minimum, f.maximum}) {
        std::string digits = std::to_string(v);
        XmString x = XmStringCreateLocalized(const_cast<char *>(digits.c_str()));
        widest = std::max(widest, XmStringWidth(fonts, x));
        XmStringFree(x);
    }
    // Margin, shadow and highlight lie on both sides. With 5, 2 and 2 pixels the frame is 18, so a
    // widest value of 28 needs a field of 28 + 4 + 18 = 50.
    const int frame = 2 * (margin + shadow + highlight), cursor = 4;
    // Adds at most four columns, measuring the real width before each one.
    for (int more = 0; more < 4; more++) {
        Dimension width = 0;
        XtVaGetValues(f.text, XmNwidth, &width, nullptr);
        if (width >= widest + cursor + frame) return;
        XtVaSetValues(f.text, XmNcolumns, columns + more + 1, nullptr);
    }
}

// The row's children must come in the order label, text, up arrow, down arrow. With fewer than
// four the field stays without widgets, but its value can still be set and read.
void createRow(Widget row, int n)
{
    Field *f = field(n);
    if (!f || !row || !XtIsComposite(row)) return;
    WidgetList kids = nullptr;
    Cardinal count = 0;
    XtVaGetValues(row, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    if (count < 4) {
        printf("upDownNumCB: row %d needs 4 children\n", n);
        return;
    }
    f->label = kids[0];
    f->text = kids[1];
    f->up = kids[2];
    f->down = kids[3];
    for (Widget arrow : {f->up, f->down}) {
        XtAddCallback(arrow, XmNarmCallback, arrowArm, reinterpret_cast<XtPointer>(1));
        XtAddCallback(arrow, XmNdisarmCallback, arrowArm, nullptr);
    }
    XtAddEventHandler(f->text, ButtonReleaseMask, False, wheelHandler, reinterpret_cast<XtPointer>(intptr_t(n)));
    char label[256];
    setLabelText(f->label, drapeFieldLabel(n, label, sizeof label));
    int columns = drapeFieldColumns(f->minimum, f->maximum);
    if (XmIsTextField(f->text)) {
        XtVaSetValues(f->text, XmNcolumns, columns, XmNmaxLength, columns + 1, nullptr);
        // Comes after the columns are set, since it starts from the width they give.
        widenForValues(*f, columns);
    }
    showValue(*f);
}

}  // namespace

// A client text holding a field number builds the row w; null or "0" means that w is an arrow or
// text field whose value is to be taken over.
void upDownNumCB(Widget w, XtPointer client, XtPointer)
{
    int n = client ? atoi(static_cast<const char *>(client)) : 0;
    if (n >= 1 && n <= kDrapeFieldCount) {
        createRow(w, n);
        return;
    }
    ready();
    int step = 0, which = 0;
    // The widget itself tells the field and the direction. The text field gives step 0, so its
    // typed value is taken as it is.
    for (int i = 1; i <= kDrapeFieldCount && !which; i++) {
        Field &f = gFields[i];
        if (!f.text) continue;
        if (w == f.up) step = 1, which = i;
        else if (w == f.down) step = -1, which = i;
        else if (w == f.text) which = i;
    }
    if (!which) return;
    Field &f = gFields[which];
    *f.value = getIntField(f.text, f.minimum, f.maximum);
    // The step starts from the text just read, so a number typed but not yet entered counts. In a
    // range of 1 to 100, typing 98 and pressing up gives 99; at 100 it stays 100, yet the action
    // still runs.
    if (step) *f.value = std::clamp(*f.value + step, f.minimum, f.maximum);
    showValue(f);
    runAction(which);
    // The repeat is cleared before the activate callbacks run, so if they lead back here this
    // branch is not entered again.
    if (gRepeating && (*f.value == f.maximum || *f.value == f.minimum)) {
        gRepeating = 0;
        gRepeatArrow = nullptr;
        XtCallCallbacks(f.text, XmNactivateCallback, nullptr);
    }
}

// Binds the field to the caller's int, which is clamped at once if out of range. No action runs.
void setSpinEntryInt(int n, int *value)
{
    Field *f = field(n);
    if (!f || !value) return;
    f->value = value;
    showValue(*f);
}

// Writes through the binding, so a bound variable changes too, but no action runs.
void setSpinEntryInt(int n, int value)
{
    Field *f = field(n);
    if (!f) return;
    *f->value = value;
    showValue(*f);
}

// Gives the bound value, not text still being typed; an unknown field number gives 0.
int getSpinEntryInt(int n)
{
    Field *f = field(n);
    return f ? *f->value : 0;
}

// Refuses a value out of range instead of clamping it, and runs the action for fields 4 and 5
// only.
void stepDrapeNumericField(int n, int value)
{
    Field *f = field(n);
    if (!f || value < f->minimum || value > f->maximum) return;
    *f->value = value;
    showValue(*f);
    if (n == 4 || n == 5) runAction(n);
}

// Works on the text's parent, the row, so label and arrows go with it.
void setSpinEntryVisible(int n, int on)
{
    Field *f = field(n);
    if (f && f->text && XtParent(f->text)) manageWidget(XtParent(f->text), on);
}

// Setting the row leaves each arrow's own sensitivity alone, so an arrow grey at its limit is
// still grey when the row is enabled again.
void setSpinEntrySensitive(int n, int on)
{
    Field *f = field(n);
    if (f && f->text && XtParent(f->text)) XtSetSensitive(XtParent(f->text), on ? True : False);
}

Widget drapeFieldText(int n)
{
    Field *f = field(n);
    return f ? f->text : nullptr;
}

Widget drapeFieldArrow(int n, bool up)
{
    Field *f = field(n);
    return f ? (up ? f->up : f->down) : nullptr;
}

// Counts runs of the action, including those where the value did not change.
int drapeFieldActionCount(int n) { return n >= 1 && n <= kDrapeFieldCount ? gActions[n] : 0; }
