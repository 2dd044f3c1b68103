// The variants window: the colourway table in its two drawing areas (slots
// 911 and 917) and the window's actions.
#pragma once

#include <X11/Intrinsic.h>

// Wc callbacks: variantsCB(0..9) the window's actions, findVarCB(direction)
// the search by name or note (1 forwards, 0 backwards).
void variantsCB(Widget w, XtPointer client, XtPointer call);
void findVarCB(Widget w, XtPointer client, XtPointer call);
// The two in an object of their own (variants_cb_x.cpp), so that a test of
// the shell may record them instead.
void variantsAction(Widget w, XtPointer client);
void updateVariantButtonsNow();
// Start-up of the colourways and the window (variantsCB 0).
void initVariantsWindow();
// The colourway values a fabric brought: the protection number (spin entry
// 91), the count (245) and the type in its menu.
void showColourwayValues();
// Width of a drawing area for the colourways (at least its parent's, at
// most 32500), one pixel lower when it scrolls.
void resizeVariantArea(Widget area);
void drawVariantList(Widget area);
// Arrow keys on the lists: dx moves the current colourway (loaded and
// redisplayed), dy the selected row (0 the header).
void moveInVariantList(int dx, int dy);
// Previous, next and delete buttons, the first-weft field.
void updateVariantButtons();
// Pixels per colourway column, in percent of 100.
extern int variantColumnWidthPercent;
extern int variantListRedraws;
