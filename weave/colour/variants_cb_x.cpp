// The variants window's Wc callback and button update, apart from the window
// (see variants_x.h).
#include "colour/variants_x.h"

void variantsCB(Widget w, XtPointer client, XtPointer) { variantsAction(w, client); }

void updateVariantButtons() { updateVariantButtonsNow(); }
