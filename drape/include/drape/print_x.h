// mantel's print dialog on the X side: the callbacks of the resource file
// and the calls that the dialog's own buttons and lists make.
#pragma once

#include <X11/Intrinsic.h>

void loadPageLogo();
void printToPrinterCB(Widget, XtPointer, XtPointer);
void changePrintTBCB(Widget, XtPointer, XtPointer);
void initPrtInterfaceCB(Widget, XtPointer, XtPointer);
void setLandscapeCB(Widget, XtPointer, XtPointer);
void setPrintTitleCB(Widget, XtPointer, XtPointer);
// N >= 1 selects destination N - 1; 0 toggles print to file; the
// information text is renewed.
void setPrintDestination(Widget, XtPointer client);
// The slot whose name is the text, or -1.
int printerIndexByName(const char *name);
void updatePrintInformation();
// Size fields 1..4 (left and top margin, width, height) in the current unit.
void updatePrintUnitField(int n);
void readPrintUnitField(int n);
// "1" millimetres, "0" inches; the fields relabelled "%s (%s)".
void setPrintUnits(Widget, XtPointer client);

// The ids the label panel and the print dialog read: the header text, the
// File menu's Print entry, the six label fields and the header position.
constexpr int kDrapeLabelPrintWidgets[] = {26, 95, 115, 116, 117, 118, 119, 120, 125};
