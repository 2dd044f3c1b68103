// The tab book widget class (see motifc/tabbook.h).
#include "motifc/tabbook.h"

#include <Xm/BulletinBP.h>
#include <Xm/PushB.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// Implements a Motif manager that shows push buttons as a row of tabs and, below them, the manager
// child whose number matches the chosen tab. Push buttons stay direct children, while pages are
// moved on insertion into an inner bulletin board, the clip, so tabs and pages are two lists
// matched by position. A click or a new activePage goes through selectTab, which asks the
// callbacks first and then swaps the pages. Geometry runs through layoutTabbook, which measures
// everything and asks the parent for room, and layoutPages, which only places the pages in the
// size at hand. Both share the sizes kept in this record, and the drawing code reads them too.
struct TabBookPart {
    Boolean autoManage;
    // Counts from 1, as do the numbers given to callbacks; tab n belongs to page n.
    int activePage;
    XtCallbackList newPageCallback;
    // Layout constants.
    Dimension tabTop, tabIndent, tabGap, tabPad, margin;
    // Height of the tallest tab plus tabTop. The frame's upper line is drawn one pixel below it,
    // and the clip starts a margin below it.
    Dimension tabRowHeight;
    // The size wanted by the last full layout, which QueryGeometryTabbook reports to the parent.
    Dimension prefWidth, prefHeight;
    // The size the frame was last laid out for. It may lag behind the core size, and Resize relies
    // on that to erase the old frame.
    Dimension layoutWidth, layoutHeight;
    Boolean layoutDone;
    // True until the first ChangeManagedTabbook, which picks the visible page and reports it once.
    Boolean firstChangeManaged;
    Widget currentTab;
    // Null when there is no page with the active number, for instance with three tabs and two
    // pages.
    Widget currentPage;
    int previousPage;
    int tabCount, pageCount;
    Pixel background, foreground, topShadow, bottomShadow;
    GC bgGC, fgGC, topGC, bottomGC;
    // Null until InitializeTabbook has created it. InsertChild uses that to tell the clip itself
    // from a page.
    Widget clip;
    // Set while layoutTabbook runs, because configuring children or asking the parent can lead
    // back into the geometry code.
    Boolean inLayout;
};

// The parts must follow the class chain from Core down to XmBulletinBoard, with the book's own
// part last, since the superclass methods find their fields by offset in the same record.
struct TabBookRec {
    CorePart core;
    CompositePart composite;
    ConstraintPart constraint;
    XmManagerPart manager;
    XmBulletinBoardPart bulletin_board;
    TabBookPart tab_book;
};
using TabBookWidget = TabBookRec *;

struct TabBookConstraintPart {
    // Bit mask read by layoutPages: 1 stretches the page to the clip's height, 2 to its width, 3
    // does both, and 0 keeps the page's own size.
    int resizeChild;
    // 0 centres the page and 1 to 8 pick an edge or corner, as the switch in layoutPages shows.
    // Any other value leaves the page where it is.
    int anchorChild;
};
// Xt allocates this record when a child is created, by the class of the parent it was created in.
// A page therefore keeps its book constraints after InsertChild has moved it into the clip.
struct TabBookConstraintRec {
    XmManagerConstraintPart manager;
    XmBulletinBoardConstraintPart bulletin_board;
    TabBookConstraintPart tab_book;
};

struct TabBookClassPart {
    XtPointer extension;
};
struct TabBookClassRec {
    CoreClassPart core_class;
    CompositeClassPart composite_class;
    ConstraintClassPart constraint_class;
    XmManagerClassPart manager_class;
    XmBulletinBoardClassPart bulletin_board_class;
    TabBookClassPart tab_book_class;
};

TabBookWidget TB(Widget w) { return reinterpret_cast<TabBookWidget>(w); }
// Valid only for widgets created as children of a book, since the cast assumes a
// TabBookConstraintRec behind core.constraints.
TabBookConstraintPart *constraintOf(Widget child) {
    return &reinterpret_cast<TabBookConstraintRec *>(child->core.constraints)->tab_book;
}

#define TB_OFFSET(field) XtOffsetOf(TabBookRec, tab_book.field)
// XmRImmediate takes the default from the address field itself, so autoManage starts True and
// activePage starts at 1, which makes the first tab and page inserted the current ones.
XtResource resourcesTabbook[] = {
    {const_cast<String>("autoManage"), const_cast<String>("AutoManage"), XmRBoolean, sizeof(Boolean),
     TB_OFFSET(autoManage), XmRImmediate, (XtPointer)True},
    {const_cast<String>("activePage"), const_cast<String>("ActivePage"), XmRInt, sizeof(int), TB_OFFSET(activePage),
     XmRImmediate, (XtPointer)1},
    {const_cast<String>("newPageCallback,"), const_cast<String>("NewPageCallback,"), XmRCallback,
     sizeof(XtCallbackList), TB_OFFSET(newPageCallback), XmRImmediate, nullptr},
};
#define TBC_OFFSET(field) XtOffsetOf(TabBookConstraintRec, tab_book.field)
// By default a page keeps its own size and sits centred at the top of the clip.
XtResource constraintResources[] = {
    {const_cast<String>("resizeChild"), const_cast<String>("ResizeChild"), XmRInt, sizeof(int),
     TBC_OFFSET(resizeChild), XmRImmediate, (XtPointer)0},
    {const_cast<String>("anchorChild"), const_cast<String>("AnchorChild"), XmRInt, sizeof(int),
     TBC_OFFSET(anchorChild), XmRImmediate, (XtPointer)2},
};

// Compares the exact class, so a widget of a class derived from the push button is no tab, and
// InsertChild does not accept it as one.
bool isTab(Widget w) { return XtClass(w) == xmPushButtonWidgetClass; }

// Gives the tabs in child order, whether managed or not. Tabs already marked for destruction are
// left out, so the numbers of those behind them close up at once.
std::vector<Widget> tabsOf(Widget w) {
    std::vector<Widget> out;
    CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
    for (Cardinal i = 0; i < c->composite.num_children; i++)
        if (isTab(c->composite.children[i]) && !c->composite.children[i]->core.being_destroyed)
            out.push_back(c->composite.children[i]);
    return out;
}

// Reads the clip's children, not the book's, because InsertChild puts the pages there. Unmanaged
// pages are included, which lets the hidden ones count in numbering and in layout.
std::vector<Widget> pagesOf(Widget w) {
    std::vector<Widget> out;
    Widget clip = TB(w)->tab_book.clip;
    // Without a clip there can be no pages, and the empty list lets callers go on without a test
    // of their own.
    if (!clip) return out;
    CompositeWidget c = reinterpret_cast<CompositeWidget>(clip);
    for (Cardinal i = 0; i < c->composite.num_children; i++) {
        Widget ch = c->composite.children[i];
        if (XtIsSubclass(ch, xmManagerWidgetClass) && !ch->core.being_destroyed) out.push_back(ch);
    }
    return out;
}

// Turns a number counted from 1 into a widget. Numbers outside the list, 0 included, give null, so
// callers can pass an unchecked activePage.
Widget numbered(const std::vector<Widget> &list, int n) {
    return n >= 1 && n <= int(list.size()) ? list[size_t(n - 1)] : nullptr;
}

// The reverse of numbered: the position counted from 1, or 0 when the widget is not in the list.
int numberOf(const std::vector<Widget> &list, Widget w) {
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == w) return int(i) + 1;
    return 0;
}

// The segment under a tab that joins it to the page area (selected) or closes
// the frame (not selected).
void drawTabJoin(Widget w, Widget tab, bool selected) {
    TabBookPart &tb = TB(w)->tab_book;
    if (!tab || !XtIsRealized(w)) return;
    int x = tab->core.x, wd = tab->core.width, T = tb.tabRowHeight;
    // Lies on the same row as the frame's upper line. Drawn in the background colour it opens the
    // frame below the tab, and in the top shadow colour it closes it again.
    XDrawLine(XtDisplay(w), XtWindow(w), selected ? tb.bgGC : tb.topGC, x, T + 1, x + wd + 4, T + 1);
}

// The caller chooses the GCs, so the same lines serve to draw the frame and, with bgGC for both,
// to erase it. It works from layoutWidth and layoutHeight, so an erase has to come before those
// are updated.
void drawFrame(Widget w, GC top, GC bottom) {
    TabBookPart &tb = TB(w)->tab_book;
    Display *d = XtDisplay(w);
    Window win = XtWindow(w);
    int W = tb.layoutWidth, H = tb.layoutHeight, T = tb.tabRowHeight;
    XDrawLine(d, win, top, 1, H + 1, 1, T + 1);
    XDrawLine(d, win, top, 1, T + 1, W - 1, T + 1);
    XDrawLine(d, win, bottom, W - 1, T + 1, W - 1, H - 1);
    XDrawLine(d, win, bottom, W - 1, H - 1, -1, H - 1);
}

void drawAll(Widget w) {
    TabBookPart &tb = TB(w)->tab_book;
    if (!XtIsRealized(w)) return;
    Display *d = XtDisplay(w);
    Window win = XtWindow(w);
    int T = tb.tabRowHeight;
    for (Widget tab : tabsOf(w)) {
        if (!XtIsManaged(tab)) continue;
        int x = tab->core.x, y = tab->core.y, wd = tab->core.width;
        // The outline lies outside the button and cuts its upper right corner. For a tab at x 2, y
        // 2 and 60 wide, the top runs from 1 to 63 on row 1, slants to 67 on row 5, and then drops
        // to the tab row's end.
        XDrawLine(d, win, tb.topGC, x - 1, T, x - 1, y - 1);
        XDrawLine(d, win, tb.topGC, x - 1, y - 1, x + wd + 1, y - 1);
        XDrawLine(d, win, tb.bottomGC, x + wd + 1, y - 1, x + wd + 5, y + 3);
        XDrawLine(d, win, tb.bottomGC, x + wd + 5, y + 3, x + wd + 5, T);
    }
    drawFrame(w, tb.topGC, tb.bottomGC);
    // Has to follow drawFrame, whose upper line runs across the full width and would close the gap
    // under the current tab.
    drawTabJoin(w, tb.currentTab, true);
}

// Places the page area and the pages in it.
void layoutPages(Widget w) {
    TabBookPart &tb = TB(w)->tab_book;
    if (!tb.clip) return;
    // The lower bound of 1 matters because X does not accept windows of zero width or height. With
    // a layout of 400 x 300, a tab row of 27 and a margin of 4, the clip becomes 392 x 265.
    int cw = std::max(1, int(tb.layoutWidth) - 2 * tb.margin);
    int ch = std::max(1, int(tb.layoutHeight) - int(tb.tabRowHeight) - 2 * tb.margin);
    XtConfigureWidget(tb.clip, tb.margin, tb.tabRowHeight + tb.margin, cw, ch, tb.clip->core.border_width);
    for (Widget page : pagesOf(w)) {
        TabBookConstraintPart *c = constraintOf(page);
        int pw = page->core.width, ph = page->core.height, bw = page->core.border_width;
        // The border lies outside a widget's width and height, so it is taken off twice to make
        // the stretched page fit the clip exactly.
        if (c->resizeChild & 1) ph = std::max(1, ch - 2 * bw);
        if (c->resizeChild & 2) pw = std::max(1, cw - 2 * bw);
        int x = page->core.x, y = page->core.y;
        int W = cw, H = ch, ww = pw + 2 * bw, hh = ph + 2 * bw;
        // Positions are relative to the clip and count the border. In a clip of 392 x 265, a page
        // of 200 x 100 without border goes to x 96, y 0 under the default anchor 2. A page larger
        // than the clip gets a negative offset when centred and is cut at both sides.
        switch (c->anchorChild) {
        case 0: x = (W - ww) / 2; y = (H - hh) / 2; break;
        case 1: x = W - ww; y = (H - hh) / 2; break;
        case 2: x = (W - ww) / 2; y = 0; break;
        case 3: x = W - ww; y = 0; break;
        case 4: x = 0; y = 0; break;
        case 5: x = (W - ww) / 2; y = H - hh; break;
        case 6: x = W - ww; y = H - hh; break;
        case 7: x = 0; y = H - hh; break;
        case 8: x = 0; y = (H - hh) / 2; break;
        default: break;
        }
        XtConfigureWidget(page, x, y, pw, ph, bw);
    }
}

// The full layout: it places the tabs in a row, finds the largest page, asks the parent for the
// resulting size and then lays out the pages in whatever size the book has. Hidden pages are
// measured as well, so changing pages does not change the wanted size.
void layoutTabbook(Widget w) {
    TabBookPart &tb = TB(w)->tab_book;
    // A nested call returns at once; the outer layout is still going to place the pages.
    if (tb.inLayout) return;
    tb.inLayout = True;
    std::vector<Widget> tabs = tabsOf(w);
    int x = tb.tabIndent, right = 0, tallest = 0;
    std::vector<XtWidgetGeometry> pref(tabs.size());
    for (size_t i = 0; i < tabs.size(); i++) {
        XtQueryGeometry(tabs[i], nullptr, &pref[i]);
        XtMoveWidget(tabs[i], x, tb.tabTop);
        // Leaves room for the slanted edge drawn to the right of the button. A first tab with a
        // preferred width of 60 starts at 2 and gives right 68, and the next tab starts at 72.
        right = x + pref[i].width + tb.tabIndent + tb.tabPad;
        x = right + tb.tabGap + tb.tabIndent;
        tallest = std::max(tallest, int(pref[i].height));
    }
    tb.tabRowHeight = tallest + tb.tabTop;
    int pageTop = tb.tabRowHeight + tb.margin;
    // Needs a second pass, because the common height is known only after all tabs have been
    // measured.
    for (size_t i = 0; i < tabs.size(); i++)
        XtResizeWidget(tabs[i], tabs[i]->core.width, tallest, tabs[i]->core.border_width);
    int widest = 0, tallestPage = 0;
    for (Widget page : pagesOf(w)) {
        XtWidgetGeometry g;
        XtQueryGeometry(page, nullptr, &g);
        // With a tab row of 27 and a page of 300 x 200, widest is 304 and tallestPage 231, so the
        // book wants at least 308 x 235. layoutPages takes the same margins off again and arrives
        // at a clip of 300 x 200.
        widest = std::max(widest, int(g.width) + tb.margin);
        tallestPage = std::max(tallestPage, int(g.height) + pageTop);
    }
    // The page maxima hold one margin already; the other side adds the second.
    tb.prefWidth = std::max(right, widest) + tb.margin;
    tb.prefHeight = std::max(tallest, tallestPage) + tb.margin;
    if (tb.prefWidth != w->core.width || tb.prefHeight != w->core.height) {
        Dimension rw, rh;
        // The answer is not examined, and a compromise in rw and rh is not taken up. What counts
        // is the core size afterwards, which is copied below.
        XtMakeResizeRequest(w, tb.prefWidth, tb.prefHeight, &rw, &rh);
    }
    // Must come after the request and before layoutPages, which computes the clip from these two
    // fields.
    tb.layoutWidth = w->core.width;
    tb.layoutHeight = w->core.height;
    layoutPages(w);
    tb.layoutDone = True;
    tb.inLayout = False;
}

// Switches to a tab after asking the newPageCallback list. A null tab, the current tab or one not
// in the book's list changes nothing and calls nobody.
void selectTab(Widget w, Widget tab, XEvent *event) {
    TabBookPart &tb = TB(w)->tab_book;
    if (!tab || tab == tb.currentTab) return;
    std::vector<Widget> tabs = tabsOf(w);
    int number = numberOf(tabs, tab);
    if (!number) return;
    TabBookCallbackStruct data{kTabBookNewPageReason, event, tb.activePage, number, tab, 0, 0, 0};
    // Runs before any state changes, so listeners still find the old page in place. A listener
    // that sets refuse in the data leaves the book exactly as it was.
    XtCallCallbackList(w, tb.newPageCallback, &data);
    if (data.refuse) return;
    // Uses currentTab while it still names the old tab, so this has to precede the assignment
    // below.
    drawTabJoin(w, tb.currentTab, false);
    drawTabJoin(w, tab, true);
    tb.previousPage = tb.activePage;
    // The old page goes before the new one comes, so the two are not managed together during the
    // change. Without autoManage, showing pages is left to the callbacks.
    if (tb.autoManage && tb.currentPage) XtUnmanageChild(tb.currentPage);
    tb.activePage = number;
    tb.currentTab = tab;
    // Matches by position only: the third tab brings the third page, and null if there are fewer
    // pages.
    tb.currentPage = numbered(pagesOf(w), number);
    if (tb.autoManage && tb.currentPage) XtManageChild(tb.currentPage);
}

// The client data is the book, registered in InsertChild, and the widget argument is the pressed
// button.
void tabActivated(Widget tab, XtPointer client, XtPointer call) {
    auto *cb = static_cast<XmAnyCallbackStruct *>(call);
    selectTab(static_cast<Widget>(client), tab, cb ? cb->event : nullptr);
}

void InitializeTabbook(Widget, Widget w, ArgList, Cardinal *) {
    TabBookPart &tb = TB(w)->tab_book;
    tb.tabTop = 2;
    tb.tabIndent = 2;
    tb.tabGap = 2;
    tb.tabPad = 4;
    tb.margin = 4;
    tb.tabRowHeight = 0;
    tb.prefWidth = tb.prefHeight = 0;
    tb.layoutWidth = tb.layoutHeight = 0;
    tb.layoutDone = False;
    tb.firstChangeManaged = True;
    tb.currentTab = tb.currentPage = nullptr;
    tb.previousPage = 0;
    tb.tabCount = tb.pageCount = 0;
    tb.inLayout = False;
    // Must be null before the clip is created below, because creating it calls InsertChild, which
    // takes the clip for itself only while this field is null.
    tb.clip = nullptr;
    tb.background = w->core.background_pixel;
    XmGetColors(XtScreen(w), w->core.colormap, tb.background, &tb.foreground, &tb.topShadow, &tb.bottomShadow,
                nullptr);
    XGCValues v;
    // Relies on tabIndent having been set above.
    v.line_width = tb.tabIndent;
    v.fill_style = FillSolid;
    XtGCMask mask = GCForeground | GCLineWidth | GCFillStyle;
    v.foreground = tb.background;
    // XtGetGC hands out shared, read-only GCs, so the code uses one for each colour instead of
    // changing the foreground of a single one.
    tb.bgGC = XtGetGC(w, mask, &v);
    v.foreground = tb.foreground;
    tb.fgGC = XtGetGC(w, mask, &v);
    v.foreground = tb.topShadow;
    tb.topGC = XtGetGC(w, mask, &v);
    v.foreground = tb.bottomShadow;
    tb.bottomGC = XtGetGC(w, mask, &v);
    Arg args[2];
    XtSetArg(args[0], XmNmarginWidth, 0);
    XtSetArg(args[1], XmNmarginHeight, 0);
    // The clip is inserted into the book before this assignment takes effect. Manager children
    // inserted from then on are pages and go into the clip.
    tb.clip = XtCreateManagedWidget("TabBookClip", xmBulletinBoardWidgetClass, w, args, 2);
}

// Each XtGetGC in InitializeTabbook is paired with a release here, and a GC added there needs one
// too. The clip is a child, so Xt destroys it along with the book.
void DestroyTabbook(Widget w) {
    TabBookPart &tb = TB(w)->tab_book;
    XtReleaseGC(w, tb.bgGC);
    XtReleaseGC(w, tb.fgGC);
    XtReleaseGC(w, tb.topGC);
    XtReleaseGC(w, tb.bottomGC);
}

// Sorts new children by class: push buttons become tabs, managers become pages inside the clip,
// and anything else is reported through XtAppError.
void InsertChild(Widget child) {
    Widget w = XtParent(child);
    TabBookPart &tb = TB(w)->tab_book;
    XtWidgetProc superInsert =
        reinterpret_cast<CompositeWidgetClass>(xmBulletinBoardWidgetClass)->composite_class.insert_child;
    if (isTab(child)) {
        superInsert(child);
        tb.tabCount++;
        XtVaSetValues(child, XmNhighlightThickness, 0, XmNshadowThickness, 0, nullptr);
        XtAddCallback(child, XmNactivateCallback, tabActivated, w);
        // Makes the tab current once its count reaches activePage. With activePage 2, the second
        // tab inserted is chosen, without a callback at this point.
        if (tb.tabCount == tb.activePage) tb.currentTab = child;
        return;
    }
    if (XtIsSubclass(child, xmManagerWidgetClass)) {
        if (!tb.clip) {  // the page area itself
            superInsert(child);
            return;
        }
        tb.pageCount++;
        if (tb.pageCount == tb.activePage) tb.currentPage = child;
        // The parent must be changed before the clip's insert_child runs, because that method
        // finds the composite to insert into through the child's parent. From here on, managing
        // the page involves the clip instead of the book.
        child->core.parent = tb.clip;
        reinterpret_cast<CompositeWidgetClass>(XtClass(tb.clip))->composite_class.insert_child(child);
        return;
    }
    XtAppError(XtWidgetToApplicationContext(w), "TabBook: Only Buttons and manager widgets may be children of TabBook");
}

// Xt first calls this when the book is being realized, not for each child managed before that. By
// then the tabs and pages created so far are known, so the starting page can be picked.
void ChangeManagedTabbook(Widget w) {
    TabBookPart &tb = TB(w)->tab_book;
    layoutTabbook(w);
    if (tb.firstChangeManaged) {
        // Cleared before pages are managed and callbacks run, so that a nested call does not
        // repeat the first-time work.
        tb.firstChangeManaged = False;
        if (tb.autoManage) {
            std::vector<Widget> pages = pagesOf(w);
            for (size_t i = 0; i < pages.size(); i++) {
                if (int(i) + 1 == tb.activePage)
                    XtManageChild(pages[i]);
                else
                    XtUnmanageChild(pages[i]);
            }
        }
        // Announces the starting page with 0 as the previous page and no event. Unlike in
        // selectTab, refuse is not read afterwards.
        TabBookCallbackStruct data{kTabBookNewPageReason, nullptr, 0, tb.activePage, tb.currentTab, 0, 0, 0};
        XtCallCallbackList(w, tb.newPageCallback, &data);
    }
    XmeNavigChangeManaged(w);
}

// Fits the frame and pages to a size the parent has set. It does not go through layoutTabbook, so
// the tabs stay put and no new size is requested from within a resize.
void Resize(Widget w) {
    TabBookPart &tb = TB(w)->tab_book;
    // Erases the frame at its old place, so it must run before the layout size is replaced. A
    // height of 0 means that no layout has been made yet and there is nothing to erase.
    if (XtIsRealized(w) && tb.layoutHeight != 0) drawFrame(w, tb.bgGC, tb.bgGC);
    bool larger = w->core.width > tb.layoutWidth || w->core.height > tb.layoutHeight;
    tb.layoutWidth = w->core.width;
    tb.layoutHeight = w->core.height;
    // A window that only shrinks may get no Expose event, so the frame is drawn here. If either
    // side grew, the newly exposed area brings RedisplayTabbook.
    if (!larger && XtIsRealized(w)) drawFrame(w, tb.topGC, tb.bottomGC);
    layoutPages(w);
}

void RedisplayTabbook(Widget w, XEvent *event, Region) {
    // Waits for the last Expose of a series, since drawAll redraws everything anyway. A call
    // without an event draws at once.
    if (event && event->type == Expose && event->xexpose.count != 0) return;
    drawAll(w);
}

// Handles a change of activePage made through XtSetValues. A number without a tab is dropped: with
// three tabs, setting 5 while 2 is active leaves 2.
Boolean SetValuesTabbook(Widget old, Widget, Widget w, ArgList, Cardinal *) {
    TabBookPart &o = TB(old)->tab_book;
    TabBookPart &tb = TB(w)->tab_book;
    if (o.activePage != tb.activePage) {
        int wanted = tb.activePage;
        Widget tab = numbered(tabsOf(w), wanted);
        if (tb.layoutDone && XtIsRealized(w)) {
            // The record already holds the wanted number. The old one is put back so that
            // selectTab reports the right previous page, and so that a refusal leaves the old
            // number standing.
            tb.activePage = o.activePage;
            if (tab) selectTab(w, tab, nullptr);
        } else if (tab) {
            // Before the book is laid out and realized, only the pointers follow the new number
            // and no callback runs here. If the first ChangeManagedTabbook is still to come, it
            // reports the page.
            tb.currentTab = tab;
            tb.currentPage = numbered(pagesOf(w), wanted);
        } else {
            tb.activePage = o.activePage;
        }
    }
    // No redisplay is asked for, because selectTab has already redrawn the joins below the two
    // tabs.
    return False;
}

XtGeometryResult QueryGeometryTabbook(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *answer) {
    TabBookPart &tb = TB(w)->tab_book;
    // The preferred size is unknown until a layout has been made, so the first query may make one,
    // including its resize request to the parent.
    if (!tb.layoutDone) layoutTabbook(w);
    answer->request_mode = CWWidth | CWHeight;
    answer->width = tb.prefWidth;
    answer->height = tb.prefHeight;
    // Yes requires that the parent proposed both sides and that both match. For a wanted size of
    // 308 x 235, a proposal of the width alone gets No if the book already has that size, and
    // Almost otherwise.
    if ((proposed->request_mode & (CWWidth | CWHeight)) == (CWWidth | CWHeight) && proposed->width == tb.prefWidth &&
        proposed->height == tb.prefHeight)
        return XtGeometryYes;
    if (tb.prefWidth == w->core.width && tb.prefHeight == w->core.height) return XtGeometryNo;
    return XtGeometryAlmost;
}

XtGeometryResult GeometryManagerTabbook(Widget child, XtWidgetGeometry *request, XtWidgetGeometry *) {
    Widget w = XtParent(child);
    // Children may ask only for a size. A request that also names a position, border or stacking
    // is refused whole, since the layout decides where tabs and the clip go.
    if (request->request_mode & ~(CWWidth | CWHeight | XtCWQueryOnly)) return XtGeometryNo;
    Dimension nw = (request->request_mode & CWWidth) ? request->width : child->core.width;
    Dimension nh = (request->request_mode & CWHeight) ? request->height : child->core.height;
    if (nw == child->core.width && nh == child->core.height) return XtGeometryNo;
    if ((request->request_mode & XtCWQueryOnly) || !isTab(child)) {
        // The page area asks for room for a page that grew (controls shown
        // on it after the book was laid out): the book asks its parent for
        // the size of its largest page and places the page area again.
        // Mended, where the page area's requests would be answered yes
        // without change: the controls shown late (the setup window's
        // pages, which the user mode and the unit system fill after the
        // first layout) would stay cut off below the page area, out of the
        // user's reach.
        TabBookPart &tb = TB(w)->tab_book;
        if (child == tb.clip && !(request->request_mode & XtCWQueryOnly) && tb.layoutDone && !tb.inLayout) {
            layoutTabbook(w);
            // Done tells Xt that the new geometry is already in place, as layoutTabbook has
            // configured the clip itself.
            return XtGeometryDone;
        }
        return XtGeometryYes;
    }
    // A geometry manager that answers yes has to store the new size in the child itself; Xt then
    // brings the child's window into line.
    child->core.width = nw;
    child->core.height = nh;
    TabBookPart &tb = TB(w)->tab_book;
    // Clears down to and including the row of the frame's upper line, using the old row height.
    // The final True makes the server send Expose events, through which the tab outlines are drawn
    // again at their new places.
    if (XtIsRealized(w)) XClearArea(XtDisplay(w), XtWindow(w), 0, 0, w->core.width, tb.tabRowHeight + 2, True);
    layoutTabbook(w);
    return XtGeometryYes;
}

// Nothing is laid out here, so a changed resizeChild or anchorChild shows only when layoutPages
// next runs.
Boolean ConstraintSetValues(Widget, Widget, Widget, ArgList, Cardinal *) { return False; }

// The XtInherit entries are filled in from the superclass when the class is initialized.
// insert_child is the book's own, which is why InsertChild fetches the bulletin board's method by
// hand. constraint_size must cover the whole TabBookConstraintRec, or constraintOf would reach
// past the memory allocated for a child.
TabBookClassRec tabBookClassRec = {
    {
        /* superclass */ reinterpret_cast<WidgetClass>(&xmBulletinBoardClassRec),
        /* class_name */ const_cast<String>("TabBook"),
        /* widget_size */ sizeof(TabBookRec),
        /* class_initialize */ nullptr,
        /* class_part_initialize */ nullptr,
        /* class_inited */ False,
        /* initialize */ InitializeTabbook,
        /* initialize_hook */ nullptr,
        /* realize */ XtInheritRealize,
        /* actions */ nullptr,
        /* num_actions */ 0,
        /* resources */ resourcesTabbook,
        /* num_resources */ XtNumber(resourcesTabbook),
        /* xrm_class */ NULLQUARK,
        /* compress_motion */ True,
        /* compress_exposure */ XtExposeCompressMaximal,
        /* compress_enterleave */ True,
        /* visible_interest */ False,
        /* destroy */ DestroyTabbook,
        /* resize */ Resize,
        /* expose */ RedisplayTabbook,
        /* set_values */ SetValuesTabbook,
        /* set_values_hook */ nullptr,
        /* set_values_almost */ XtInheritSetValuesAlmost,
        /* get_values_hook */ nullptr,
        /* accept_focus */ nullptr,
        /* version */ XtVersion,
        /* callback_private */ nullptr,
        /* tm_table */ XtInheritTranslations,
        /* query_geometry */ QueryGeometryTabbook,
        /* display_accelerator */ nullptr,
        /* extension */ nullptr,
    },
    {
        /* geometry_manager */ GeometryManagerTabbook,
        /* change_managed */ ChangeManagedTabbook,
        /* insert_child */ InsertChild,
        /* delete_child */ XtInheritDeleteChild,
        /* extension */ nullptr,
    },
    {
        /* resources */ constraintResources,
        /* num_resources */ XtNumber(constraintResources),
        /* constraint_size */ sizeof(TabBookConstraintRec),
        /* initialize */ nullptr,
        /* destroy */ nullptr,
        /* set_values */ ConstraintSetValues,
        /* extension */ nullptr,
    },
    {
        /* translations */ XtInheritTranslations,
        /* syn_resources */ nullptr,
        /* num_syn_resources */ 0,
        /* syn_constraint_resources */ nullptr,
        /* num_syn_constraint_resources */ 0,
        /* parent_process */ XmInheritParentProcess,
        /* extension */ nullptr,
    },
    {
        /* always_install_accelerators */ False,
        /* geo_matrix_create */ nullptr,
        /* focus_moved_proc */ XmInheritFocusMovedProc,
        /* extension */ nullptr,
    },
    {nullptr},
};

}  // namespace

WidgetClass tabBookWidgetClass = reinterpret_cast<WidgetClass>(&tabBookClassRec);

// The book is returned unmanaged, so the caller still has to manage it.
Widget createTabBookWidget(Widget parent, String name, ArgList args, Cardinal nargs) {
    return XtCreateWidget(name, tabBookWidgetClass, parent, args, nargs);
}

// Gives null for a widget of another class, but w itself must not be null, because the class test
// reads it.
Widget tabBookClip(Widget w) { return XtIsSubclass(w, tabBookWidgetClass) ? TB(w)->tab_book.clip : nullptr; }
// Can also be null for a real book, when no page has the active number.
Widget tabBookCurrentPage(Widget w) {
    return XtIsSubclass(w, tabBookWidgetClass) ? TB(w)->tab_book.currentPage : nullptr;
}
Widget tabBookCurrentTab(Widget w) {
    return XtIsSubclass(w, tabBookWidgetClass) ? TB(w)->tab_book.currentTab : nullptr;
}
