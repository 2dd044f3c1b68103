// The Motif companion of the widget-creation layer: the Motif widget classes
// and creation functions by name, a few generic callbacks, and the window
// manager's close protocol.
#pragma once
#include <X11/Intrinsic.h>

// Registers the Motif classes ("XmPushButton", "xmPushButtonWidgetClass"),
// their creation functions ("XmCreatePushButton", "XmCreateMessageDialog", ...)
// and the generic callbacks WcManageCB, WcUnmanageCB, WcSetValueCB,
// WcSetSensitiveCB, WcSetInsensitiveCB, WcPopupCB, WcPopdownCB.
void XmpRegisterAll(XtAppContext app);

// Binds the window manager's close (WM_DELETE_WINDOW) of a shell to a callback.
void XmpAddMwmCloseCallback(Widget shell, XtCallbackProc proc, XtPointer closure);
