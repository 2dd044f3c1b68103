// The spin entries of the weaving program: each numeric field with arrows is
// a composite of four widgets (label, text field, up arrow, down arrow) made
// by the resource file and registered by number (upDownNumCB(N) among its
// creation callbacks; upDownNumCB(0) as the activate callback of the arrows
// and the text field).
#pragma once
#include <X11/Intrinsic.h>

struct SpinEntry {
    int *value;              // bound int variable, or null
    int minimum;
    int maximum;
    Widget label;
    Widget text;
    Widget up;
    Widget down;
    unsigned char *byteValue;  // bound byte variable (used when value is null)
    unsigned char notifyOnWheel;
};

// Entries 1..283 (allocated zeroed by the first upDownNumCB; null before).
extern SpinEntry *spinEntries;
// 1 while an arrow is held.
extern int spinAutoRepeat;

void upDownNumCB(Widget w, XtPointer client, XtPointer call);
void setSpinEntryInt(int n, int *value);
void setSpinEntryByte(int n, unsigned char *value);
void setSpinEntryRange(int n, int minimum, int maximum);
void setSpinEntryVisible(int n, int on);
void setSpinEntryFrameVisible(int n, int on);
void setSpinEntrySensitive(int n, int on);
void setSpinEntryCustomLabel(int n, int remember);
// The 3D texture size beside its exponent (spin entry 231): the label of
// slot 306 reads "512 pixels" for 9, on one line.
void showTextureSizeLabel(int exponent);
// The print title's height (entry 275) in the unit of unit field 34: whole
// millimetres, or sixteenths of an inch where that field is imperial, its
// label "Title height (mm)" or "(inch/16)"; the setting PRINT_TITLE_MM=
// stays in millimetres. Run when the unit system changes.
void showPrintTitleHeight();

// The keyboard shortcuts (an Xt event handler for key press and release).
void handleShortcutKey(Widget w, XtPointer client, XEvent *event, Boolean *cont);
