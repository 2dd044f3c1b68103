// The widget side of the unit fields: reading a typed value, showing a value,
// the interface panel and switching the unit system.
#pragma once
#include <X11/Intrinsic.h>
#include <string>

enum class SetupSaveResult;

// The text field of a unit field (registered by the window that builds it).
void registerUnitFieldWidget(int field, Widget w);
Widget unitFieldWidget(int field);

// The two screen-resolution fields and the screen information label of the
// interface panel.
void registerScreenInfoWidgets(Widget xDpi, Widget yDpi, Widget info);

void readUnitField(int field);
void showUnitField(int field);
void showAllUnitFields();
void showScreenDpiFields();
void updateScreenInfo();
void applyUnitSystem(int system);
// True once applyUnitSystem has run.
extern bool unitSystemApplied;
// One-shot: the next applyUnitSystem leaves the directory panel alone.
extern bool skipPathPanelOnce;
// One-shot: the next applyUnitSystem leaves the consumption window alone
// (the first expose: the window was never shown, and fields filled now would
// later be read back as the user's over a fabric changed since).
extern bool skipConsumptionOnce;
void setCurrencyLabel(Widget w, const char *text);
// The setup save (save type 16) with its message and the restart.
bool saveSetupNow();
// What the error dialog says when a write of the setup file in `home` ended
// as `r` with the cause `why` (errno): the message, the file and the cause;
// "" when nothing failed (saved, or refused for the super-user).
std::string setupWriteFailureText(SetupSaveResult r, const std::string &home, int why);

// Wc callback of a field or label made in the resource file: client data "N"
// makes the widget unit field N; "dpiX", "dpiY" and "info" make it one of the
// screen-information widgets.
void unitFieldCB(Widget w, XtPointer client, XtPointer call);
// Wc callback of a unit field's Return: reads unit field N (client data "N").
void readUnitFieldCB(Widget w, XtPointer client, XtPointer call);
void getInterfaceValuesCB(Widget w, XtPointer client, XtPointer call);
void setMetricSystemCB(Widget w, XtPointer client, XtPointer call);
void setMixedSystemCB(Widget w, XtPointer client, XtPointer call);
