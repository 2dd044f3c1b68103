// XmCustomColorSelectionBox: a dialog box in which the user picks one colour
// by hue and saturation in a colour matrix, by brightness in a volume bar, by
// typing H, S, V or R, G, B values, from 48 preset swatches, or with a dropper
// that reads any pixel of the screen.
//
// Resources: "colorValue" (pixel, 0 none given), "hueValue" (0..240),
// "satValue", "brightnessValue", "redValue", "greenValue", "blueValue"
// (0..255); Motif's okCallback and cancelCallback; autoUnmanage (default False).
// The label texts are messages 111, 939, 940, 941, 185, 186, 187 of the
// program's message table, reached through the hook below.
#pragma once
#include <X11/Intrinsic.h>

extern WidgetClass xmCustomColorSelectionBoxWidgetClass;
// True for a box of this class or a subclass (by the class's fast-subclass
// flag, set when the class is initialised).
Boolean XmIsCustomColorSelectionBox(Widget w);

// Creates a dialog shell and the box as its child; returns the box.
Widget XmCreateCustomColorSelectionDialog(Widget parent, String name, ArgList args, Cardinal nargs);
// The box alone (for a box placed inside another window).
Widget XmCreateCustomColorSelectionBox(Widget parent, String name, ArgList args, Cardinal nargs);

// The program's text of a message number (the box's labels); without it the
// labels show the English words.
void setColorSelectionTextHook(const char *(*text)(int message));
// The program's way to give a push button its icon (the dropper's
// "color-picker"); without it the button shows a text.
void setColorSelectionIconHook(void (*setIcon)(Widget button, const char *iconName));
