// The main window's start state (setStartupDefaults) and the widget side of
// the setup writer.
#include "shell/startstate.h"

#include "shell/config.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/setupwidgets.h"
#include "shell/unitfields.h"
#include "shell/units.h"
#include "pending/pending.h"
#include "pending/setup_links.h"

#include "iconio/qiconio.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "qload_cards.h"

#include <Xm/Xm.h>
#include <cstdlib>
#include <unistd.h>

Widget windowSizeWidgets[20];

void collectWindowSizes() {
    for (int i = 0; i < kWindowSizeCount; ++i) {
        Widget w = windowSizeWidgets[i];
        if (!w) continue;
        Dimension width = 0, height = 0;
        XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
        SetupKey k = windowSizeKey(i);
        if (kSetupKeys[k].type == SetupType::I) {
            setSetupInt(k, height);  // a single value is the height
        } else {
            setSetupInt(k, width, 0);
            setSetupInt(k, height, 1);
        }
    }
}

namespace {

// The writer's widget-derived values: window sizes and the unit fields of
// the print page.
void collectWidgetValues() {
    collectWindowSizes();
    for (int f = 23; f <= 26; ++f) readUnitField(f);
}

void runDispatcherCommand(int number) {
    char text[16];
    snprintf(text, sizeof text, "%d", number);
    oddCB(slot(kSlotMainWindow), text, nullptr);
}

}  // namespace

bool setStartupDefaults() {
    // 1. The paint-program button icon and the HTML options file.
    paintButtonIcon = paintButtonIconName(setupInt(SK_OPEN_WITH_PICTOLUME));
    htmlOptionsPath = htmlOptionsFileName(setupPath(SK_PATH_LOOM), message(550));
    // 2, 5, 6. Spin entries with their start values, and those of setup keys.
    resetStartValues();
    for (int i = 0; i < kStartSpinValueCount; ++i) setSpinEntryInt(kStartSpinValues[i].entry, &startSpinVariables[i]);
    setSpinEntryByte(133, &startSpinBytes[0]);
    setSpinEntryByte(158, &startSpinBytes[1]);
    for (const SetupSpinBinding &b : kSetupSpinBindings) setSpinEntryInt(b.entry, &setupValues[b.key].i[0]);
    setSpinEntryInt(77, getIconCacheDays());
    Widget mainW = slot(kSlotMainWindow);
    setViewTextCB(mainW, const_cast<char *>("100"), nullptr);
    // 7. Loader and loom-output side.
    llibSetBonasLinePadding(1);
    initJacFormatCB(mainW, const_cast<char *>("3"), nullptr);
    // 8. The zoom radio box of the fabric view (the box that holds slot 167).
    if (Widget member = slot(kSlotViewZoomRadio))
        setRadioBoxChoice(XtParent(member), viewZoomChoice(setupInt(SK_DEFAULT_FABRIC_ZOOM)));
    // 9. Unit fields of the setup window.
    showAllUnitFields();
    // 10. Every field of the setup window from the settings.
    resetToDefaultsCB(mainW, const_cast<char *>("0"), nullptr);
    // 11. The bit-count table.
    fillBitCountTable();
    // The setup writer's widget side.
    setupWriteLinks.collectWidgetValues = collectWidgetValues;
    setupWriteLinks.fontCoversTestCharacters = fontCoversTestCharacters;
    setupWriteLinks.runCommand = runDispatcherCommand;
    return true;
}

bool saveSetupNow() {
    const char *home = getenv("HOME");
    SetupSaveResult r = saveSetupFile(home ? home : "");
    if (r == SetupSaveResult::Failed) {
        showMessageBox(slot(kSlotErrorDialog), message(41));
        return false;
    }
    if (r == SetupSaveResult::Saved && restartAfterSave) {
        restartProgramAfterSave();
        exitProgram();
    }
    return r == SetupSaveResult::Saved;
}
