// The colour table window: the palette grid and its overview, the
// thread-colour strip, the design-image palette and the colour editor, with
// their Wc callbacks (doColorListCB, changeColorCB, ...), the mouse rules of
// the colour widgets, the tool tips of the strip and the screen colour
// picker.
#pragma once

#include <X11/Intrinsic.h>

// Wc callbacks of the window (client data: the action number).
void doColorListCB(Widget w, XtPointer client, XtPointer call);
void changeColorCB(Widget w, XtPointer client, XtPointer call);
void toggleScrPrtLinkCB(Widget w, XtPointer client, XtPointer call);
void setColorModelCB(Widget w, XtPointer client, XtPointer call);
void sortColorsCB(Widget w, XtPointer client, XtPointer call);
void findColorCB(Widget w, XtPointer client, XtPointer call);
void randColorsCB(Widget w, XtPointer client, XtPointer call);
void fixYarnColorCB(Widget w, XtPointer client, XtPointer call);
void drawYarnLabelCB(Widget w, XtPointer client, XtPointer call);
void customizeColSelCB(Widget w, XtPointer client, XtPointer call);
// Draws a colour blanket: 1 the warp's, 2 the weft's, otherwise the one it
// is called on.
void doBlanketCB(Widget w, XtPointer client, XtPointer call);

// Shows the current colour in the editor and redraws the colour widgets.
void refreshColorDialog();
// Keyboard move of the current colour on the palette (grid or overview) or
// on the thread-colour strip; other widgets are ignored.
void selectCurrentColor(Widget w, int dx, int dy);
// Scrolls the palette gently to the current palette colour and shows it.
void showCurrentPaletteColour();
// A thread colour is current with at least 10 threads on its side and a
// window with a thread-colour strip is open.
int isColorPickCursorWanted();
// Recolours a widget's pointer cursor: white or black by the current
// colour's grey value, over the background colour.
void recolorWidgetCursor(Widget w, Cursor cursor);
// The Space key over the fabric view: the colour of the thread under the
// pointer becomes current.
void pickColourUnderPointer();

// Redraws of the palette grid and the strip (tests read it).
extern int colourTableRedraws;
// The colour-picking cursor defined on the fabric view (0: the normal one).
extern Cursor fabricViewCursor;
