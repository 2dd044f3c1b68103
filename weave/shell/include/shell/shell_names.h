// Functions and Wc callbacks of the weaving program's shell that its start-up
// and the resource file reach by name: the setup file, units, image loading,
// start state, settings callbacks, the program's own widgets, the command
// dispatcher and the spin entries.
#pragma once
#include <X11/Intrinsic.h>
#include <cstdio>

// Setup file: reads the open setup file; returns what was read (0: nothing).
int readSetupFile(FILE *file);
// Units: derives the unit choice of each of the 62 unit fields.
void computeFieldUnitFlags();
// Image loading: fetches the loader count and prepares the load driver.
void bindLoaderTable();
// Main-window start state and the settings without a key; false when the
// colour tables cannot be allocated.
bool setStartupDefaults();
// Settings callbacks: the user-mode radio box and the fixed widget sizes.
void selectUserModeButton(int mode);
void scaleFixedWidgetSizes();
// Settings callbacks: the option-menu labels and the fil-coupe controls.
void relabelOptionMenus();
void updateFilCoupeControls();
extern int userMode;  // -1 simplified, 0 user, 1 magic, 2 server
// Spin entries: composes every remembered entry's label again (n < 0).
void setSpinEntryCustomLabel(int n, int remember);

// ---- constructors of the program's own widgets ---------------------------
Widget XmCreateCustomColorSelectionDialog(Widget parent, String name, ArgList args, Cardinal nargs);
Widget createTabBookWidget(Widget parent, String name, ArgList args, Cardinal nargs);

// Wc callbacks of the shell (settings, units, dispatcher, spin entries).
void getInterfaceValuesCB(Widget w, XtPointer client, XtPointer call);
void upDownNumCB(Widget w, XtPointer client, XtPointer call);
void setReedDentsCB(Widget w, XtPointer client, XtPointer call);
void setWarpLengthOptCB(Widget w, XtPointer client, XtPointer call);
void modeCB(Widget w, XtPointer client, XtPointer call);
void userModeCloseCB(Widget w, XtPointer client, XtPointer call);
void setLanguageCB(Widget w, XtPointer client, XtPointer call);
void setMixedSystemCB(Widget w, XtPointer client, XtPointer call);
void setMetricSystemCB(Widget w, XtPointer client, XtPointer call);
void initButtonCB(Widget w, XtPointer client, XtPointer call);
void resetToDefaultsCB(Widget w, XtPointer client, XtPointer call);
void setFilCoupeTypeCB(Widget w, XtPointer client, XtPointer call);
void setFabricCutCB(Widget w, XtPointer client, XtPointer call);
void setCreateWWTypeCB(Widget w, XtPointer client, XtPointer call);
void setFSBtitleCB(Widget w, XtPointer client, XtPointer call);
void setPrintTitleCB(Widget w, XtPointer client, XtPointer call);
void oddCB(Widget w, XtPointer client, XtPointer call);
void enterActivateCB(Widget w, XtPointer client, XtPointer call);

