// The action and menu tables as the built window shows them: every action's
// text, shortcut, icon and slot; every menu's entries in order; numbered
// items reaching the dispatcher once with their id; the settings that leave
// entries out; the enabled states at start.
#include "app_test_support.h"
#include "pictolapp_tables.h"
#include "pictoldoc.h"

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtCore/QTimer>

#include <map>
#include <set>

namespace {

// These tests compare a real main window with the rows returned by the action, menu and connection
// tables. A row's slot or menu string is the key for finding the live action or menu, so the
// tables serve as both input and expected result. The environment registered here makes the
// application object before the first test, which widgets need in order to exist. Tests that build
// a window first reset the settings store, since it is shared by the whole process. Slot calls
// leave entries in the window's trace, which is cleared before an action is fired and read
// afterwards.
const auto *const env = ::testing::AddGlobalTestEnvironment(new apptest::Environment);

// The colour, image, filter and repeat commands and the dialog openers of
// the Colours menu: real commands, not noting their call.
bool isDocumentCommand(const std::string &name)
{
    // rfind with start 0 can match only at the beginning, so this is a starts-with test:
    // "slotColor" takes in both slotColorInvertAll and slotColorTrueToCmap. A new slot that begins
    // with one of these prefixes is also counted as a document command and gets the looser checks.
    for (const char *prefix : {"slotColor", "slotDuplicate", "slotMultiply", "slotScale", "slotShrink", "slotHalve",
                               "slotFind", "slotImageToVector", "slotContour", "slotFilters", "slotLoadColormap"})
        if (name.rfind(prefix, 0) == 0) return true;
    // the Edit menu, the layer commands, the view switches and the browsers
    static const std::set<std::string> edit = {
        "slotFileBrowse", "slotLayerBrowse", "slotEditUndo", "slotEditRedo", "slotEditCut", "slotEditCopy",
        "slotEditPaste", "slotEditDuplicate", "slotEditSelectAll", "invertLayer", "slotEditClear",
        "slotEditDelete", "slotEditScale", "imageResize", "imageRotate", "selectByColorSlot",
        "selectByProtectedColorSlot", "slotToolsFlatten", "layerToBrushSlot", "brushToLayerSlot",
        "slotEditMultiplePaste", "zoomInBtnClicked", "zoomOutBtnClicked", "fitToWindowBtnClicked", "penPreview",
        "setRepeatMode", "setRepeatDelimiterView", "slotHelpAbout", "slotToolsContour", "slotFileSave",
        "slotFileSaveAs", "revertToSaved", "slotFilePrint"};
    // The set holds whole names without parentheses, so the argument must have gone through
    // slotName first; "slotEditUndo()" would not be found.
    if (edit.count(name)) return true;
    return name == "slotContrastStretch" || name == "showColNumDlg" || name == "showReduceColDlg" || name == "showColorRemapDialog";
}

// Cuts at the first parenthesis, so "slotFileNew()" gives "slotFileNew". Without one, find returns
// npos and the whole string is kept.
std::string slotName(const char *slot)
{
    std::string s = slot;
    return s.substr(0, s.find('('));
}

TEST(ActionTable, SizesAndKnownRows)
{
    size_t n = 0;
    const ActionRow *a = actionTable(&n);
    ASSERT_EQ(n, 148u);
    // A set drops repeats, so its size equals the row count only when no slot appears twice. The
    // other tests rely on this, because actionFor is given nothing but the slot.
    std::set<std::string> slotNames;
    for (size_t i = 0; i < n; ++i) slotNames.insert(a[i].slot);
    EXPECT_EQ(slotNames.size(), 148u) << "each action names its own slot";
    EXPECT_STREQ(a[0].slot, "slotFileNew()");
    EXPECT_STREQ(a[0].text, "@10...");
    EXPECT_STREQ(a[0].shortcut, "Ctrl+N");
    EXPECT_STREQ(a[n - 1].slot, "slotHelpAbout()");
    // Each @number is replaced by its message while the text between stays as it is: 69, 70 and 71
    // give Red, Green and Blue, and the arrows come through unchanged.
    EXPECT_EQ(tableText("@69->@71->@70->@69"), QStringLiteral("Red->Blue->Green->Red"));

    size_t m = 0;
    const MenuRow *rows = menuTable(&m);
    std::map<std::string, int> items;  // numbered items per menu
    std::set<std::string> menus;
    std::set<int> ids;
    for (size_t i = 0; i < m; ++i) {
        menus.insert(rows[i].menu);
        if (rows[i].kind == 'i') {
            ++items[rows[i].menu];
            // Ids must be unique across all menus, not just within one, because the dispatcher's
            // trace entry carries the id and no menu name. insert reports false in second for a
            // repeat.
            EXPECT_TRUE(ids.insert(rows[i].id).second) << "item " << rows[i].id << " twice";
        }
    }
    EXPECT_EQ(menus.size(), 40u);  // 8 menus and 32 submenus (recent submenus apart)
    // the six submenus of actions only
    for (const char *name : {"image/@815", "image/@816", "colors/@799", "colors/@843", "tools/@850", "filters/@789"}) {
        EXPECT_TRUE(menus.count(name)) << name;
        // Indexing the map creates a zero for a name it lacks, so this would pass for a menu that
        // does not exist; the check before it rules that out.
        EXPECT_EQ(items[name], 0) << name;
    }
    size_t c = 0;
    connectionTable(&c);
    EXPECT_EQ(c, 131u);
}

TEST(Actions, TextShortcutIconAndSlot)
{
    apptest::settingsWith({});
    apptest::Window w;
    size_t n = 0;
    const ActionRow *rows = actionTable(&n);
    for (size_t i = 0; i < n; ++i) {
        const ActionRow &r = rows[i];
        SCOPED_TRACE(r.slot);
        QAction *a = w.app->actionFor(r.slot);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), tableText(r.text));
        EXPECT_FALSE(a->text().isEmpty());
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.shortcut)));
        // The comparison above would still hold if both sides came out empty. Here an empty
        // sequence is accepted only where the row's text is empty too.
        EXPECT_EQ(a->shortcut().isEmpty(), *r.shortcut == 0) << "the shortcut parses";
        EXPECT_EQ(a->icon().isNull(), *r.icon == 0);
        EXPECT_EQ(a->isCheckable(), r.checkable);
        const std::string name = slotName(r.slot);
        // Open, New, Import and the layer files ask through a modal dialog,
        // Quit ends the program and Repeat opens its dialog: their paths are
        // tested apart.
        if (name == "slotFileOpen" || name == "slotFileQuit" || name == "slotFileNew" || name == "slotViewRepeat" ||
            name == "slotImport" || name == "slotLayerLoad" || name == "slotLayerSave")
            continue;
        // The commands built on the document do nothing without one; those
        // that take an id go through the dispatcher.
        const bool built = isDocumentCommand(name);
        // A disabled QAction ignores trigger(), so the action is switched on for the call and its
        // earlier state is put back at the end of the pass.
        const bool enabled = a->isEnabled();
        a->setEnabled(true);
        w.trace.clear();
        // toggle() flips the check mark and emits toggled but not triggered, so checkable rows are
        // driven by the change of state and the others by a click.
        if (r.checkable)
            a->toggle();
        else
            a->trigger();
        if (!built) {
            // count compares the whole entry, so exactly one bare slot name is required: a missing
            // connection gives 0 and a doubled one gives 2.
            EXPECT_EQ(w.count("PictolApp::" + name), 1);
            EXPECT_TRUE(w.only("PictolApp::menuActivated").empty());
        } else {
            // A document command may pass through the dispatcher once or not at all, but it must
            // leave the empty document with no layers.
            EXPECT_LE(w.only("PictolApp::menuActivated").size(), 1u);
            EXPECT_EQ(w.app->document()->layerCount(), 0);
        }
        a->setEnabled(enabled);
    }
    // capitals in the modifier names parse
    EXPECT_EQ(w.app->actionFor("slotColorInvertAll()")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_EQ(w.app->actionFor("invertLayer()")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    EXPECT_EQ(w.app->actionFor("slotToolsFlatten()")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
}

TEST(Actions, ShiftSAndCtrlW)
{
    apptest::settingsWith({});
    apptest::Window w;
    const QKeySequence shiftS(Qt::SHIFT | Qt::Key_S);
    std::vector<std::string> withShiftS;
    size_t n = 0;
    const ActionRow *rows = actionTable(&n);
    for (size_t i = 0; i < n; ++i)
        if (w.app->actionFor(rows[i].slot)->shortcut() == shiftS) withShiftS.push_back(rows[i].slot);
    // Every holder of the shortcut was collected, so comparing the whole vector also proves that
    // no second action uses it.
    EXPECT_EQ(withShiftS, std::vector<std::string>{"slotFiltersContourDespecleSelected()"});
    EXPECT_TRUE(w.app->actionFor("slotImageToVectorSVG()")->shortcut().isEmpty());
    const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
    EXPECT_EQ(w.app->actionFor("slotColorTrueToCmap()")->shortcut(), ctrlW);
    EXPECT_EQ(w.app->actionFor("slotColorCmapToTrue()")->shortcut(), ctrlW);
}

TEST(Menus, EntriesInOrder)
{
    apptest::settingsWith({});
    apptest::Window w;
    size_t n = 0;
    const MenuRow *rows = menuTable(&n);
    // One running index per menu, so rows of different menus may be mixed in the table and only
    // the order within a menu counts. The third row naming "file" is checked against entry 2,
    // whatever rows lie between.
    std::map<std::string, int> position;
    for (size_t i = 0; i < n; ++i) {
        const MenuRow &r = rows[i];
        SCOPED_TRACE(std::string(r.menu) + " entry " + std::to_string(position[r.menu]));
        QMenu *m = w.app->menuNamed(r.menu);
        ASSERT_NE(m, nullptr);
        const QList<QAction *> entries = m->actions();
        const int at = position[r.menu]++;
        ASSERT_LT(at, entries.size());
        QAction *e = entries[at];
        switch (r.kind) {
        case '-': EXPECT_TRUE(e->isSeparator()); break;
        // Pointers are compared, not texts: the menu must show the very action that actionFor
        // returns, so that enabling or renaming it affects both.
        case 'a': EXPECT_EQ(e, w.app->actionFor(r.ref)); break;
        case 'i':
            EXPECT_EQ(e->data().toInt(), r.id);
            EXPECT_EQ(e->text(), tableText(r.text));
            EXPECT_EQ(e->icon().isNull(), *r.icon == 0);
            break;
        // A submenu appears in its parent as its own menuAction(), so the row's ref is used to
        // find the submenu and that action is compared with the entry.
        case 's':
        case 'r': {
            QMenu *sub = w.app->menuNamed(r.ref);
            ASSERT_NE(sub, nullptr);
            EXPECT_EQ(e, sub->menuAction());
            EXPECT_EQ(sub->title(), tableText(r.text));
            break;
        }
        }
    }
    // The loop above visits only as many entries as there are rows. A menu with 5 rows and 6
    // entries would pass it and fail here.
    for (const auto &[name, count] : position) EXPECT_EQ(w.app->menuNamed(name)->actions().size(), count) << name;
    // the recent submenus belong to the File menu and carry the property
    for (QMenu *m : {w.app->recentFiles(), w.app->recentLayers()}) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->parent(), w.app->menuNamed("file"));
        EXPECT_TRUE(m->property("recentFileItem").toBool());
    }
    // the recent layers submenu has the recent files' title (757)
    EXPECT_EQ(w.app->recentLayers()->title(), messageText(757));
    // the menu bar: seven menus, a separator, Help
    const QList<QAction *> bar = w.app->menuBarWidget()->actions();
    ASSERT_EQ(bar.size(), 9);
    EXPECT_EQ(bar[0]->text(), messageText(7));
    EXPECT_TRUE(bar[7]->isSeparator());
    EXPECT_EQ(bar[8]->menu(), w.app->menuNamed("help"));
    // the multiply entries read alike in both directions; the Y duplicates'
    // own order
    for (const char *menu : {"image/@814 X", "image/@814 Y"}) {
        const QList<QAction *> e = w.app->menuNamed(menu)->actions();
        ASSERT_EQ(e.size(), 9);
        // k runs from 0 to 8, so the texts expected are "X 2" to "X 10", in the Y menu as well.
        for (int k = 0; k < 9; ++k) EXPECT_EQ(e[k]->text(), QStringLiteral("X %1").arg(k + 2));
    }
    std::vector<QAction *> expected;
    // The list is the order in the menu, not a count: 2 comes after 4, and 7 before 6. The first
    // pass looks up "slotDuplicateY1()".
    for (int k : {1, 3, 4, 2, 5, 7, 6, 8, 9, 10})
        expected.push_back(w.app->actionFor(("slotDuplicateY" + std::to_string(k) + "()").c_str()));
    const QList<QAction *> y = w.app->menuNamed("image/@738 Y")->actions();
    EXPECT_EQ(std::vector<QAction *>(y.begin(), y.end()), expected);
}

TEST(Menus, NumberedItemsReachTheDispatcherOnce)
{
    apptest::settingsWith({});
    // the help entries start these instead of a browser and a reader
    settingsStore().v[SK_WWW_BROWSER_COMMAND].s = QStringLiteral("true");
    // Both commands must be set after settingsWith, which restores the built-in values and would
    // overwrite them.
    settingsStore().v[SK_ACROBAT_COMMAND].s = QStringLiteral("true");
    apptest::Window w;
    size_t n = 0;
    const MenuRow *rows = menuTable(&n);
    int items = 0;
    for (size_t i = 0; i < n; ++i) {
        if (rows[i].kind != 'i') continue;
        ++items;
        QAction *item = nullptr;
        for (QAction *a : w.app->menuNamed(rows[i].menu)->actions())
            if (!a->menu() && !a->isSeparator() && a->data().toInt() == rows[i].id) item = a;
        ASSERT_NE(item, nullptr) << rows[i].id;
        w.trace.clear();
        // the language entries end in an information box
        if (rows[i].id >= 200)
            QTimer::singleShot(0, [] {
                // The box runs its own event loop inside trigger(), which would not return until
                // the box closes. The timer is queued beforehand and fires in that loop; if no
                // message box is active, it does nothing.
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) box->accept();
            });
        item->trigger();
        // Comparing the whole list catches a missing call, a repeated one and a wrong id together.
        EXPECT_EQ(w.only("PictolApp::menuActivated"),
                  std::vector<std::string>{"PictolApp::menuActivated " + std::to_string(rows[i].id)});
    }
    // A fixed total keeps the test from passing quietly when numbered rows disappear from the
    // table.
    EXPECT_EQ(items, 97);
}

TEST(Menus, SettingsLeaveEntriesOut)
{
    apptest::settingsWith({{SK_HIDE_LOAD_MENU, 1}, {SK_HIDE_LOAD_RECENT, 1}, {SK_HIDE_SAVE_MENU, 1}});
    apptest::Window w;
    QMenu *file = w.app->menuNamed("file");
    for (const char *slot : {"slotFileOpen()", "slotLayerLoad()", "slotFileSave()"}) {
        QAction *a = w.app->actionFor(slot);
        ASSERT_NE(a, nullptr) << slot;  // still made and connected
        EXPECT_FALSE(file->actions().contains(a)) << slot;
        EXPECT_TRUE(a->associatedObjects().isEmpty()) << slot << ": no widget, so no shortcut";
    }
    EXPECT_TRUE(file->actions().contains(w.app->actionFor("slotFileSaveAs()")));
    EXPECT_EQ(w.app->actionFor("slotFileBrowse()")->text(), messageText(11) + "...");
    EXPECT_EQ(w.app->actionFor("slotLayerBrowse()")->text(), messageText(11) + "...");
    // With the recent entries hidden these getters return null, so code using them must check
    // first.
    EXPECT_EQ(w.app->recentFiles(), nullptr);
    EXPECT_EQ(w.app->recentLayers(), nullptr);
    for (QAction *a : file->actions()) EXPECT_EQ(a->menu(), nullptr);
    // The settings store outlives this test, so the hiding values are taken out again.
    apptest::settingsWith({});
}

TEST(Menus, EnabledStatesAtStart)
{
    apptest::settingsWith({});
    apptest::Window w;
    // A menu's state is read from its menuAction, which is separate from the states of the actions
    // inside. Actions in a disabled menu can therefore still be expected enabled below.
    for (const char *m : {"colors", "image", "tools", "filters", "view"})
        EXPECT_FALSE(w.app->menuNamed(m)->menuAction()->isEnabled()) << m;
    for (const char *m : {"file", "edit", "help"}) EXPECT_TRUE(w.app->menuNamed(m)->menuAction()->isEnabled()) << m;
    const std::set<std::string> disabled = {
        "slotFileSave()", "slotFileSaveAs()", "slotLayerLoad()", "slotLayerBrowse()", "slotFilePrint()",
        "slotEditUndo()", "slotEditRedo()", "slotEditPaste()", "slotEditSelectAll()", "invertLayer()",
        "slotEditClear()", "slotToolsFlatten()", "brushToLayerSlot()", "slotImageToVectorSVG()",
        "slotImageToVectorPDF()", "revertToSaved()"};
    // pasting follows the clipboard from the start: off without a picture there
    const bool picture = !QGuiApplication::clipboard()->image().isNull();
    size_t n = 0;
    const ActionRow *rows = actionTable(&n);
    for (size_t i = 0; i < n; ++i) {
        const bool multiplePaste = qstrcmp(rows[i].slot, "slotEditMultiplePaste()") == 0;
        // Any action not named in the set is expected to be enabled, so a new one that starts
        // disabled must be added there. Multiple paste is compared with the clipboard instead, as
        // its state depends on the machine.
        EXPECT_EQ(w.app->actionFor(rows[i].slot)->isEnabled(), multiplePaste ? picture : !disabled.count(rows[i].slot))
            << rows[i].slot;
    }
    EXPECT_FALSE(w.app->recentLayers()->menuAction()->isEnabled());
    EXPECT_TRUE(w.app->recentFiles()->menuAction()->isEnabled());
    EXPECT_EQ(w.app->recentLayers()->title(), messageText(757));
    // Save layer before a picture: the save's own box says it cannot, and why
    QStringList said;
    {
        // The answer must be alive before the trigger, because the dialog blocks inside that call
        // and is closed by the answer's timer. The texts are read before the rejection.
        apptest::ModalAnswer answer([&](QDialog *d) {
            if (auto *box = qobject_cast<QMessageBox *>(d)) said << box->text() << box->informativeText();
            d->reject();
        });
        w.app->actionFor("slotLayerSave()")->trigger();
    }
    // One box adds two strings, its main text and its informative text, so a second message box
    // would make four and fail.
    EXPECT_EQ(said, (QStringList{messageText(509), messageText(931)}));
}

}  // namespace
