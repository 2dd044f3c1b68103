// mantel's hooks into the shared Motif layer: its 1200-slot message table
// (numbers taken modulo 1200), its dialogs, the button-icon switch, the
// busy window, its exit after X errors and the fatal-signal cleanup of its
// private temporary folder.
#include "drape/mantel.h"

#include "drape/configuration.h"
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

const char *messageOf(int n)
{
    n %= kDrapeMessageSlots;
    if (n < 0) n += kDrapeMessageSlots;
    return drapeMessage(n);
}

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
    h.dialog = drapeDialog;
    h.iconPath = [](const char *name) { return "../common/icons/" + std::string(name) + ".png"; };
    h.buttonIconsEnabled = [] { return gButtonIcons; };
    h.dialogIconsEnabled = [] { return gButtonIcons && displayGlobals.visual && displayGlobals.visual->c_class == TrueColor; };
    h.busyWindow = [] { return drapeWidget(kWidgetTopLevel); };
    h.programName = [] { return drapeTitleString().c_str(); };
    h.xErrorExit = exitAfterXError;
    h.fatalSignalCleanup = removeTempFolder;
    setMotifLayerHooks(h);
}
