// mantel's printing on the X side: the print dialog's set-up and callbacks,
// the job's scheduling from Xt time-outs, the page header's text.
#include "drape/labels_x.h"
#include "drape/pending.h"

#include <Xm/XmAll.h>

#include <cstdlib>

#include "drape/mantel.h"

void initPrtInterfaceCB(Widget, XtPointer client, XtPointer)
{
    int n = client ? atoi(static_cast<const char *>(client)) : 0;
    if (n >= 1 && n <= 6) return;
    initLabelPanel();
}

void loadPageLogo() {}
void printToPrinterCB(Widget, XtPointer, XtPointer) {}
void changePrintTBCB(Widget, XtPointer, XtPointer) {}
void setLandscapeCB(Widget, XtPointer, XtPointer) {}
void setPrintTitleCB(Widget, XtPointer, XtPointer) {}
