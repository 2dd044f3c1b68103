// mantel's hooks into the shared Motif layer: its 1200-slot message table
// and its text codes, its dialogs, the button-icon switch, the busy window,
// its exit after X errors, the fatal-signal cleanup of its private temporary
// folder, and the colour-selection box's texts and dropper icon.
#include "drape/mantel.h"

#include "drape/configuration.h"
#include "motifc/colorselbox.h"
#include "motifc/layer.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool gButtonIcons = true;
char gTempFolder[4096];

// Message n of the 1200 slots; none outside them (the help callback then
// shows nothing).
const char *messageOf(int n) { return n >= 0 && n < kDrapeMessageSlots ? drapeMessage(n) : nullptr; }

// The colour-selection box's dropper shows its icon as quillo's does.
void dropperIcon(Widget button, const char *icon) { setButtonIcon(button, icon, 0, 0); }

Widget drapeDialog(MotifDialogKind kind)
{
    switch (kind) {
    case kMotifErrorDialog: return drapeWidget(kWidgetErrorDialog);
    case kMotifHelpDialog: return drapeWidget(kWidgetHelpDialog);
    case kMotifInformationDialog: return drapeWidget(kWidgetInformationDialog);
    case kMotifQuestionDialog: return drapeWidget(kWidgetQuestionDialog);
    case kMotifWorkingDialog: return drapeWidget(kWidgetWorkingDialog);
    default: return nullptr;
    }
}

[[noreturn]] void exitAfterXError()
{
    drapeInXErrorHandler = true;
    exitDrapeProgramWith(1);
}

// Async-signal-safe: the private folder goes when it is empty.
void removeTempFolder()
{
    if (gTempFolder[0]) rmdir(gTempFolder);
}

}  // namespace

void setButtonIconsEnabled(bool on) { gButtonIcons = on; }
bool buttonIconsEnabled() { return gButtonIcons; }

void setDrapeLayerHooks(const char *tempFolder)
{
    snprintf(gTempFolder, sizeof gTempFolder, "%s", tempFolder && strlen(tempFolder) < sizeof gTempFolder ? tempFolder : "");
    MotifLayerHooks h;
    h.message = messageOf;
    h.textOfCode = drapeTextOfCode;
    h.dialog = drapeDialog;
    h.iconPath = [](const char *name) { return "../common/icons/" + std::string(name) + ".png"; };
    h.buttonIconsEnabled = [] { return gButtonIcons; };
    h.dialogIconsEnabled = [] { return gButtonIcons && displayGlobals.visual && displayGlobals.visual->c_class == TrueColor; };
    h.busyWindow = [] { return drapeWidget(kWidgetTopLevel); };
    h.programName = [] { return drapeTitleString().c_str(); };
    h.xErrorExit = exitAfterXError;
    h.fatalSignalCleanup = removeTempFolder;
    setMotifLayerHooks(h);
    // The colour-selection box takes its texts from mantel's message slots.
    setColorSelectionTextHook(drapeMessage);
    setColorSelectionIconHook(dropperIcon);
}
