// The variants window's Wc callback and button update, apart from the window
// (see variants_x.h).
#include "colour/variants_x.h"
#include "colour/variants.h"
#include "shell/quillo.h"

void variantsCB(Widget w, XtPointer client, XtPointer) {
    // Without the main window (the tools) the table follows a changed count.
    if (!topLevel) {
        const char *s = static_cast<const char *>(client);
        if (s && s[0] == '1' && (s[1] == 0 || s[1] == ' ')) rebuildVariantTable();
        return;
    }
    variantsAction(w, client);
}

void updateVariantButtons() { updateVariantButtonsNow(); }
