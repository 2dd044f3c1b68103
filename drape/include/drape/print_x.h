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
// The print dialog's shared callbacks: the preview ("0" opens it with the
// page rendered, "2" closes it, "3" draws its exposed part through the
// shared image in strips of at most 512 rows, "4" names its drawing area),
// the fields read and the information renewed, the whole printable page as
// the page size, the running job cancelled (the progress dialog's Cancel),
// print to a file toggled ("0") or destination N - 1 ("N").
void printPreviewCB(Widget, XtPointer, XtPointer);
void setPrintInfoLabelsCB(Widget, XtPointer, XtPointer);
void fullPagePrintCB(Widget, XtPointer, XtPointer);
void cancelPrintCB(Widget, XtPointer, XtPointer);
void setPrintToFileCB(Widget, XtPointer, XtPointer);
// The strips the preview drew since it opened, and the most rows of one.
int drapePreviewStrips();
int drapePreviewLargestStrip();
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
