// The X side of the card files: "Write card" of the Loom menu and the loom
// output dialog.
#include "jacquard/card_files_x.h"

#include <Xm/Xm.h>
#include <Xm/TextF.h>

#include "jacquard/card_writer.h"
#include "motifc/layer.h"
#include "pending/pending.h"
#include "shell/quillo.h"
#include "shell/slots.h"

// A card written into a temporary file for sending; removed at exit while
// the flag is set.
TemporaryCardFile temporaryCardFile = {{0}, 0};

void writeCardWcCB(Widget w, XtPointer client, XtPointer call) {
    // The card name is what the dialog's field holds now.
    if (Widget field = slot(kSlotCardName)) {
        char *text = XmTextFieldGetString(field);
        loomCardName = text ? text : "";
        XtFree(text);
    }
    if (!writeCardCB(w, client, call)) showMessageBox(slot(kSlotErrorDialog), cardWriterRefusal());
}
