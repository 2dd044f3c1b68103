// Widget texts by text code: the Wc callbacks through which the resource
// file gives each widget its text, and their re-application after a change
// of language.
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/module_calls.h"
#include "shell/shell_names.h"
#include "shell/setupkeys.h"
#include "shell/unitfields.h"
#include "shell/units.h"

#include "colour/pattern_tools.h"
#include "fabric/fabric_state.h"

#include "motifc/xhelpers.h"
#include "wc/wc.h"

#include <Xm/XmAll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
constexpr int kMaxTextSetup = 2200;
Widget *gRecordWidgets = nullptr;
unsigned short *gRecordWords = nullptr;
int gRecordCount = 0;


// Widgets given a text by code during the start-up are recorded, so that a
// change of language can give them their texts again.
void noteTextCode(Widget w, int code, int flag) {
    if (!startingUp) return;
    if (!gRecordWidgets) {
        gRecordWidgets = static_cast<Widget *>(calloc(kMaxTextSetup, sizeof(Widget)));
        gRecordWords = static_cast<unsigned short *>(calloc(kMaxTextSetup, sizeof(unsigned short)));
        if (!gRecordWidgets || !gRecordWords) {
            perror("Failed to allocate memory for program text messages!");
            // A failure: the exit status says so (0 would report success).
            exit(1);
        }
    }
    if (gRecordCount < kMaxTextSetup) {
        gRecordWidgets[gRecordCount] = w;
        gRecordWords[gRecordCount] = static_cast<unsigned short>((code & 0x3FFF) | (flag == 1 ? 0x8000 : 0) |
                                                                 (flag == 2 ? 0x4000 : 0));
        ++gRecordCount;
    } else {
        printf("MAX_TEXT_SETUP too small!\n");
    }
}

// Message numbers 0..1299 are in range (an entry the file leaves out is an
// empty text); others give no text.
const char *messageInRange(int n) { return n >= 0 && n <= 1299 ? message(n) : nullptr; }

Widget quilloDialog(MotifDialogKind kind) {
    switch (kind) {
    case kMotifErrorDialog: return slot(kSlotErrorDialog);
    case kMotifHelpDialog: return slot(kSlotHelpDialog);
    case kMotifInformationDialog: return slot(kSlotInformationDialog);
    case kMotifQuestionDialog: return slot(kSlotQuestionDialog);
    case kMotifWarningDialog: return slot(kSlotWarningDialog);
    case kMotifWorkingDialog: return slot(kSlotWorkingDialog);
    case kMotifTextDialog: return slot(kSlotTextDialog);
    case kMotifTextDialogText: return slot(kSlotTextDialogText);
    default: return nullptr;
    }
}
}  // namespace

void setQuilloLayerHooks() {
    MotifLayerHooks h;
    h.textOfCode = [](int code, int flag) { return textOfCode(code, flag == 1); };
    h.noteTextCode = noteTextCode;
    h.message = messageInRange;
    h.dialog = quilloDialog;
    h.iconPath = [](const char *name) { return std::string(iconPathOfImage(name)); };
    h.buttonIconsEnabled = [] { return iconsEnabled != 0; };
    h.closeInfoSeconds = [] { return setupInt(SK_CLOSE_INFO_SECONDS); };
    h.fieldKeyAction = quilloFieldKeyAction;
    h.patternUnitIsLength = []() -> bool { return patternUnitIsLength() != 0; };
    h.divisionSideIsWeft = [] { return divisionState.side == 1; };
    h.fieldEdited = [] { setFabricModified(1); };
    h.fieldWarns = [](Widget w) {
        return (w == slot(kSlotSpacingField) && fieldValueMisfits(kSlotSpacingField)) ||
               (w == slot(kSlotDensityField) && fieldValueMisfits(kSlotDensityField));
    };
    h.focusChanged = [](Widget) {
        if (Widget b = slot(kSlotThreadPositionButton)) XtSetSensitive(b, threadPositionSensitive() ? True : False);
    };
    h.defaultWindowSize = quilloDefaultWindowSize;
    h.busyWindow = [] { return slot(kSlotMainWindow); };
    h.busyOver = [](Widget w) { updateMouseCursorCB(w, nullptr, nullptr); };
    // Choice: the two further windows of the busy cursor are the jacquard
    // image window and the weave editor (the long work starts from them),
    // each when it is shown.
    h.busyFurtherWindows = [](Widget *out, int most) {
        int n = 0;
        for (int window : {9, 3}) {
            if (n >= most || !windowMapped[window]) continue;
            Widget w = windowBySlotNumber(window);
            while (w && !XtIsShell(w)) w = XtParent(w);
            if (w && XtIsRealized(w)) out[n++] = w;
        }
        return n;
    };
    h.programName = [] { return static_cast<const char *>(softwareName); };
    h.fatalSignalCleanup = [] {
        if (temporaryCardFile.flag && temporaryCardFile.path[0]) unlink(temporaryCardFile.path);
    };
    setMotifLayerHooks(h);
}

void reapplyAllTexts() {
    for (int i = 0; i < gRecordCount; ++i) {
        unsigned short word = gRecordWords[i];
        applyTextCode(gRecordWidgets[i], word & 0x3FFF, (word & 0x4000) ? 2 : (word & 0x8000) ? 1 : 0);
    }
    Widget mainW = slot(kSlotMainWindow);
    loadFibreCodeList();
    fillYarnDropDowns();
    setHtmlWidgetFonts();
    loadDefaultWeaveCB(mainW, const_cast<char *>("10"), nullptr);
    initPrtInterfaceCB(slot(kSlotTopLevel), const_cast<char *>("7"), nullptr);
    updatePrintInfoText();
    setFileDialogTexts();
    relabelOptionMenus();
    setViewTextCB(mainW, const_cast<char *>("100"), nullptr);
    initJacFormatCB(mainW, const_cast<char *>("3"), nullptr);
    setWarpLengthOptCB(mainW, const_cast<char *>("0"), nullptr);
    setWarpLengthOptCB(mainW, const_cast<char *>("1"), nullptr);
    applyToWeaveCB(mainW, const_cast<char *>("195"), nullptr);
    // Text 922 in every user mode, the simplified one too: the two readings
    // of the button's label contradict each other (see modeCB).
    if (Widget b = slot(kSlotUserModeButton)) applyTextCode(b, 922, 1);
    setSpinEntryCustomLabel(-1, 0);
    applyUnitSystem(unitSystem());
    setMixedSystemCB(mainW, const_cast<char *>("4"), nullptr);
    customizeColSelCB(slot(kSlotColourSelectionWindow), const_cast<char *>("0"), nullptr);
    updateDirectionArrow();
    updateFilCoupeControls();
    const char *fabric = setupPath(SK_PATH_FABRIC);
    updateWindowTitle(fabric, 1);
    updateWindowTitle(fabric, 2);
    updateWindowTitle(setupPath(SK_PATH_IMAGES), 20);
    updateWindowTitle(setupPath(SK_PATH_LOOM), 23);
    setColorModelLabels();
    redisplayAll();
}
