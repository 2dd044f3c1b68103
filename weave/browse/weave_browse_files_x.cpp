// The weave browser's file commands with their dialogs (browseWCB 8, 9, 13,
// 14, 15, 24, 25, 46, 49 and 52): name search, find under shifts, delete,
// rename and new folder.
#include <X11/Intrinsic.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "browse/weave_browse.h"
#include "browse/weave_browse_files.h"
#include "browse/weave_browse_links.h"
#include "browse/weave_browse_sort.h"
#include "jacquard/loom_weaves.h"
#include "browse/browse_dialogs_x.h"
#include "motifc/layer.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "weave_editor/weave_state.h"

// Carries out the weave browser's file commands together with their dialogs. A command that needs
// an answer opens a dialog or a question and returns; the answer comes in as a later command
// number, so 14 is completed by 15, 46 by 24 and perhaps 25, and 49 by 52. What must survive
// between the two steps is kept outside the dialogs: the armed delete path and the gRename
// strings. Steps that need a finished folder scan do not block but poll the browser's busy flag
// from timers.
void browseWCB(Widget w, XtPointer client, XtPointer call);

namespace {

// The leading "*" of the names passed in matches a widget at any depth below topLevel. The result
// is null when there is no such widget, so callers test it before use.
Widget namedWeaveBrowseFiles(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }

using browsedlg::error;
using browsedlg::msg;
void informationWeaveBrowseFiles(const std::string &text) { showMessageBox(slot(kSlotInformationDialog), text.c_str()); }

// Browser commands are numbers written as text. The cast only satisfies the callback signature.
void browseWeaveBrowseFiles(const char *command) {
    browseWCB(slot(kSlotWeaveBrowseGrid), const_cast<char *>(command), nullptr);
}

// The client data is the command text itself. It is read when OK is pressed, long after the asking
// function has returned, so askWeaveBrowseFiles must be given string literals and not temporary
// text.
void okCommandWeaveBrowseFiles(Widget, XtPointer client, XtPointer) { browseWeaveBrowseFiles(static_cast<const char *>(client)); }

// The question dialog with its OK action set to a browser command.
void askWeaveBrowseFiles(const std::string &text, const char *command) { browsedlg::ask(text, okCommandWeaveBrowseFiles, command); }

// Motif hands out an allocated copy of the text, which is freed here once the std::string holds
// it. A missing field reads as empty.
std::string fieldTextWeaveBrowseFiles(Widget f) {
    if (!f) return std::string();
    char *t = XmTextFieldGetString(f);
    std::string s = t ? t : "";
    if (t) XtFree(t);
    return s;
}

void setLabel(Widget l, const std::string &text) {
    if (!l) return;
    XmString xs = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
    // The label keeps its own copy of the compound string, so it is freed right after.
    XtVaSetValues(l, XmNlabelString, xs, nullptr);
    XmStringFree(xs);
}

// Label and field are filled before the dialog is managed, so it does not appear with the previous
// entry's text.
void openDialogWeaveBrowseFiles(const char *dialog, const char *label, const char *field, const std::string &labelText,
                const std::string &fieldValue) {
    setLabel(namedWeaveBrowseFiles(label), labelText);
    if (Widget f = namedWeaveBrowseFiles(field)) XmTextFieldSetString(f, const_cast<char *>(fieldValue.c_str()));
    if (Widget d = namedWeaveBrowseFiles(dialog)) XtManageChild(d);
}

void closeDialog(const char *dialog) {
    if (Widget d = namedWeaveBrowseFiles(dialog)) XtUnmanageChild(d);
}

void refreshTitleWeaveBrowseFiles() {
    if (Widget g = slot(kSlotWeaveBrowseGrid)) setDialogTitle(g, weaveBrowseTitle().c_str());
}

void deleteCommandWeaveBrowseFiles() {
    WeaveBrowseState &b = weaveBrowse;
    if (b.busy || b.cells <= 0) return;
    // Cell positions count the folder cells first and the weaves after them: with 3 folder cells,
    // position 4 is the second weave in display order. A folder cell is removed without a
    // question, because only an empty folder goes.
    if (b.position < b.folderCount) {
        const std::string name = weaveBrowseNameAt(b.position);
        const int r = removeWeaveBrowseFolder(b.position);
        if (r == 0) browseWeaveBrowseFiles("32");
        else if (r == kMsgFolderNotEmpty) error(name + "\n" + msg(kMsgFolderNotEmpty));
        else error(msg(kMsgNoPermission));
        return;
    }
    const int item = weaveBrowseItemAt(b.position);
    if (item < 0) return;
    if (weaveBrowseMayDelete(item) != 0) {
        error(msg(kMsgNoPermission));
        return;
    }
    const WeaveEntry &e = b.items[item];
    std::string text = msg(kMsgDeleteQuestion) + "\n" + b.folder + "/";
    // Index 0 adds no sub-folder part. The size test keeps an index beyond the list from being
    // read.
    if (e.subfolderIndex > 0 && size_t(e.subfolderIndex) < b.subfolders.size())
        text += b.subfolders[e.subfolderIndex] + "/";
    text += e.name ? e.name : "";
    // The path must be armed before the question is shown, since command 15 brings no item with
    // it.
    armWeaveBrowseDelete(item);
    askWeaveBrowseFiles(text, "15");
}

// The file the question named, even when the selection moved meanwhile.
void deleteConfirmedWeaveBrowseFiles() {
    // A result of -1, the file no longer listed or nothing armed, ends without a message because
    // nothing was removed.
    const int r = confirmWeaveBrowseDelete();
    if (r == kMsgDeleteFailed) error(msg(kMsgDeleteFailed));
    else if (r == 0) refreshTitleWeaveBrowseFiles();
}

// Rename: the entry the dialog was opened for.
int gRenameItem = -1;
// Copied when the dialog opens, so the rename still acts on that entry if the selection moves
// before OK.
std::string gRenameFolder, gRenameOld;

void renameCommand() {
    WeaveBrowseState &b = weaveBrowse;
    if (b.cells <= 0) return;
    if (b.position < b.folderCount) {
        gRenameItem = -1;
        gRenameFolder = b.folder;
        gRenameOld = weaveBrowseNameAt(b.position);
        openDialogWeaveBrowseFiles("*weaveRenameDialog", "*weaveRenameLabel", "*weaveRenameField", msg(721) + ": " + gRenameOld,
                   gRenameOld);
        return;
    }
    gRenameItem = weaveBrowseItemAt(b.position);
    if (gRenameItem < 0) return;
    // A weave is renamed where it lives, which may be a sub-folder; a folder cell uses the browsed
    // folder itself.
    gRenameFolder = weaveBrowseItemFolder(gRenameItem);
    gRenameOld = b.items[gRenameItem].name ? b.items[gRenameItem].name : "";
    openDialogWeaveBrowseFiles("*weaveRenameDialog", "*weaveRenameLabel", "*weaveRenameField", msg(465) + ": " + gRenameOld,
               gRenameOld);
}

// Kept beyond the dialog because both the overwrite question and the selection after the scan need
// the new name.
std::string gRenameNewWeaveBrowseFiles;

// After a rename the browser is opened again in its normal mode; once that
// scan is done the renamed weave becomes current.
void selectRenamedWhenScanned(XtPointer, XtIntervalId *) {
    WeaveBrowseState &b = weaveBrowse;
    if (b.busy) {
        XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 50, selectRenamedWhenScanned, nullptr);
        return;
    }
    int found = -1;
    // The same name can occur in several sub-folders. The first one seen is only a fallback; one
    // in gRenameFolder replaces it and ends the search. With matches at k = 2 elsewhere and k = 5
    // in the right folder, found goes from 2 to 5.
    for (int k = 0; k < b.visibleCount; ++k) {
        const int i = b.order[size_t(k)];
        if (i < 0 || i >= b.itemCount || !b.items[i].name || gRenameNewWeaveBrowseFiles != b.items[i].name) continue;
        if (found < 0 || weaveBrowseItemFolder(i) == gRenameFolder) found = k;
        if (weaveBrowseItemFolder(i) == gRenameFolder) break;
    }
    if (found >= 0) {
        b.currentItem = b.order[size_t(found)];
        b.position = b.folderCount + found;
    }
    weaveBrowseLayoutChanged();
}

void renamed() {
    browseWeaveBrowseFiles("0");
    // The scan started by command 0 goes on after that call returns, so the selection is left to a
    // timer.
    XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 10, selectRenamedWhenScanned, nullptr);
}

void renameOkWeaveBrowseFiles(bool overwrite) {
    closeDialog("*weaveRenameDialog");
    // The field is read on the first attempt only. When the overwrite question comes back as
    // command 25, the name the user was asked about is used again.
    if (!overwrite) gRenameNewWeaveBrowseFiles = fieldTextWeaveBrowseFiles(namedWeaveBrowseFiles("*weaveRenameField"));
    const int r = renameWeaveBrowseEntry(gRenameFolder, gRenameOld, gRenameNewWeaveBrowseFiles, overwrite);
    if (r == -1) return;
    if (r == kMsgOverwrite) {
        askWeaveBrowseFiles(gRenameFolder + "/" + gRenameNewWeaveBrowseFiles + "\n" + msg(kMsgOverwrite), "25");
        return;
    }
    if (r != 0) {
        error(gRenameFolder + "/" + gRenameOld + "\n" + msg(kMsgNoPermission));
        return;
    }
    renamed();
}

void newFolderCommand() {
    // Checked before the dialog opens, so no name is asked for in a folder that cannot be written.
    if (access(weaveBrowse.folder.c_str(), W_OK) != 0) {
        error(msg(kMsgNoPermission));
        return;
    }
    openDialogWeaveBrowseFiles("*weaveNewFolderDialog", "*weaveNewFolderLabel", "*weaveNewFolderField", msg(70) + " " + msg(699),
               msg(34));
}

void newFolderOkWeaveBrowseFiles() {
    closeDialog("*weaveNewFolderDialog");
    const std::string name = fieldTextWeaveBrowseFiles(namedWeaveBrowseFiles("*weaveNewFolderField"));
    const int r = makeWeaveBrowseFolder(name, setupInt(SK_FIX_WRITE_PERMISSIONS) != 0);
    if (r == -1) {
        beep();
    } else if (r == kMsgExists) {
        error(msg(kMsgExists));
    } else if (r != 0) {
        // perror reports errno, so it must come before the dialog calls, which could change it.
        std::perror(name.c_str());
        error(msg(kMsgCannotMakeFolder));
    } else {
        browseWeaveBrowseFiles("32");
        // Position is set after the rebuild by command 32, hence the further layout call to show
        // the first cell as selected.
        weaveBrowse.position = 0;
        weaveBrowseLayoutChanged();
    }
}

void findNow() {
    WeaveBrowseState &b = weaveBrowse;
    const BitMatrix &weave = weaveState.weave;
    std::vector<WeaveShiftMatch> matches;
    const int r = findWeaveUnderShifts(weave, &matches);
    if (r == kMsgTooLargeToFind) {
        beep();
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s %dx%d", msg(kMsgTooLargeToFind).c_str(), kWeaveFindLimit, kWeaveFindLimit);
        error(buf);
        return;
    }
    if (r != 0) {
        error(msg(kMsgNothingFound));
        return;
    }
    // A result of 0 guarantees at least one match, so the first element exists.
    b.currentItem = matches[0].item;
    // Only displayed weaves have a position. If the filter hides the match, the loop finds nothing
    // and the position stays.
    for (int k = 0; k < b.visibleCount; ++k)
        if (b.order[size_t(k)] == b.currentItem) b.position = b.folderCount + k;
    raiseShellCB(slot(kSlotWeaveBrowseGrid), const_cast<char *>("11"), nullptr);
    weaveBrowseLayoutChanged();
    informationWeaveBrowseFiles(weaveShiftReport(matches, weave.width, weave.height, msg(kMsgFoundUnder)));
}

// The find waits for the folder scan that command 0 started.
void findWhenScanned(XtPointer, XtIntervalId *) {
    if (weaveBrowse.busy) {
        XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 50, findWhenScanned, nullptr);
        return;
    }
    findNow();
}

void readNameFieldWeaveBrowseFiles() {
    // Without the field the last name text stays in force.
    if (Widget f = namedWeaveBrowseFiles("*weaveFilterNameField")) weaveSortFilter.nameText = fieldTextWeaveBrowseFiles(f);
}

}  // namespace

void weaveBrowseFileCommand(int n) {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    switch (n) {
    case 8: case 9:
        // The field is read right before the search, so text just typed counts even if the filter
        // was not applied.
        readNameFieldWeaveBrowseFiles();
        if (!searchWeaveBrowseName(n == 9)) beep();
        break;
    case 13:
        if (topLevel) XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 10, findWhenScanned, nullptr);
        break;
    case 14: deleteCommandWeaveBrowseFiles(); break;
    case 15: deleteConfirmedWeaveBrowseFiles(); break;
    case 46: renameCommand(); break;
    case 24: renameOkWeaveBrowseFiles(false); break;
    case 25: renameOkWeaveBrowseFiles(true); break;
    case 49: newFolderCommand(); break;
    case 52: newFolderOkWeaveBrowseFiles(); break;
    case 17: case 18: weaveBrowseSimulatedShifts(n == 18); break;
    default: break;
    }
}
