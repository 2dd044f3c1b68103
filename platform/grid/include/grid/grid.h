// The grid widget calls of the programs. For now XmLCreateGrid makes an Xbae
// matrix; the grid resources the programs set are added as the grid issues
// land.
#pragma once
#include <X11/Intrinsic.h>

Widget XmLCreateGrid(Widget parent, String name, ArgList args, Cardinal nargs);
