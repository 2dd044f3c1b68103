// The image browser window, shared by the weaving and the drape program:
// browseICB's commands, the icon view's drawing passes, the cursor, keys and
// mouse, the tooltip, the slide show, the icon walk and the icon pass as an
// Xt time-out. The logic is image_browse.cpp and image_browse_io.cpp.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

// The window's one Wc callback: command N (client data "N"), which
// browseICB hands to imageBrowseCommand.
void browseICB(Widget w, XtPointer client, XtPointer call);
void imageBrowseCommand(Widget w, XtPointer client, XtPointer call);
void setupDropDownPositionCB(Widget w, XtPointer client, XtPointer call);
void setImageBrowseMessageWidgets(Widget error, Widget question, Widget information);
// The icon drawing area (window 57) and the list view's search field
// (window 79); each program names them in its window table.
Widget imageBrowseArea();
Widget imageBrowseSearchField();
void showImageBrowseModeWidgets(int flag);
void setImageBrowseRepeat(int flag);
void setImageBrowseFormatFilter(int n);
void reloadCurrentBrowseIcon();

// What the host program gives the browser: its texts and the length of its
// recent lists. Each program sets these before the first command.
struct ImageBrowseHost {
    int (*recentListLength)() = nullptr;
    void (*displayChanged)(int display) = nullptr;  // the program's setting follows
    int (*sharedFolders)() = nullptr;               // new folders open to every user
    Cursor (*dropCursor)() = nullptr;               // the pointer over a folder cell during a drag
    XmFontList (*fontList)() = nullptr;             // the host's font list (its tip label's)
};
extern ImageBrowseHost imageBrowseHost;

// The icon view's passes (for the host and tests).
void layoutIconGrid();
void updateIconScroll();
void redrawIconView();
void redrawRecordCells(int record);
void drawIconCursor(int on);
void moveIconCursor(int delta);
void updateBrowserTitle();
// The count of icons found or made, drawn over the top left of the icon area
// at most every 100 ms; 1 clears it (registered with the icon library).
void showImageBrowseProgress(int n);

// The commands of the later parts that the browser calls by name (filter
// and sort, the list view's grid, the preview's expose).
void sortICB(Widget w, XtPointer client, XtPointer call);
void filterICB(Widget w, XtPointer client, XtPointer call);
void browseIGCB(Widget w, XtPointer client, XtPointer call);
void exposeFullImageCB(Widget w, XtPointer client, XtPointer call);
// The preview of the current record shown (on) or closed.
void setPreviewShown(int on);
