// The follow-up of the selection spin entries: the entry whose text field
// changed runs selectionFieldChanged. Kept in its own file so that a program
// or test with its own follow-up links without this one.
#include <X11/Intrinsic.h>

#include "shell/spinentries.h"
#include "weave_editor/selection_fields.h"

void numericWeaveKey(Widget w) {
    if (!spinEntries || !w) return;
    for (int n = 39; n <= 50; ++n)
        if (spinEntries[n].text == w || spinEntries[n].up == w || spinEntries[n].down == w) {
            selectionFieldChanged(n);
            return;
        }
}
