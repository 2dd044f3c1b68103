#include "grid/grid.h"
#include <Xbae/Matrix.h>

Widget XmLCreateGrid(Widget parent, String name, ArgList args, Cardinal nargs) {
    if (!parent) return nullptr;
    return XtCreateWidget(name, xbaeMatrixWidgetClass, parent, args, nargs);
}
