// The window side of file naming: the file dialog's format menus, the
// generated and counted-up names and the new-folder prompt.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <Xm/FileSB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include "fabric/file_dialog.h"
#include "fabric/name_templates.h"
#include "fabric/save_files.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"

const char *message(int n);

namespace {

Widget fileDialogNaming() { return slot(kSlotFileSelection); }

// Gives an empty string for a null or unreadable compound string, so callers need no check of
// their own. The text from Motif is copied before it is released with XtFree.
std::string compoundTextNaming(XmString s) {
    char *text = nullptr;
    if (!s || !XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) || !text) return {};
    std::string out = text;
    XtFree(text);
    return out;
}

std::string dialogString(const char *resource) {
    Widget fsb = fileDialogNaming();
    if (!fsb) return {};
    XmString s = nullptr;
    // Motif hands out a copy of a compound string resource, so it has to be freed here once its
    // text is taken.
    XtVaGetValues(fsb, resource, &s, nullptr);
    std::string out = compoundTextNaming(s);
    if (s) XmStringFree(s);
    return out;
}

void setDialogString(const char *resource, const std::string &text) {
    Widget fsb = fileDialogNaming();
    if (!fsb) return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
    XtVaSetValues(fsb, resource, s, nullptr);
    // The widget keeps its own copy, so this one can go at once.
    XmStringFree(s);
}

std::string baseNameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOfNaming(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The dialog's folder without its trailing "/".
std::string dialogFolder() {
    std::string dir = dialogString(XmNdirectory);
    const size_t slash = dir.rfind('/');
    // "/home/a/" becomes "/home/a". The root "/" becomes empty, and adding "/" and a name to that
    // still gives a correct path.
    if (slash != std::string::npos) dir.resize(slash);
    return dir;
}

// The name field shows the whole path: the dialog's folder and `name`, so
// that OK names the file in the folder shown.
void setDialogName(const std::string &name) {
    // Only the base name of `name` counts: with the folder "/w" shown, "/x/twill.wif" appears as
    // "/w/twill.wif".
    setDialogString(XmNdirSpec, dialogFolder() + "/" + baseNameOf(name));
}

void showErrorNaming(int number) {
    if (Widget w = slot(kSlotErrorDialog))
        showMessageBox(w, message(number));
    else
        std::fprintf(stderr, "%s\n", message(number));
}

void bellNaming() {
    if (Widget w = slot(kSlotMainWindow))
        if (XtIsRealized(w)) XBell(XtDisplay(w), 0);
}

// The entry of a format menu that was chosen: the button's place in its pane.
int chosenEntry(Widget w, Widget optionMenu) {
    // A button inside a menu pane gives its own index. For any other widget, or the option menu
    // itself, the menu's last chosen button decides, and 0 stands in when there is none.
    if (w && XtParent(w) && XmIsRowColumn(XtParent(w)) && w != optionMenu) return getOptionMenuIndex(w);
    Widget history = nullptr;
    if (optionMenu) XtVaGetValues(optionMenu, XmNmenuHistory, &history, nullptr);
    return history ? getOptionMenuIndex(history) : 0;
}

// Gives the path setting the suffix of the chosen format and the dialog its
// name.
void applyFormatSuffix(SetupKey key, const char *suffix) {
    const char *p = setupPath(key);
    const std::string path = withFormatSuffix(p ? p : "", suffix);
    setSetupPath(key, path.c_str());
    // The setting keeps its own folder, while the name field combines the new name with the folder
    // the dialog shows.
    setDialogName(path);
}

Widget namedMenu(const char *name) {
    // These menus are found by name below the parent of slot 353. Null comes back when the slot is
    // empty or the name is not found, and chosenEntry accepts that.
    Widget extra = slot(353);
    Widget panel = extra ? XtParent(extra) : nullptr;
    return panel ? XtNameToWidget(panel, name) : nullptr;
}

}  // namespace

// Shows the format menu of the file kind in the dialog's extra panel.
void showSaveFormatMenus(int kind) {
    manageWidget(slot(kSlotWeaveFormatMenu), kind == 1);
    manageWidget(namedMenu("colourFormatMenu"), kind == 2);
    manageWidget(namedMenu("imageFormatMenu"), kind == 20);
    // The colour format's filter stays with the colour files.
    if (kind != 2) setDialogString(XmNpattern, "*");
}

void setWeaveFormatCB(Widget w, XtPointer client, XtPointer) {
    Widget menu = slot(kSlotWeaveFormatMenu);
    int i;
    // Client "1" selects entry 0, whose suffix is empty, without looking at the menu, and moves
    // the menu to match. Other calls read the chosen entry.
    if (client && std::strcmp(static_cast<const char *>(client), "1") == 0) {
        i = 0;
        if (menu) setOptionMenuIndex(menu, 0);
    } else {
        i = chosenEntry(w, menu);
    }
    // The index is stored and used for the suffix table, so one outside it falls back to entry 0.
    if (i < 0 || i >= kWeaveFormatCount) i = 0;
    saveWeaveFormat = i;
    const char *weaves = setupPath(SK_PATH_WEAVES);
    // Takes the name typed in the dialog before the suffix is changed, but keeps the setting's
    // folder: "/w/old.wea" with "/x/new.wea" in the field gives "/w/new.wea".
    const std::string path = folderOfNaming(weaves ? weaves : "") + "/" + baseNameOf(dialogString(XmNdirSpec));
    setSetupPath(SK_PATH_WEAVES, path.c_str());
    applyFormatSuffix(SK_PATH_WEAVES, weaveFormatSuffix(i));
}

void setImageFormatCB(Widget w, XtPointer, XtPointer) {
    int i = chosenEntry(w, namedMenu("imageFormatMenu"));
    if (i < 0 || i >= kImageFormatCount) i = 0;
    // This key carries both the entry number and the suffix text, so the two are written together.
    setSetupInt(SK_IMAGE_FORMAT, i);
    setSetupStr(SK_IMAGE_FORMAT, imageFormatSuffix(i));
    applyFormatSuffix(SK_PATH_IMAGES, imageFormatSuffix(i));
}

void setColorFormatCB(Widget w, XtPointer, XtPointer) {
    int i = chosenEntry(w, namedMenu("colourFormatMenu"));
    if (i < 0 || i >= kColourFormatCount) i = 0;
    saveColourFormat = i;
    const char *p = setupPath(SK_PATH_COLORS);
    const std::string path = withFormatSuffix(p ? p : "", colourFormatSuffix(i));
    setSetupPath(SK_PATH_COLORS, path.c_str());
    // Narrows the file list to the chosen format, "*.aco" for entry 1. showSaveFormatMenus sets
    // the filter back to "*" for other file kinds.
    setDialogString(XmNpattern, std::string("*.") + colourFormatSuffix(i));
    setDialogName(path);
}

// Action "0" puts in the name made from the automatic template, "1" counts the name in the field
// up to the next free one.
void generateFilenameCB(Widget, XtPointer client, XtPointer) {
    const char *action = static_cast<const char *>(client);
    if (!action) return;
    if (std::strcmp(action, "0") == 0) {
        const std::string name = expandNameTemplate(0);
        if (!name.empty()) setDialogName(name);
    } else if (std::strcmp(action, "1") == 0) {
        // 511 characters is as much as nextFreeFileName takes over.
        std::string current = dialogString(XmNdirSpec).substr(0, 511);
        if (current.empty() || current.back() == '/') return;
        // The whole path goes in, so files are looked for in the folder of the name field; only a
        // base name comes back, and setDialogName adds the folder again.
        setDialogName(nextFreeFileName(current));
    }
}

// Runs in two steps: an action other than "0" opens the prompt, and "0" reads the typed name,
// closes the prompt and makes the folder.
void fsbNewDirCB(Widget, XtPointer client, XtPointer) {
    const char *action = static_cast<const char *>(client);
    if (!action) return;
    Widget label = slot(kSlotNewFolderLabel), text = slot(kSlotNewFolderText);
    Widget prompt = label ? XtParent(label) : nullptr;
    if (std::strcmp(action, "0") != 0) {
        const std::string folder = dialogFolder();
        // Write permission is tested before a name is asked for. An empty folder stands for the
        // root, because dialogFolder removes the last "/".
        if (::access(folder.empty() ? "/" : folder.c_str(), W_OK) != 0) {
            showErrorNaming(157);
            return;
        }
        const std::string l = std::string(message(70)) + " " + message(699);
        XmString s = XmStringCreateLocalized(const_cast<char *>(l.c_str()));
        if (label) XtVaSetValues(label, XmNlabelString, s, nullptr);
        XmStringFree(s);
        if (text) XmTextFieldSetString(text, const_cast<char *>(message(34)));
        if (prompt) XtManageChild(prompt);
        // Comes after the prompt is managed, since a field in an unmanaged prompt cannot take the
        // keyboard focus.
        if (text) XmProcessTraversal(text, XmTRAVERSE_CURRENT);
        return;
    }
    char *typed = text ? XmTextFieldGetString(text) : nullptr;
    if (prompt) XtUnmanageChild(prompt);
    if (!typed) return;
    const std::string name = typed;
    XtFree(typed);
    if (name.empty()) {
        bellNaming();
        return;
    }
    const int r = makeNewFolder(dialogFolder(), name);
    // 137 leaves the reason in errno, which is printed first because showing the message box may
    // overwrite it.
    if (r == 137) std::perror("quillo");
    if (r != 0) {
        showErrorNaming(r);
        return;
    }
    // Searches again with the current filter so that the new folder appears in the dialog's list.
    if (Widget fsb = fileDialogNaming()) XmFileSelectionDoSearch(fsb, nullptr);
}
