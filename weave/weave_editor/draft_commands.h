// The draft commands of the weave editor (checkWeaveCB codes) and the shaft
// highlight.
#pragma once

#include "weave_editor/xt_types.h"

// The two most similar shafts marked by code 4; -1 when none.
extern int shaftHighlight[2];

// Client data: the command code as decimal text.
void checkWeaveCB(Widget w, XtPointer clientData, XtPointer callData);
// Replaces every threading value t by map[t] (map at least `shafts` long) and
// refills the lifting-plan column of every reached shaft from its first end.
void renumberShafts(const int *map);
void clearShaftHighlight();
// Draws the highlight over the weave editor (the window's painter).
void drawShaftHighlight();
