// TabBook: a Motif manager that shows one of several pages and a row of tabs
// to choose it. Tabs are push buttons made children of the tab book; pages are
// manager widgets, which the tab book moves into its inner bulletin board
// "TabBookClip".
//
// Resources: "autoManage" (Boolean, True), "activePage" (int, 1, counted from
// 1 in creation order), "newPageCallback," (called before the page changes).
// Constraint resources of every child: "resizeChild" (0 keep, 1 height, 2
// width, 3 both follow the page area) and "anchorChild" (0..8, default 2).
#pragma once
#include <X11/Intrinsic.h>

extern WidgetClass tabBookWidgetClass;

constexpr int kTabBookNewPageReason = 202;

// The call data of "newPageCallback,".
struct TabBookCallbackStruct {
    long reason;
    XEvent *event;
    long previousPage;
    long newPage;
    Widget tab;
    long refuse;  // a callback sets it non-zero to keep the current page
    long unused1;
    long unused2;
};

// The Wc constructor "XmCreateTabBook" creates the widget with this call.
Widget createTabBookWidget(Widget parent, String name, ArgList args, Cardinal nargs);

// Layout facts for tests and callers.
Widget tabBookClip(Widget tabBook);
Widget tabBookCurrentPage(Widget tabBook);
Widget tabBookCurrentTab(Widget tabBook);
