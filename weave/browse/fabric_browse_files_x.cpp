// The fabric browser's file commands with their dialogs: delete (14, 15),
// rename (24, 25), new folder (52), a second program instance (64) and the
// CSV list (key "!"). The batches are fabric_browse_batches_x.cpp.
#include <X11/Intrinsic.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "browse/fabric_browse_files.h"
#include "browse/fabric_browse_later.h"
#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_window.h"
#include "browse/weave_browse_files.h"
#include "browse/browse_dialogs_x.h"
#include "motifc/layer.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"

void browseFCB(Widget w, XtPointer client, XtPointer call);
void relayoutFabricIconView();
void redrawFabricIconView();
void updateFabricBrowserTitle();
void fabricBrowseBatchCommand(int command);

namespace {

Widget namedFabricBrowseFiles(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }

using browsedlg::error;
using browsedlg::msg;

void okCommandFabricBrowseFiles(Widget, XtPointer client, XtPointer) {
    browseFCB(namedFabricBrowseFiles("*fabricGrid"), client, nullptr);
}

void askFabricBrowseFiles(const std::string &text, const char *command) { browsedlg::ask(text, okCommandFabricBrowseFiles, command); }

std::string fieldTextFabricBrowseFiles(const char *name) {
    Widget f = namedFabricBrowseFiles(name);
    if (!f) return std::string();
    char *t = XmTextFieldGetString(f);
    std::string s = t ? t : "";
    if (t) XtFree(t);
    return s;
}

void refresh() {
    updateFabricBrowserTitle();
    if (fabricBrowse.listView) {
        fabricListCommand(0);
        return;
    }
    relayoutFabricIconView();
    redrawFabricIconView();
}

// The folder of a setting that names a folder or a file in it.
std::string folderOf(const char *path) {
    std::string p = path ? path : "";
    struct stat st;
    if (p.empty() || (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return p;
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

std::string gRenameNewFabricBrowseFiles;

void deleteCommandFabricBrowseFiles() {
    const int position = fabricBrowseCurrentPosition;
    if (position < fabricFolderCount) {
        const int r = removeFabricBrowseFolder(position);
        if (r == 0) browseFCB(namedFabricBrowseFiles("*fabricGrid"), const_cast<char *>("19"), nullptr);
        else if (r == kMsgFolderNotEmpty) error(std::string(fabricNameAtPosition(position)) + "\n" + msg(kMsgFolderNotEmpty));
        else error(msg(kMsgNoPermission));
        return;
    }
    const int item = fabricItemAtPosition(position);
    if (item < 0) return;
    if (fabricMayDelete(item) != 0) {
        error(msg(kMsgNoPermission));
        return;
    }
    armFabricBrowseDelete(item);
    askFabricBrowseFiles(msg(kMsgDeleteQuestion) + "\n" + fabricItemPath(item), "15");
}

// The file the question named, even when the position moved meanwhile.
void deleteConfirmedFabricBrowseFiles() {
    const int r = confirmFabricBrowseDelete(folderOf(setupPath(SK_PATH_HTML)), folderOf(setupPath(SK_PATH_XML)));
    if (r == kMsgDeleteFailed) error(msg(kMsgDeleteFailed));
    else if (r == 0) refresh();
}

// Rename: the entry the dialog was opened for, even when the position
// moved meanwhile.
void renameOkFabricBrowseFiles(bool overwrite) {
    if (Widget d = namedFabricBrowseFiles("*fabricRenameDialog")) XtUnmanageChild(d);
    if (!overwrite) gRenameNewFabricBrowseFiles = fieldTextFabricBrowseFiles("*fabricRenameField");
    const bool folderEntry = armedFabricRenameIsFolder();
    const std::string oldPath = armedFabricRenamePath();
    const int r = renameArmedFabricEntry(gRenameNewFabricBrowseFiles, overwrite);
    if (r == -1) return;
    // A folder entry is renamed without the overwrite question, which only
    // a fabric asks. A name that is taken by a folder that holds something
    // or by a file cannot be given: said as a name that exists, not as a
    // missing write permission (the wrong cause).
    if (folderEntry) {
        int done = r;
        if (r == kMsgOverwrite) done = renameArmedFabricEntry(gRenameNewFabricBrowseFiles, true);
        if (done == 0) rescanFabricBrowserKeepingPosition();
        else error(oldPath + "\n" + msg(r == kMsgOverwrite ? kMsgExists : kMsgNoPermission));
        return;
    }
    if (r == kMsgOverwrite) {
        askFabricBrowseFiles(gRenameNewFabricBrowseFiles + "\n" + msg(kMsgOverwrite), "25");
        return;
    }
    if (r != 0) {
        error(oldPath + "\n" + msg(kMsgNoPermission));
        return;
    }
    refresh();
}

void newFolderOkFabricBrowseFiles() {
    if (Widget d = namedFabricBrowseFiles("*fabricNewFolderDialog")) XtUnmanageChild(d);
    const std::string name = fieldTextFabricBrowseFiles("*fabricNewFolderField");
    const int r = makeBrowseFolder(fabricBrowseFolder, name, setupInt(SK_FIX_WRITE_PERMISSIONS) != 0);
    if (r == -1) {
        beep();
    } else if (r == kMsgExists) {
        error(msg(kMsgExists));
    } else if (r != 0) {
        std::perror(msg(kMsgCannotMakeFolder).c_str());
        error(msg(kMsgCannotMakeFolder));
    } else if (!fabricBrowse.listView) {
        rescanFabricBrowserKeepingPosition();
    }
}

void newInstance() {
    const int item = fabricItemAtPosition(fabricBrowseCurrentPosition);
    if (item < 0) return;
    runFabricInstance(fabricProgramFolder(), fabricItemPath(item));
}

void csvList() {
    const char *path = fabricCsvListPath();
    char text[256];
    std::snprintf(text, sizeof text, "Saving fabric file list to %s\n", path);
    showMessageBox(slot(kSlotInformationDialog), text);
    if (writeFabricCsvList(path) != 0) std::printf("%s: %s\n", msg(kMsgMoveFailed).c_str(), path);
}

}  // namespace

void fabricBrowseFileCommand(int command) {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    switch (command) {
    case kFabricDelete: deleteCommandFabricBrowseFiles(); break;
    case kFabricDeleteConfirmed: deleteConfirmedFabricBrowseFiles(); break;
    case kFabricRename: renameOkFabricBrowseFiles(false); break;
    case kFabricRenameOverwrite: renameOkFabricBrowseFiles(true); break;
    case kFabricNewFolder: newFolderOkFabricBrowseFiles(); break;
    case kFabricNewInstance: newInstance(); break;
    case kFabricCsvList: csvList(); break;
    default: fabricBrowseBatchCommand(command); break;
    }
}
