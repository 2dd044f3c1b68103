// The X side of the load driver: the error dialog (slot 45) and the time-outs
// between bands; the widgets' texts and icons of the colour-selection box.
#include "shell/loaddriver.h"

#include "iconio/qiconio.h"
#include "motifc/colorselbox.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"

namespace {

void showLoadError(const char *text) { showMessageBox(slot(kSlotErrorDialog), text); }

void bandTimeout(XtPointer, XtIntervalId *) { deliverNextBand(); }

void scheduleBand(int delayMs) {
    if (!topLevel) {
        deliverNextBand();
        return;
    }
    XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), (unsigned long)(delayMs < 1 ? 1 : delayMs), bandTimeout,
                    nullptr);
}

int bandDelay() {
    int d = measureXSyncDelay();
    return d < 1 ? 1 : d > 50 ? 50 : d;
}

void dropperIcon(Widget button, const char *icon) { setButtonIcon(button, icon, 0, 0); }

}  // namespace

void installLoadDriverXHooks() {
    setLoadDriverHooks({showLoadError, scheduleBand, bandDelay, imageBrowserNowLoading});
    setColorSelectionTextHook(message);
    setColorSelectionIconHook(dropperIcon);
}

namespace {
// The program links this file whole: the hooks are in place before main.
const bool installed = (installLoadDriverXHooks(), true);
}  // namespace
