// Stand-ins: region undo and redo. They do nothing yet;
// the issue that builds this area replaces them and deletes this file.

#include "drape/pending.h"

void initUndoStacks() {}
void doUnRedoCB(Widget, XtPointer, XtPointer) {}
