// mantel's main window: its set-up after widget creation, the window title,
// the widget table and the callbacks of the program's own (close, the
// information window, the help menu).
#include "drape/mantel.h"

#include "drape/configuration.h"
#include "drape/display_colours_x.h"
#include "drape/files.h"
#include "drape/help.h"
#include "drape/labels.h"
#include "drape/undo.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "motifc/layer.h"
#include "motifc/textutil.h"
#include "motifc/xhelpers.h"

#include <Xm/XmAll.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

DrapeColour drapeColourGrey{128, 128, 128, 0};
DrapeColour drapeColourLightGrey{220, 220, 220, 0};
DrapeColour drapeColourWhite{255, 255, 255, 0};
DrapeColour drapeColourBlack{0, 0, 0, 0};
int drapeCustomColour[3] = {128, 128, 128};
unsigned char drapeBitCounts[256];

namespace {

void setButtonTexts(Widget dialog)
{
    if (!dialog) return;
    setXmStringResource(dialog, XmNokLabelString, drapeMessage(54));
    setXmStringResource(dialog, XmNcancelLabelString, drapeMessage(8));
    setXmStringResource(dialog, XmNhelpLabelString, drapeMessage(4));
}

}  // namespace

bool initDrapeMainWindow()
{
    libInitColors();
    if (Widget fsb = drapeWidget(kWidgetFileSelection)) {
        setXmStringResource(fsb, XmNfileListLabelString, drapeMessage(7));
        setXmStringResource(fsb, XmNselectionLabelString, drapeMessage(135));
        setXmStringResource(fsb, XmNapplyLabelString, drapeMessage(131));
        setXmStringResource(fsb, XmNnoMatchString, drapeMessage(132));
        setXmStringResource(fsb, XmNfilterLabelString, drapeMessage(461));
        setXmStringResource(fsb, XmNdirListLabelString, drapeMessage(699));
        setButtonTexts(fsb);
        // Its filter and name fields take the set-up of every text field of
        // the program, the Ctrl+A/C/V/X keys of the start-up resources.
    }
    for (int id = kWidgetHelpDialog; id <= kWidgetInformationDialog; id++) setButtonTexts(drapeWidget(id));
    setImageZoom(1);
    setOldImageZoom(1);
    setFullImage(false);
    setFullImageSize(1, 1);
    for (int i = 0; i < 256; i++) {
        int n = 0;
        for (int b = i; b; b >>= 1) n += b & 1;
        drapeBitCounts[i] = static_cast<unsigned char>(n);
    }
    for (DrapeColour *c : {&drapeColourGrey, &drapeColourLightGrey, &drapeColourWhite, &drapeColourBlack})
        pixelFromRgb(c);
    libInitColors();  // the default display colours
    applyDisplayColours(0, 0);
    showCustomColourText();
    return true;
}

void updateDrapeWindowTitle(const char *fileName, int mode)
{
    if (mode != 1) return;
    Widget top = drapeWidget(kWidgetTopLevel);
    if (!top || !XtIsRealized(top)) return;
    std::string title = drapeTitleString();
    if (getShowImageData() && getImageX() > 0) {
        std::string name;
        if (fileName) {
            name = drapeSettings().pathInTitle ? fileName : baseName(fileName);
            size_t dot = name.size() > 7 ? name.size() - 6 : std::string::npos;
            if (dot != std::string::npos && name[dot] == '.') name.resize(dot);
        }
        // The zoom as the layer's numbers show: at most one decimal, as the
        // weaving program's design window titles its zoom (33.3%, 200%).
        char text[96];
        snprintf(text, sizeof text, " (%dx%d) %s%%", getImageX(), getImageY(), formatFloat(getZoom() * 100.0, 1));
        title += ": " + name + text;
    }
    Widget shell = top;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    if (!shell) return;
    XtVaSetValues(shell, XmNtitle, title.c_str(), nullptr);  // the classic name
    setWindowTitleProperty(XtWindow(shell), title.c_str());
}

void getWidgetIDCB(Widget w, XtPointer client, XtPointer)
{
    const char *c = static_cast<const char *>(client);
    char *end = nullptr;
    long n = c ? strtol(c, &end, 10) : -1;
    if (!c || end == c || *end || n < 0 || n >= kDrapeWidgetCount) {
        printf("error getWidgetIDCB: %s\n", c ? c : "");
        return;
    }
    drapeWidgets[n] = w;
}

namespace {

void endDrapeRun()
{
    printf("%s: Closing time.\n", drapeTitleString().c_str());
    // Closing the notice of an unusable display ends the run as a failure.
    DrapeDisplay &d = drapeDisplay;
    bool usable = d.visual && d.visual->c_class == TrueColor && d.depth % 8 == 0;
    exitDrapeProgramWith(usable ? 0 : 1);
}

}  // namespace

// Client "0" (File > Exit, the window manager's close) asks first when the
// drape was changed since it was saved; "1", "2", "3" answer that question
// (don't save, save, cancel); without client data (the OK of a fatal
// notice) the program ends at once.
void deleteWindowCB(Widget, XtPointer client, XtPointer)
{
    const char *c = static_cast<const char *>(client);
    int what = c && *c ? atoi(c) : -1;
    if (what >= 1 && what <= 3) return answerLosingWork(what);
    if (what == 0 && askBeforeLosingWork(drapeMessage(1143), endDrapeRun)) return;
    endDrapeRun();
}

void showInfoDlgCB(Widget, XtPointer, XtPointer)
{
    if (Widget w = drapeWidget(kWidgetInfoWindow)) XtManageChild(w);
}

void oddCB(Widget, XtPointer client, XtPointer)
{
    const char *c = static_cast<const char *>(client);
    int n = c ? atoi(c) : -1;
    if (n == 0 || n == 1) {
        startDrapeHelpProgram(n);
    } else if (n == 2) {
        if (Widget w = drapeWidget(kWidgetAboutLabel))
            setLabelText(w, drapeAboutText(drapeUsingShm && drapeShmPixmaps, drapeShmPixmaps).c_str());
    }
}
