// The Motif/Xt helpers that both Motif programs share: compound strings,
// labels and titles, windows and shells, pixmaps, fields, option menus and
// wheel scrolling.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xft/Xft.h>

// Rings the bell where there is a display; every call counts in beepCount
// (the tools without a display report the count).
void beep();
extern int beepCount;
// Flag 0 (once, before the toolkit starts): the user's locale with a UTF-8
// character set (chooseUtf8Locale). Either flag: numbers as in text files
// ("C" numeric category).
void setLocaleForFiles(int flag);
// Sets the locale "C" but for the character set: the environment's when it
// is UTF-8, else C.UTF-8; returns the character-type locale.
const char *chooseUtf8Locale();
bool isWidgetViewable(Widget w);
void setXmStringResource(Widget w, const char *resource, const char *text);
void setLabelText(Widget w, const char *text);
// A label's text (xmStringToText's buffer); "" when it has none.
const char *widgetLabelText(Widget w);
void setSelectionLabel(Widget w, const char *text);
void setDialogTitle(Widget w, const char *text);
void setTitleString(Widget w, const char *text);
// Compound string to text in a static 8192-byte buffer; frees the string
// when asked.
const char *xmStringToText(void *xmString, int freeIt);
void activateWindow(Display *dpy, Window win);
void raiseShellOfWidget(Widget w);
void hideShellOfWidget(Widget w);
void setWindowTitleProperty(Window win, const char *text);
Pixmap createPixmapChecked(int width, int height, int depth);
int isTrueColorVisual();
// A TrueColor visual whose depth is a multiple of 8.
bool isUsableVisual(const Visual *visual, int depth);
// Exchanges the top and bottom shadow colours: a button shown pressed, and
// released again by the second call.
void swapWidgetResources(Widget w);
int measureXSyncDelay();
bool isValidWindowWidth(int w);
bool isValidWindowHeight(int h);
void setTextFieldText(Widget w, const char *text);
void manageWidget(Widget w, int flag);
void setToggleState(Widget w, int flag);
void setRadioBoxChoice(Widget radio, int index);
// Child n of the box, when it is a toggle button, gets the state; its
// callbacks run only when notify is set. Nothing for other children.
void setRadioBoxChoice(Widget box, int n, int state, int notify);
void clearRadioBoxChoice(Widget radio, int index);
int getOptionMenuIndex(Widget w);
void setOptionMenuIndex(Widget optionMenu, int n);
void setOptionMenuItemSensitive(Widget optionMenu, int n, int flag);
void setOptionMenuItemVisible(Widget optionMenu, int n, int flag);
int setOptionMenuByLabel(Widget optionMenu, const char *text);
// Numeric text fields: clamped, written back and announced by the bell.
int getIntField(Widget w, int min, int max);
int setIntField(Widget w, int value, int min, int max);
void getFloatField(Widget w, float *value, const float *min, const float *max);
void setFloatField(Widget w, const float *value, int decimals);
// Points the shared XftDraw at a drawable and returns it.
XftDraw *useXftDrawable(Drawable d);
// A second one, for windows that draw text beside the colour windows (the
// centring preview's edge counts) without moving the first between drawables.
XftDraw *useSecondXftDrawable(Drawable d);
// The message-box symbol of a dialog from an icon file (PNG); prints
// "%s???" when the file is missing.
void setWidgetIconPixmap(Widget w, const char *iconPath);
void addWheelScrollingToScrolledWindow(Widget w);
// The folder and file lists of every file selection box ask for widths in a
// fixed range of the list font's characters, whatever their names' lengths
// (a longer name scrolls in its list): the folder list keeps room for its
// heading and usual folder names beside long file names. Once per program.
void keepFileSelectionListWidths();
