// The file dialog's size line of the texture (kind 29) with the state of
// the panel's texture controls; alone, so that a program may put its own.
#include <string>

#include <Xm/FileSB.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "fabric/file_dialog.h"
#include "fabric/image_exports.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"

Widget textureFormatMenu();

namespace {

void setToggle(Widget w, int on) {
    if (w && XmIsToggleButton(w) && XmToggleButtonGetState(w) != Boolean(on)) XmToggleButtonSetState(w, on, False);
}

}  // namespace

void updateExportSizeInfo() {
    const int format = textureFormat;
    const int alpha = *imageExportLinks.alpha, grey = *imageExportLinks.reduceColours;
    const std::string text = exportSizeLabelText(format, alpha, grey);
    if (Widget fsb = slot(kSlotFileSelection))
        if (Widget label = XmFileSelectionBoxGetChild(fsb, XmDIALOG_SELECTION_LABEL)) setLabelText(label, text.c_str());
    // Alpha and a palette are for PNG and TIFF. Mend: the palette toggle is
    // sensitive while alpha is off, not while the palette setting is off:
    // greyed out once switched on, the user could never switch it off again
    // (a choice that cannot be undone). With alpha on it decides nothing,
    // as alpha makes the image four bytes a pixel.
    Widget a = slot(354), g = slot(652);
    setToggle(a, alpha);
    setToggle(g, grey);
    if (a) XtSetSensitive(a, format != 0);
    if (g) XtSetSensitive(g, format != 0 && !alpha);
    if (Widget menu = textureFormatMenu()) setOptionMenuIndex(menu, format);
}

