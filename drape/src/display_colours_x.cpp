// mantel's display colours: the colour-selection dialog (widget 97) with
// customizeColSelCB, the display colours window's buttons and the custom
// colour (widget 103), and applyDisplayColours.
#include "drape/display_colours_x.h"

#include <Xm/XmAll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drape/configuration.h"
#include "drape/mantel.h"
#include "drape/view.h"
#include "drape/regions_x.h"
#include "drape/shade_curve.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "motifc/xhelpers.h"

namespace {

// Searches from the nearest shell at or above the top-level widget. The leading "*" lets the name
// match at any depth, and the result is null when there is no shell or no match, so callers test
// it.
Widget named(const char *name)
{
    Widget top = drapeWidget(kWidgetTopLevel);
    while (top && !XtIsShell(top)) top = XtParent(top);
    if (!top) return nullptr;
    std::string path = std::string("*") + name;
    return XtNameToWidget(top, path.c_str());
}

unsigned long pixelOf(const int *rgb)
{
    DrapeColour c;
    c.r = rgb[0], c.g = rgb[1], c.b = rgb[2];
    return pixelFromRgb(&c);
}

Widget dialog() { return drapeWidget(kWidgetColourSelection); }

}  // namespace

// Sets background and foreground in one call, so the text is never drawn in a colour chosen for
// another background.
void contrastingLabel(Widget button, const int *rgb)
{
    if (!button || !rgb) return;
    bool white = whiteTextOn(rgb[0], rgb[1], rgb[2]);
    XtVaSetValues(button, XmNbackground, pixelOf(rgb), XmNforeground, white ? drapeDisplay.white : drapeDisplay.black,
                  nullptr);
}

void showCustomColourText()
{
    Widget w = drapeWidget(kWidgetCustomColour);
    if (!w) return;
    char text[400];
    // Gives three lines of "name: value"; snprintf cuts longer text at 399 characters and still
    // ends it with a zero.
    snprintf(text, sizeof text, "%s: %d\n%s: %d\n%s: %d", drapeMessage(185), drapeCustomColour[0], drapeMessage(186),
             drapeCustomColour[1], drapeMessage(187), drapeCustomColour[2]);
    setLabelText(w, text);
    contrastingLabel(w, drapeCustomColour);
}

// The order matters: region GCs, then buttons, then the transparency colour, and the redraw last
// so that it uses all of them. A caller that refreshes the view itself, as completeLoad does,
// passes 0 for redraw.
void applyDisplayColours(int setGCs, int redraw)
{
    if (setGCs) setRegionGCColours();
    // The custom colour's button is found by widget number, the others by name; buttons that are
    // not found are skipped.
    for (const ColourButton &b : kColourButtons)
        if (Widget w = b.n == kColourCustom ? drapeWidget(kWidgetCustomColour) : named(b.name))
            contrastingLabel(w, displayColourOf(b.n, drapeCustomColour));
    // The label panel shows the two label colours on its own buttons too.
    static const ColourButton kLabelPanelButtons[] = {
        {kColourLabelText, "labelTextColour"}, {kColourLabelBackground, "labelBackColour"}};
    for (const ColourButton &b : kLabelPanelButtons)
        if (Widget w = named(b.name)) contrastingLabel(w, displayColourOf(b.n, drapeCustomColour));
    if (getImageType() == 7 && getTransparencyMode() == 4) {
        const int *t = getTransparentBackgroundCol();
        setTransparencyRGB(t[0], t[1], t[2]);
    }
    if (redraw) refreshRendering();
}

// The client text selects the action: "0" labels the dialog, an odd number opens it on a colour,
// and another number with a colour stores the dialog's values. A null client counts as -1, not as
// 0.
void customizeColSelCB(Widget w, XtPointer client, XtPointer)
{
    int n = client ? atoi(static_cast<const char *>(client)) : -1;
    if (n == 0) {
        // Without a registered dialog, the calling widget is the root of the label search.
        Widget box = dialog() ? dialog() : w;
        if (!box) return;
        static const struct {
            const char *name;
            int message;
        } kLabels[] = {{"*LabelR", 185},   {"*LabelG", 186},   {"*LabelB", 187}, {"*LabelHue", 939},
                       {"*LabelSat", 940}, {"*LabelVal", 941}, {"*OK", 54},      {"*Cancel", 8},
                       {"*LabelPalette", 111}};
        for (const auto &l : kLabels)
            if (Widget label = XtNameToWidget(box, l.name)) setLabelText(label, drapeMessage(l.message));
        return;
    }
    // Points at the stored colour itself, so the writes below change the setting directly.
    int *colour = displayColourOf(n, drapeCustomColour);
    Widget box = dialog();
    if (!colour || !box) return;
    if (n % 2 == 1) {
        // The values go in before the dialog is managed, so it opens on the current colour.
        XtVaSetValues(box, "redValue", colour[0], "greenValue", colour[1], "blueValue", colour[2], nullptr);
        XtManageChild(box);
        return;
    }
    int rgb[3] = {0, 0, 0};
    XtVaGetValues(box, "redValue", &rgb[0], "greenValue", &rgb[1], "blueValue", &rgb[2], nullptr);
    // Keeps each part in 0..255: 300 is stored as 255 and -5 as 0.
    for (int k = 0; k < 3; k++) colour[k] = std::clamp(rgb[k], 0, 255);
    switch (displayColourFollowUp(n)) {
    case 1: applyDisplayColours(1, 1); break;
    case 2: showCustomColourText(); break;
    case 3:
        renderDrape();  // the holes show the new colour
        applyDisplayColours(1, 1);
        // Comes after applyDisplayColours, which may set the transparency colour too; the colour
        // just chosen must be the last one set.
        setTransparencyRGB(colour[0], colour[1], colour[2]);
        break;
    default: break;
    }
}
