// The window side of the file menus: the recent-file menus of the File menu
// (41 buttons each: 20 files saved, a separator, 20 files read), the folder
// menus (loom layouts, palettes, HTML options), the card-layout chooser of
// the Loom menu, and what the browse hooks show (the save-first question,
// the print fabric labels).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include "browse/fabric_browse_scan.h"
#include "browse/fabric_icons.h"
#include "fabric/browse_hooks.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_x.h"
#include "fabric/load_dispatch.h"
#include "fabric/recent_menus.h"
#include "iconio/qiconio.h"
#include "jacquard/card_formats.h"
#include "motifc/layer.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "weave_editor/weave_state.h"

// Each menu family has one callback, and the number in its client string selects filling the menu
// or acting on a pick. Filling creates no widgets: it relabels buttons the pulldown already has
// and manages or unmanages them to fit the list. A pick turns the button's position back into an
// entry, so button order and list order must agree. Folder and card-layout picks use the shared
// list left by the last fill, while a recent-file pick reads the history again. A static object
// also connects the browse hooks to the windows during static initialization.
const char *message(int n);
void transpIconStringCB(Widget w, XtPointer client, XtPointer call);
int extractWeaveUsingLayout(int mode, int stopFlag);

namespace {

// The client data is a decimal string, not an integer cast to a pointer. Null or text without a
// leading number gives the fallback; "12" gives 12. Callers pass -1, which matches none of their
// branches.
int clientNumberRecentMenus(XtPointer client, int fallback) {
    if (!client) return fallback;
    char *end = nullptr;
    const long n = std::strtol(static_cast<const char *>(client), &end, 10);
    return end == client ? fallback : int(n);
}

// The pulldown of a cascade button (or the menu itself).
Widget menuOf(Widget w) {
    // Accepts either widget, so a callback works from the cascade button or from the pulldown. The
    // result stays null when there is no submenu, and childrenOf turns that into an empty list.
    if (!w) return nullptr;
    if (XmIsRowColumn(w)) return w;
    Widget sub = nullptr;
    XtVaGetValues(w, XmNsubMenuId, &sub, nullptr);
    return sub;
}

// XmNchildren hands out the widget's own array, which must not be freed or kept; the copy stays
// usable while buttons are managed and unmanaged.
std::vector<Widget> childrenOf(Widget menu) {
    std::vector<Widget> out;
    if (!menu) return out;
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(menu, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    out.assign(kids, kids + n);
    return out;
}

// The question before another fabric replaces a modified one (message 8 on
// its Help button).
void askSaveFirstBrowse() { askSaveFabricFirst(8); }

void showPrintFabric(int n, const char *path) {
    if (Widget w = slot(n)) setLabelText(w, path);
}

void bellRecentMenus() { beep(); }

int simulationPlain() { return realViewActive(); }

struct InstallUi {
    InstallUi() {
        browseHooksUi.askSaveFirst = askSaveFirstBrowse;
        browseHooksUi.showPrintFabric = showPrintFabric;
        browseHooksUi.bell = bellRecentMenus;
        browseHooksUi.simulationShownPlain = simulationPlain;
        browseHooksUi.showDesignWindow = [] {
            // The window is raised in both cases, but managed only when it is not managed yet.
            if (Widget w = slot(kSlotJacquardWindow)) {
                if (!XtIsManaged(w)) XtManageChild(w);
                raiseShellOfWidget(w);
            }
        };
    }
} installUi;

// "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".", so the result is never empty.
std::string folderOfRecentMenus(const char *path) {
    const char *slash = std::strrchr(path, '/');
    if (!slash) return ".";
    if (slash == path) return "/";
    return std::string(path, size_t(slash - path));
}

// Shows the reduced icon beside the label; false when none could be made.
bool showEntryIcon(Widget button, const RecentIconSource &source, bool fabric) {
    // The shared offscreen image serves as scratch space: the icon is written from its first byte,
    // then g.width by g.height pixels become the button's pixmap. Nothing else may draw there
    // between the two steps.
    XImage *img = offscreenImage.image;
    if (!img) return false;
    // Only 16, 24 and 32 bits a pixel are accepted; an 8-bit image gives 1 and is refused.
    const int bpp = img->bits_per_pixel / 8;
    if (bpp != 2 && bpp != 3 && bpp != 4) return false;
    const int d = recentIconDivisor();
    RecentIconGeometry g{};
    if (!renderRecentIcon(source, d, fabric, recentBackground(), reinterpret_cast<unsigned char *>(img->data), bpp,
                          img->bytes_per_line, &g))
        return false;
    return setButtonPixmapFromOffscreen(button, g.width, g.height);
}

}  // namespace

// Builds the label as name, details and date, and tries two ways to get an icon. Kinds 1 to 5 go
// through the image browser's record, 0 and 6 through the fabric browser's item. A failed icon
// costs only the picture and the details; the entry still gets its text.
void decorateRecentEntry(Widget button, const char *path, int kind) {
    if (!button || !path) return;
    std::string text = recentEntryName(path, kind);
    const bool details = setupInt(SK_SHOW_RECENT_FILES_DETAIL) != 0;
    bool icon = false;
    if (kind >= 1 && kind <= 5) {
        static unsigned char cmap[256 * 3];
        setImageBrowseCmap(cmap);
        BrowseImageRecord record{};
        bool ok = loadImageI(path, &record, 0) > 0 && record.icon;
        // A record without an icon counts as a failure, and the second attempt makes one from the
        // file, with the bare file name in the record.
        if (!ok) {
            record.name = strdup(std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path);
            setBrowsePath(path);
            ok = record.name && loadImageMakeIcon(&record, cmap, nullptr, 1) > 0 && record.icon;
        }
        if (ok) {
            if (details) text += recentImageDetails(record);
            // The record's own palette wins; cmap is the fallback for icons that carry none.
            const unsigned char *palette = record.iconPalette ? record.iconPalette : cmap;
            icon = showEntryIcon(button, {record.icon, record.packedLength, record.iconType, record.iconWidth,
                                          record.iconHeight, palette},
                                 false);
        }
        // The icon source only borrows pointers from the record, so this must follow
        // showEntryIcon. It also runs when both attempts failed.
        freeImageI(&record);
    } else if (kind == 0 || kind == 6) {
        FabricBrowseItem item{};
        uint32_t techCount = 0;
        bool ok = false;
        // The fabric browser's folder is borrowed for the item and given back.
        const std::string keptFolder = fabricBrowseFolder, keptLocation = fabricBrowseLocation;
        if (kind == 0) ok = drawFabricBrowseIcon(path, &item) == 1 && item.icon;
        if (!ok) {
            setFabricBrowsePath(folderOfRecentMenus(path).c_str());
            // Kind 6 always arrives here, since the first attempt is for kind 0 only. Only kind 6
            // fills techCount.
            ok = (kind == 0 ? tryFabricBrowseFile(path, &item) : makeFabricBrowseIcon(path, &item, &techCount)) &&
                 item.icon;
        }
        fabricBrowseFolder = keptFolder;
        fabricBrowseLocation = keptLocation;
        if (ok) {
            if (details) text += kind == 0 ? recentFabricDetails(item) : recentTechDetails(techCount, item);
            icon = showEntryIcon(button, {item.icon, item.iconSize, 1, item.iconWidth, item.iconHeight, item.palette},
                                 true);
        }
        freeFabricBrowseItem(&item);
    }
    struct stat st;
    // With details shown the date continues their line; without them it starts a second line under
    // the name. A file that stat cannot reach gets no date.
    if (setupInt(SK_SHOW_RECENT_FILES_DATE) && stat(path, &st) == 0)
        text += (details ? " " : "\n") + recentDateText(st.st_mtime);
    setLabelText(button, text.c_str());
    if (!icon) setButtonIcon(button, "dialog-question", 0, 1);
}

namespace {
// Owns the strings of one history reading and frees them on leaving scope; unused places are null,
// which free accepts. Copying an object would free them twice. The arrays hold 20, the upper limit
// of recentFileCount.
struct RecentLists {
    char *first[20] = {}, *second[20] = {}, *folders[20] = {};
    int count = 0;
    explicit RecentLists(int kind) {
        const std::string folder = recentHistoryFolder(kind);
        if (!folder.empty()) count = getRecentFiles(first, second, folders, folder.c_str(), recentFileCount());
    }
    ~RecentLists() {
        for (int i = 0; i < 20; ++i) {
            std::free(first[i]);
            std::free(second[i]);
            std::free(folders[i]);
        }
    }
};
}  // namespace

void loadRecentCB(Widget w, XtPointer client, XtPointer) {
    const int n = clientNumberRecentMenus(client, -1);
    // 10 to 16 fill the menu of kind 0 to 6, so "13" fills kind 3; the plain 0 to 6 further down
    // are picks.
    if (n >= 10 && n <= 16) {
        const std::vector<Widget> kids = childrenOf(menuOf(w));
        const auto button = [&](int i) { return i < int(kids.size()) ? kids[size_t(i)] : nullptr; };
        RecentLists lists(n - 10);
        if (lists.count == 0) {
            // An empty history hides every entry button and returns, leaving the separator at 20
            // as it was.
            for (int i = 0; i <= 40; ++i)
                if (i != 20) manageWidget(button(i), 0);
            return;
        }
        for (int i = 0; i < 20; ++i) {
            // Each place is tested by itself rather than against the count, so a null one just
            // hides its button.
            if (lists.second[i]) decorateRecentEntry(button(i), lists.second[i], n - 10);
            manageWidget(button(i), lists.second[i] != nullptr);
        }
        // When this setting is off, the files read are neither decorated nor shown, and the
        // separator goes with them.
        const bool read = setupInt(SK_SHOW_RECENTLY_READ) != 0;
        for (int i = 0; i < 20; ++i) {
            if (read && lists.first[i]) decorateRecentEntry(button(21 + i), lists.first[i], n - 10);
            manageWidget(button(21 + i), read && lists.first[i] != nullptr);
        }
        manageWidget(button(20), read);
        return;
    }
    if (n < 0 || n > 6) return;
    const int p = getOptionMenuIndex(w);
    RecentLists lists(n);
    // Button 5 gives second[5], button 23 gives first[2], and the separator at 20 gives null. The
    // path belongs to lists, so it is valid only until this callback returns.
    const char *path = p <= 19 ? lists.second[p] : p >= 21 && p <= 40 ? lists.first[p - 21] : nullptr;
    if (path) loadRecentOfKind(n, path);
}

void menuChooseFileCB(Widget w, XtPointer client, XtPointer) {
    const int n = clientNumberRecentMenus(client, -1);
    if (n >= 0 && n <= 2) {
        Widget menu = menuOf(w);
        const std::vector<Widget> kids = childrenOf(menu);
        // This replaces the shared list and its fill number, which the later pick depends on.
        const int count = fillFolderMenuList(n);
        const int buttons = folderMenuMaximum(n);
        for (int i = 0; i < buttons && i < int(kids.size()); ++i) {
            if (i < count) {
                const FolderMenuEntry &e = folderMenuList[size_t(i)];
                setLabelText(kids[size_t(i)], folderMenuLabel(n, e).c_str());
                if (n == 0 && e.format >= 0) {
                    const char *maker = getCardFormatMaker(e.format);
                    // Makers without an icon of their own keep the plain label.
                    if (maker && *maker && access(iconPathOfImage(maker), R_OK) == 0)
                        transpIconStringCB(kids[size_t(i)], const_cast<char *>(maker), nullptr);
                }
            }
            manageWidget(kids[size_t(i)], i < count);
        }
        // Two columns once a list is long; a shorter one later keeps them.
        if (n != 2 && count > 20 && menu)
            XtVaSetValues(menu, XmNpacking, XmPACK_COLUMN, XmNnumColumns, 2, nullptr);
        return;
    }
    if (n >= 10 && n <= 12) {
        const int fill = n - 10;
        const int index = getOptionMenuIndex(w);
        // The list is shared by three menus. If another one filled it last, the index would select
        // a name from the wrong folder, so the pick is dropped.
        if (folderMenuListFill != fill || index < 0 || index >= int(folderMenuList.size())) return;
        const std::string path = folderMenuFolder(fill) + "/" + folderMenuList[size_t(index)].name;
        loadFileByType(path.c_str(), folderMenuLoadType(fill));
    }
}

void extractCardLayoutCB(Widget w, XtPointer client, XtPointer) {
    const int n = clientNumberRecentMenus(client, -1);
    if (n == 0) {
        const std::vector<Widget> kids = childrenOf(menuOf(w));
        // The list is rebuilt for the current number of ends each time the menu is filled, and the
        // pick below indexes that same list.
        const int count = fillCardLayoutList(weaveState.ends);
        for (int i = 0; i < 20 && i < int(kids.size()); ++i) {
            if (i < count) setLabelText(kids[size_t(i)], cardLayoutLabel(cardLayoutList[size_t(i)]).c_str());
            manageWidget(kids[size_t(i)], i < count);
        }
        return;
    }
    if (n == 1) {
        const int index = getOptionMenuIndex(w);
        if (index < 0 || index >= int(cardLayoutList.size())) return;
        const std::string path = folderMenuFolder(0) + "/" + cardLayoutList[size_t(index)];
        // The chosen layout is loaded before the extraction is started, so the order of these two
        // calls matters.
        loadFileByType(path.c_str(), kLoadLoomLayout);
        extractWeaveUsingLayout(1, 1);
    }
}
