// The main window's actions, menus and connections, built from the tables,
// and the slots of the new-file and repeat dialogs.
#include "pictolapp.h"

#include "canvasdraw.h"
#include "canvasview.h"
#include "colpalettedlg.h"
#include "dialogs.h"
#include "gridpropdlg.h"
#include "iconpath.h"
#include "layer.h"
#include "messages.h"
#include "penbrushutil.h"
#include "pictolapp_tables.h"
#include "pictoldoc.h"
#include "settings.h"
#include "drawhelper.h"
#include "drawtoolbar.h"
#include "toolhelpers.h"
#include "tooldialogs.h"
#include "toolsctrl.h"
#include "toolpanels.h"
#include "tools.h"
#include "writetool.h"
#include "zoomtool.h"
#include "transformtool.h"
#include "unredo.h"

#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtGui/QKeySequence>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace {

QIcon namedIcon(const char *name) { return QIcon(QPixmap(iconFilePath(name))); }

}  // namespace

// Creates one QAction per row of the action table and files it in actions under the row's slot
// signature, which is the key actionFor() looks up. It has to run before initMenus(), whose 'a'
// rows fetch their actions from that map.
void PictolApp::initActions()
{
    const bool hideLoad = getHideLoadMenu();
    size_t n = 0;
    const ActionRow *rows = actionTable(&n);
    for (size_t i = 0; i < n; ++i) {
        const ActionRow &r = rows[i];
        const char *text = r.text;
        if (hideLoad && qstrcmp(r.slot, "slotFileBrowse()") == 0) text = "@11...";
        if (hideLoad && qstrcmp(r.slot, "slotLayerBrowse()") == 0) text = "@11...";
        auto *a = new QAction(tableText(text), this);
        a->setShortcut(QKeySequence(tr(r.shortcut)));
        if (*r.icon) a->setIcon(namedIcon(r.icon));
        // Qt's SLOT() macro puts "1" in front of a signature. The slot name comes from a table at
        // run time, so the prefix is added by hand: "slotFileNew()" becomes "1slotFileNew()".
        const QByteArray slot = QByteArray("1") + r.slot;
        // Checkable actions report through toggled(bool), so their slot can receive the new state.
        // The others use triggered() without an argument, and their slots must take none.
        if (r.checkable) {
            a->setCheckable(true);
            connect(a, SIGNAL(toggled(bool)), this, slot.constData());
        } else {
            connect(a, SIGNAL(triggered()), this, slot.constData());
        }
        a->setEnabled(r.enabled);
        actions[r.slot] = a;
    }
}

// The key is the full signature, parentheses and argument types included, as in "slotFileSave()".
// An unknown key gives null.
QAction *PictolApp::actionFor(const char *slot) const
{
    auto it = actions.find(slot);
    return it == actions.end() ? nullptr : it->second;
}

// The two recent menus live in their own members because initMenus() creates them outside the
// menus map. Unlike the lambda in initMenus(), this lookup does not create a menu for an unknown
// name; it returns null.
QMenu *PictolApp::menuNamed(const std::string &name) const
{
    if (name == "recentFilesMenu") return recentFilesMenu;
    if (name == "recentLayersMenu") return recentLayersMenu;
    auto it = menus.find(name);
    return it == menus.end() ? nullptr : it->second;
}

void PictolApp::initMenus()
{
    const bool hideLoad = getHideLoadMenu();
    const bool hideRecent = getHideLoadRecent();
    const bool hideSave = getHideSaveMenu();
    size_t n = 0;
    const MenuRow *rows = menuTable(&n);
    // Creates a menu the first time its name is mentioned and returns the same one afterwards.
    // Rows can therefore fill a submenu before or after the 's' row that attaches it to its
    // parent.
    auto menu = [this](const std::string &name) {
        QMenu *&m = menus[name];
        if (!m) m = new QMenu();
        return m;
    };
    fileMenu = menu("file");
    for (size_t i = 0; i < n; ++i) {
        const MenuRow &r = rows[i];
        QMenu *m = menu(r.menu);
        switch (r.kind) {
        case '-': m->addSeparator(); break;
        case 'a': {
            // Hidden entries are only left out of the menu. Their actions stay in the map, so
            // actionFor() still finds them.
            if (hideLoad && (qstrcmp(r.ref, "slotFileOpen()") == 0 || qstrcmp(r.ref, "slotLayerLoad()") == 0))
                break;
            if (hideSave && qstrcmp(r.ref, "slotFileSave()") == 0) break;
            m->addAction(actionFor(r.ref));
            break;
        }
        case 'i': {
            QAction *a = *r.icon ? m->addAction(namedIcon(r.icon), tableText(r.text)) : m->addAction(tableText(r.text));
            // The lambda captures this local copy by value, so each item keeps its own id after
            // the loop moves on.
            const int id = r.id;
            a->setData(id);
            // Several rows may share an id, so each id holds a list of actions.
            items[id].push_back(a);
            connect(a, &QAction::triggered, this, [this, id] { menuActivated(id); });
            break;
        }
        case 's': {
            QMenu *sub = menu(r.ref);
            sub->setTitle(tableText(r.text));
            if (*r.icon) sub->setIcon(namedIcon(r.icon));
            m->addMenu(sub);
            break;
        }
        case 'r': {
            if (hideRecent) break;
            QMenu *sub = *r.icon ? m->addMenu(namedIcon(r.icon), tableText(r.text)) : m->addMenu(tableText(r.text));
            sub->setProperty("recentFileItem", true);
            const bool files = qstrcmp(r.ref, "recentFilesMenu") == 0;
            (files ? recentFilesMenu : recentLayersMenu) = sub;
            connect(sub, SIGNAL(aboutToShow()), this, SLOT(slotRecent()));
            break;
        }
        default: break;
        }
    }
    // The pointer is null when recent menus are hidden, since the 'r' rows are then skipped.
    if (recentLayersMenu) recentLayersMenu->menuAction()->setEnabled(false);

    menuBar = new QMenuBar(this);
    menuBar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // These names run parallel to the menu bar table, and the empty name marks a separator. The
    // separator uses up an index too: it sits at 7, so bar[7] is passed over and "help" takes its
    // title from bar[8]. An entry added to one list needs its counterpart at the same position in
    // the other.
    static const char *const top[] = {"file", "edit", "colors", "image", "tools", "filters", "view", "", "help"};
    size_t titles = 0;
    const char *const *bar = menuBarTable(&titles);
    for (size_t i = 0; i < titles && i < std::size(top); ++i) {
        if (!*top[i]) {
            menuBar->addSeparator();
            continue;
        }
        QMenu *m = menu(top[i]);
        m->setTitle(tableText(bar[i]));
        menuBar->addMenu(m);
    }
    // File, edit and help stay enabled from the start; these five begin disabled.
    for (const char *name : {"colors", "image", "tools", "filters", "view"}) menu(name)->menuAction()->setEnabled(false);
}

// Maps the object names used in the connection table to the window's members. An unknown name and
// a member that is still null both give null.
QObject *PictolApp::memberObject(const char *name) const
{
    // Built afresh on every call, so it holds the current pointers. A static map would keep the
    // values from the first call.
    const std::map<std::string, QObject *> members = {
        {"window", const_cast<PictolApp *>(this)},
        {"view", view},
        {"doc", doc},
        {"draw", draw},
        {"unRedo", unRedo},
        {"toolsCtrl", toolsCtrl},
        {"verticalRuler", verticalRuler},
        {"horizontalRuler", horizontalRuler},
        {"rulerInfo", rulerInfo},
        {"histogramDlg", histogramDlg},
        {"dialogResize", dialogResize},
        {"penBrushUtil", penBrushUtil},
        {"colPalette", colPalette},
        {"layerSelDlg", layerSelDlg},
        {"layerSelSimple", layerSelSimple},
        {"brushList", brushList},
        {"commonProp", commonProp},
        {"gridPropDlg", gridPropDlg},
        {"drawingInRepeatDlg", drawingInRepeatDlg},
        {"iconView", iconView},
        {"insRemDialog", insRemDialog},
        {"freeTransformDlg", freeTransformDlg},
        {"bezierTool", bezierTool},
        {"circleTool", circleTool},
        {"ellipseTool", ellipseTool},
        {"rectangleTool", rectangleTool},
        {"quadTool", quadTool},
        {"brushTool", brushTool},
        {"fillTool", fillTool},
        {"selectTool", selectTool},
        {"lassoTool", lassoTool},
        {"magicWandTool", magicWandTool},
        {"transformTool", transformTool},
        {"writeTool", writeTool},
        {"zoomInTool", zoomInTool},
        {"zoomOutTool", zoomOutTool},
        {"layerMoveTool", layerMoveTool},
        {"insRemTool", insRemTool},
        {"undoTool", undoTool},
        {"redoTool", redoTool},
    };
    auto it = members.find(name);
    return it == members.end() ? nullptr : it->second;
}

// Wires the objects named in the connection table. The members must exist by now, because a
// connection whose sender or receiver is null is not made.
void PictolApp::initConnections()
{
    size_t n = 0;
    const ConnectionRow *rows = connectionTable(&n);
    for (size_t i = 0; i < n; ++i) {
        const ConnectionRow &r = rows[i];
        QObject *sender = memberObject(r.sender);
        QObject *receiver = memberObject(r.receiver);
        // "2" is the prefix of Qt's SIGNAL() macro, as "1" is that of SLOT().
        const QByteArray signal = QByteArray("2") + r.signal;
        const QByteArray slot = QByteArray("1") + r.slot;
        // String-based connections are checked only at run time, so a mistyped signature shows up
        // here. A failing row is counted and the loop carries on with the rest.
        if (!sender || !receiver || !connect(sender, signal.constData(), receiver, slot.constData()))
            ++failedConnections_;
    }
    documentChanged(false);
}

// --- the new-file and repeat dialogs ---

void PictolApp::slotFileNew()
{
    if (dialogResize->isVisible()) dialogResize->close();
    if (!maySaveIfOpen()) return;
    // Kept only for comparison after the dialog. If the main layer is still the same one, no new
    // picture was made and the saved state of the current one must stay as it is. With no document
    // before, this is null and any main layer counts as new.
    const Layer *before = doc ? doc->mainLayer() : nullptr;
    newFileDlg->newDocument();
    // a new empty picture has nothing to save yet
    if (doc && doc->mainLayer() && doc->mainLayer() != before) unRedo->setSaved();
}

void PictolApp::slotLayerNew() { newFileDlg->newLayer(); }

void PictolApp::slotViewRepeat()
{
    drawingInRepeatDlg->showForLayer();
    // Adding the flag to the current state keeps others, such as maximized, in place.
    drawingInRepeatDlg->setWindowState(drawingInRepeatDlg->windowState() | Qt::WindowActive);
    if (QAction *a = actionFor("setRepeatDelimiterView(bool)")) a->setEnabled(true);
}
