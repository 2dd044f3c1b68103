// Weave-menu entries of the basic weaves: "N" basic weave type N, "s N" the
// satin and "t N" the twill of N times the ends.
#include <cstdio>
#include <cstdlib>

#include "weave_editor/basic_weaves.h"
#include "weave_editor/xt_types.h"

void basicWeaveCB(Widget, XtPointer client, XtPointer) {
    const char *text = static_cast<const char *>(client);
    if (!text) return;
    if (text[0] == 's' || text[0] == 't') {
        makeSatinWeave(text[0] == 's' ? 1 : 0, std::atoi(text + 1));
        return;
    }
    setBasicWeave(std::atoi(text));
}
