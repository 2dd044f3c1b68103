// Every entry of every menu and sub-menu of the main window, found from the
// live menu bar, and every button of the tool bar, used on one window with
// an indexed picture open: each has to show a dialog or a window, change
// the document, the view or a setting, write a file, start a program, or
// refuse (a beep or a message of its own). Modal dialogs are answered from
// a timer (file dialogs that save are given a name, the others are
// cancelled); windows that come up are closed again, and a changed picture
// is read again from its file. The entries that are disabled there or that
// did nothing are tried again on a picture with protected and transparent
// colours, a guide, a copy, an undo and a redo step and a selection, first
// indexed, then true colour; the ones that refused the plain picture are
// told once more with the measure panel's values set, and each tool chosen
// is told with a drag across the picture. Any Qt warning fails the walk, a
// crash names its entry. The outcome of every entry is written to
// pictol_menu_walk.txt in the build folder.
#include "app_test_support.h"

#include "canvasview.h"
#include "clipboard.h"
#include "docfile.h"
#include "drawtoolbar.h"
#include "layer.h"
#include "pictolapp_tables.h"
#include "pictoldoc.h"
#include "pictolimage.h"
#include "qxvfb.h"
#include "settings_store.h"
#include "toolpanels.h"
#include "tools.h"
#include "toolsctrl.h"
#include "unredo.h"

#include <QtCore/QDirIterator>
#include <sys/stat.h>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtTest/QTest>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// The walk runs on the X server of the test run's Xvfb fixture, or on the
// display it was started with.
const bool displayReady = qEnvironmentVariableIsSet("Q_XVFB_STATE") ? qtest::useFixtureDisplay()
                                                                     : qEnvironmentVariableIsSet("DISPLAY");
const auto *const env = ::testing::AddGlobalTestEnvironment(new apptest::Environment);

// --- Qt's warnings, with the entry that was being used ---

std::string currentEntry = "start";
std::vector<std::string> qtWarnings;

void recordQtMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    qtWarnings.push_back(currentEntry + ": " + text.toStdString());
}

// A crash names the entry that was being used.
extern "C" void reportCrash(int sig)
{
    static const char head[] = "crash during: ";
    (void)!write(2, head, sizeof head - 1);
    (void)!write(2, currentEntry.data(), currentEntry.size());
    (void)!write(2, "\n", 1);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

std::string plain(const QString &s)
{
    QString t = s;
    t.remove(QLatin1Char('&'));
    return t.simplified().toStdString();
}

std::string hex(size_t v)
{
    std::ostringstream o;
    o << std::hex << v;
    return o.str();
}

// --- what an entry can change ---

std::string documentPrint(const PictolDoc &doc)
{
    std::string s = std::to_string(doc.layerCount()) + "/" + std::to_string(doc.currentIndex());
    for (int i = 0; i < doc.layerCount(); ++i) {
        Layer *l = doc.layer(i);
        if (!l) continue;
        const PictolImage &img = l->image();
        const QRect r = l->rect();
        s += "|" + std::to_string(l->kind()) + ":" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
             std::to_string(img.width()) + "x" + std::to_string(img.height()) + "x" + std::to_string(img.depth()) +
             (l->isTiled() ? "t" : "");
        const int row = (img.width() * img.depth() + 7) / 8;
        std::string bytes;
        for (int y = 0; y < img.height(); ++y)
            bytes.append(reinterpret_cast<const char *>(img.scanLine(y)), size_t(row));
        for (int c = 0; c < img.colorTableCount(); ++c) bytes += std::to_string(img.color(c)) + ",";
        bytes.append(reinterpret_cast<const char *>(l->protectedColors()), 256);
        bytes.append(reinterpret_cast<const char *>(l->transparentColors()), 256);
        const QImage &mask = l->mask();
        if (!mask.isNull())
            bytes.append(reinterpret_cast<const char *>(mask.constBits()), size_t(mask.sizeInBytes()));
        s += "#" + hex(std::hash<std::string>()(bytes));
    }
    return s;
}

std::map<std::string, std::string> filesUnder(const QString &folder)
{
    std::map<std::string, std::string> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        out[f.filePath().toStdString()] =
            std::to_string(f.size()) + "@" + std::to_string(f.lastModified().toMSecsSinceEpoch());
    }
    return out;
}

struct State {
    std::string document;
    int loads = 0;
    size_t undo = 0, redo = 0;
    std::set<QWidget *> windows;
    int beeps = 0;
    std::map<std::string, std::string> files;
    const ToolBase *tool = nullptr;
    int tab = -1;
    std::string switches;
    std::string settings;
    QString title;
    std::string guides;
};

// A window with a picture, the modal answerer and the outcome list.
struct Walker {
    apptest::Window w;
    QString home;
    QString indexedFile, rgbFile;
    int loads = 0;
    int saves = 0;
    std::vector<std::string> seenDialogs;  // modal dialogs of the current entry
    std::vector<std::pair<std::string, std::string>> outcomes;  // entry, outcome
    std::set<std::string> nothing;  // entries that did nothing
    QTimer answerer;
    bool answering = false;

    Walker()
    {
        home = QString::fromLocal8Bit(qgetenv("HOME"));
        QObject::connect(w.app->document(), &PictolDoc::newDocSig, [this] { ++loads; });
        // A picture of three of its four palette colours and a true-colour
        // one, in files
        // so that save, revert and the recent lists have a name.
        QImage indexed(48, 32, QImage::Format_Indexed8);
        indexed.setColorTable({qRgb(250, 250, 250), qRgb(200, 30, 10), qRgb(20, 180, 40), qRgb(10, 40, 220)});
        QImage rgb(48, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) {
                indexed.setPixel(x, y, uint(((x / 6) + 2 * (y / 4)) % 3 + 1));
                rgb.setPixel(x, y, qRgb(10 + 5 * x, 60 + 6 * y, 200 - 2 * x - 3 * y));
            }
        indexedFile = home + QStringLiteral("/walk-indexed.png");
        rgbFile = home + QStringLiteral("/walk-rgb.png");
        indexed.save(indexedFile, "PNG");
        rgb.save(rgbFile, "PNG");
        // The help entries start these programs: they note their argument.
        for (const char *name : {"browser", "reader"}) {
            const QString program = home + QStringLiteral("/%1.sh").arg(QLatin1String(name));
            qtest::writeFile(program.toStdString(),
                             "#!/bin/sh\necho \"$1\" >>\"$HOME/" + std::string(name) + "-started\"\n");
            chmod(program.toLocal8Bit().constData(), 0755);
            setSetting(std::string(name) == "browser" ? SK_WWW_BROWSER_COMMAND : SK_ACROBAT_COMMAND, program);
        }

        answerer.setInterval(5);
        QObject::connect(&answerer, &QTimer::timeout, [this] { answerModal(); });
        answerer.start();
        w.app->resize(1000, 760);
        w.app->show();
        settle();
    }

    static void setSetting(int key, const QString &value) { settingsStore().v[key].s = value; }

    // Cancels each modal dialog; a file dialog that saves gets a name in the
    // home folder.
    void answerModal()
    {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || answering || !m->isVisible()) return;
        auto *d = qobject_cast<QDialog *>(m);
        if (!d) {
            seenDialogs.push_back(std::string("modal ") + m->metaObject()->className());
            m->close();
            return;
        }
        answering = true;
        std::string what = d->metaObject()->className();
        if (auto *box = qobject_cast<QMessageBox *>(d)) what += " \"" + plain(box->text()) + "\"";
        else if (!d->windowTitle().isEmpty()) what += " \"" + plain(d->windowTitle()) + "\"";
        auto *f = qobject_cast<QFileDialog *>(d);
        if (f && f->acceptMode() == QFileDialog::AcceptSave) {
            const QString name = home + QStringLiteral("/saved-%1.png").arg(++saves);
            f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
            what += " given " + QFileInfo(name).fileName().toStdString();
            seenDialogs.push_back(what);
            d->accept();
        } else {
            seenDialogs.push_back(what);
            d->reject();
        }
        answering = false;
    }

    void settle(int ms = 10)
    {
        QElapsedTimer t;
        t.start();
        do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (t.elapsed() < ms);
    }

    std::set<QWidget *> openWindows() const
    {
        std::set<QWidget *> out;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t != w.app.get() && t->isVisible() && !qobject_cast<QMenu *>(t) && t->windowType() != Qt::ToolTip)
                out.insert(t);
        return out;
    }

    State state() const
    {
        State s;
        PictolApp &a = *w.app;
        s.document = documentPrint(*a.document());
        s.loads = loads;
        s.undo = a.undoManager()->undoStack().size();
        s.redo = a.undoManager()->redoStack().size();
        s.windows = openWindows();
        s.beeps = a.beeps();
        s.files = filesUnder(home);
        s.tool = a.toolController()->currentTool();
        s.tab = a.sideTabs()->currentIndex();
        s.switches = std::string(a.keepCmap() ? "k" : "") + (a.integerView() ? "i" : "") +
                     (a.crosshairView() ? "c" : "") + (a.penPreview() ? "p" : "") + (a.rulerOn() ? "r" : "") +
                     (a.antialiasView() ? "a" : "") + (a.pasteAllowed() ? "v" : "") +
                     (a.canvas()->gridOn() ? "g" : "") + (a.canvas()->grid2On() ? "G" : "") +
                     (a.document()->mainLayer() && a.document()->mainLayer()->showRepeatGrid() ? "d" : "");
        s.settings = std::to_string(a.penWidthValue()) + "/" + std::to_string(a.lastFilter()) + " measure " +
                     std::to_string(a.measurePanel()->xValue()) + "," + std::to_string(a.measurePanel()->yValue()) +
                     "," + std::to_string(a.measurePanel()->thirdValue());
        s.title = a.windowTitle();
        s.guides = std::to_string(a.rulerH()->guides().size()) + "/" + std::to_string(a.rulerV()->guides().size());
        return s;
    }

    // What changed from `before`: empty when nothing did.
    std::vector<std::string> effects(const State &before, const State &after) const
    {
        std::vector<std::string> out;
        for (const std::string &d : seenDialogs) out.push_back("dialog " + d);
        for (QWidget *t : after.windows)
            if (!before.windows.count(t)) {
                std::string what = "window ";
                what += t->metaObject()->className();
                if (!t->windowTitle().isEmpty()) what += " \"" + plain(t->windowTitle()) + "\"";
                out.push_back(what);
            }
        if (after.beeps != before.beeps) out.push_back("refused (beep)");
        if (after.loads != before.loads) out.push_back("document loaded");
        if (after.document != before.document) out.push_back("document changed");
        if (after.undo != before.undo || after.redo != before.redo)
            out.push_back("undo " + std::to_string(before.undo) + "/" + std::to_string(before.redo) + " -> " +
                          std::to_string(after.undo) + "/" + std::to_string(after.redo));
        for (const auto &[file, stamp] : after.files) {
            auto it = before.files.find(file);
            if (it == before.files.end() || it->second != stamp)
                out.push_back("file written " + QFileInfo(QString::fromStdString(file)).fileName().toStdString());
        }
        if (after.tool != before.tool) out.push_back("tool chosen");
        if (after.tab != before.tab) out.push_back("side page " + std::to_string(after.tab));
        if (after.switches != before.switches) out.push_back("switches " + before.switches + " -> " + after.switches);
        if (after.settings != before.settings) out.push_back("settings " + before.settings + " -> " + after.settings);
        if (after.title != before.title) out.push_back("caption");
        if (after.guides != before.guides) out.push_back("guides " + before.guides + " -> " + after.guides);
        return out;
    }

    // Runs `act` and names what it did; waits a little longer for a
    // program it started before it calls it nothing.
    std::vector<std::string> use(const std::function<void()> &act)
    {
        seenDialogs.clear();
        const State before = state();
        act();
        settle();
        std::vector<std::string> did = effects(before, state());
        for (int i = 0; did.empty() && i < 30; ++i) {
            settle(20);
            did = effects(before, state());
        }
        // the windows it opened are closed again
        for (QWidget *t : openWindows())
            if (!before.windows.count(t)) t->close();
        settle();
        return did;
    }

    // The picture as it was before the entry: loaded again from its file
    // when the entry changed it.
    void open(const QString &file)
    {
        w.app->undoManager()->setSaved();
        QString f = file;
        w.app->loadDocSlot(f);
        for (QWidget *t : openWindows()) t->close();
        settle();
    }

    static std::string joined(const std::vector<std::string> &did)
    {
        std::string out;
        for (const std::string &d : did) out += (out.empty() ? "" : "; ") + d;
        return out.empty() ? "nothing" : out;
    }

    void record(const std::string &entry, const std::vector<std::string> &did)
    {
        if (did.empty())
            nothing.insert(entry);
        else
            nothing.erase(entry);
        outcomes.emplace_back(entry, joined(did));
    }

    std::string write(const std::string &path) const
    {
        std::ofstream out(path);
        for (const auto &[entry, outcome] : outcomes) out << entry << "\t" << outcome << "\n";
        return path;
    }
};

// Entries that the walk does not use, with the reason.
const std::map<std::string, std::string> kSkipped = {
    {"File > Quit", "ends the program"},
};

// An entry's name in the outcome list: its text, or the number of an item
// that shows only an icon.
std::string entryText(const QAction *a)
{
    const std::string text = plain(a->text());
    return text.empty() ? "#" + std::to_string(a->data().toInt()) : text;
}

using EntryFn = std::function<void(const std::string &name, QAction *action, bool reachable)>;

// Every entry of a menu, at the time it is reached: sub-menus are walked in
// place and fill themselves first as when shown (the recent-file menus).
// `reachable` is false under a disabled sub-menu.
void forEachEntry(QMenu *menu, const std::string &path, bool reachable, const EntryFn &fn)
{
    emit menu->aboutToShow();
    std::vector<QPointer<QAction>> list;
    for (QAction *a : menu->actions()) list.emplace_back(a);
    for (const QPointer<QAction> &a : list) {
        if (!a || a->isSeparator() || !a->isVisible()) continue;
        const std::string name = path + " > " + entryText(a);
        if (a->menu())
            forEachEntry(a->menu(), name, reachable && a->isEnabled(), fn);
        else
            fn(name, a, reachable);
    }
}

void forEachMenuEntry(PictolApp &app, const EntryFn &fn)
{
    for (QAction *top : app.menuBarWidget()->actions())
        if (!top->isSeparator() && top->menu()) forEachEntry(top->menu(), plain(top->text()), top->isEnabled(), fn);
}

// The entry of this name as the menus are now (null: none).
QPointer<QAction> findEntry(PictolApp &app, const std::string &wanted, bool *reachable)
{
    QPointer<QAction> found;
    forEachMenuEntry(app, [&](const std::string &name, QAction *a, bool r) {
        if (name != wanted || found) return;
        found = a;
        *reachable = r;
    });
    return found;
}

TEST(MenuWalk, EveryEntryAndToolButtonDoesItsWork)
{
    ASSERT_TRUE(displayReady) << "no X display";
    QElapsedTimer clock;
    clock.start();
    apptest::settingsWith({});
    initClipboardDirectory();
    // the tracer of the run tree for the vectorise entries
    qputenv("PATH", QByteArray::fromStdString(qtest::runDir() + "/bin:") + qgetenv("PATH"));
    const QtMessageHandler previous = qInstallMessageHandler(recordQtMessage);
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) std::signal(sig, reportCrash);
    {
        Walker walk;
        PictolApp &app = *walk.w.app;
        walk.open(walk.indexedFile);
        ASSERT_EQ(app.document()->layerCount(), 1);
        ASSERT_TRUE(app.document()->mainLayer()->image().type() == 1) << "the picture is not indexed";
        const std::string opened = documentPrint(*app.document());
        EXPECT_EQ(walk.use([] {}), std::vector<std::string>()) << "changes seen where nothing was done";
        auto restore = [&] {
            if (documentPrint(*app.document()) != opened || app.undoManager()->isModified() ||
                app.document()->layerCount() != 1 || app.document()->mainLayer()->filePath() != walk.indexedFile)
                walk.open(walk.indexedFile);
        };
        // An entry used once; a switch is set back as it was.
        auto useAction = [&](const std::string &name, QPointer<QAction> a) {
            const bool checkable = a->isCheckable();
            walk.record(name, walk.use([a] { if (a) a->trigger(); }));
            if (checkable && a) walk.use([a] { if (a) a->trigger(); });
        };

        // --- the menus, on the indexed picture ---
        std::vector<std::string> skipped, later, refused;
        size_t walked = 0, fromTables = 0;
        const std::string recentPrefix = "File > " + plain(app.recentFiles()->title()) + " > ";
        const std::string recentLayersPrefix = "File > " + plain(app.recentLayers()->title()) + " > ";
        forEachMenuEntry(app, [&](const std::string &name, QAction *a, bool reachable) {
            currentEntry = name;
            ++walked;
            if (name.rfind(recentPrefix, 0) != 0 && name.rfind(recentLayersPrefix, 0) != 0) ++fromTables;
            if (kSkipped.count(name)) {
                skipped.push_back(name + " (" + kSkipped.at(name) + ")");
                walk.outcomes.emplace_back(name, "skipped: " + kSkipped.at(name));
                return;
            }
            if (!reachable || !a->isEnabled()) {
                later.push_back(name);
                return;
            }
            useAction(name, a);
            if (walk.outcomes.back().second.rfind("refused", 0) == 0) refused.push_back(name);
            restore();
        });

        // --- the tool bar ---
        DrawToolBar *bar = app.toolBar();
        auto buttonName = [bar](int i) {
            return "Tool bar > " + std::to_string(i) + " " + plain(bar->button(i)->toolTip());
        };
        std::vector<int> laterButtons;
        for (int i = 0; i < bar->count(); ++i) {
            currentEntry = buttonName(i);
            ToolPushButton *b = bar->button(i);
            if (!b->isEnabled()) {
                laterButtons.push_back(i);
                continue;
            }
            // (a tool that is current already is dropped first)
            if (app.toolController()->currentTool() == bar->tool(i)) bar->setCurrentTool(bar->tool(i ? 0 : 1), true);
            walk.record(currentEntry, walk.use([b] { b->click(); }));
            // the tool chosen is used once: a drag across the picture (told
            // in the list; the tools that draw by clicks or typing show
            // nothing here)
            if (app.toolController()->currentTool() == bar->tool(i)) {
                QWidget *port = app.canvas()->viewport();
                const double zx = app.canvas()->xScale(), zy = app.canvas()->yScale();
                auto at = [zx, zy](double x, double y) { return QPoint(int(x * zx), int(y * zy)); };
                const std::vector<std::string> did = walk.use([port, at] {
                    QTest::mousePress(port, Qt::LeftButton, {}, at(10.5, 8.5));
                    for (int k = 1; k <= 4; ++k) QTest::mouseMove(port, at(10.5 + 7 * k, 8.5 + 4 * k - (k == 2) * 6));
                    QTest::mouseRelease(port, Qt::LeftButton, {}, at(38.5, 24.5));
                });
                walk.outcomes.emplace_back(currentEntry + ", a drag", Walker::joined(did));
            }
            restore();
        }

        // --- the disabled ones and the ones that did nothing again, on a
        // picture with protected colours, a guide, a copy, an undo and a
        // redo step and a selection: indexed, then true colour ---
        for (const std::string &name : walk.nothing) later.push_back(name);
        auto prepare = [&](const QString &file) {
            walk.open(file);
            app.slotColorInvertAll();
            app.slotColorInvertRed();
            app.slotEditUndo();
            app.slotViewRepeat();
            QTest::mouseDClick(app.rulerH(), Qt::LeftButton, {}, QPoint(40, 10));
            app.slotEditSelectAll();
            app.slotEditCopy();
            if (app.document()->currentLayer()->image().type() == 1) {
                app.document()->setProtectedColor(1, true);
                app.document()->setTransparentColor(2, true);
            }
            app.toolBar()->setCurrentTool(app.toolAt(7), true);  // the brush
            walk.settle();
            for (QWidget *t : walk.openWindows()) t->close();
            walk.settle();
        };
        const std::pair<QString, const char *> prepared[] = {{walk.indexedFile, " [selection]"},
                                                             {walk.rgbFile, " [true colour, selection]"}};
        // the walk sees nothing where nothing is done
        for (const auto &[file, note] : prepared) {
            prepare(file);
            EXPECT_EQ(walk.use([] {}), std::vector<std::string>()) << note;
        }
        std::vector<std::string> disabled;
        for (const std::string &name : later) {
            currentEntry = name;
            bool done = false, seen = false;
            for (const auto &[file, note] : prepared) {
                prepare(file);
                bool reachable = false;
                QPointer<QAction> a = findEntry(app, name, &reachable);
                if (!a || !reachable || !a->isEnabled()) continue;
                seen = true;
                useAction(name + note, a);
                if (!walk.nothing.count(name + note)) {
                    walk.nothing.erase(name);
                    done = true;
                    break;
                }
                walk.nothing.erase(name + note);
            }
            if (!seen) {
                disabled.push_back(name);
                walk.outcomes.emplace_back(name, "disabled");
            } else if (!done) {
                walk.nothing.insert(name);
            }
        }
        for (int i : laterButtons) {
            currentEntry = buttonName(i);
            bool done = false, seen = false;
            for (const auto &[file, note] : prepared) {
                prepare(file);
                if (app.toolController()->currentTool() == bar->tool(i)) bar->setCurrentTool(bar->tool(i ? 0 : 1), true);
                ToolPushButton *b = bar->button(i);
                if (!b->isEnabled()) continue;
                seen = true;
                walk.record(currentEntry + note, walk.use([b] { b->click(); }));
                if (!walk.nothing.count(currentEntry + note)) {
                    done = true;
                    break;
                }
                walk.nothing.erase(currentEntry + note);
            }
            if (!seen) {
                disabled.push_back(currentEntry);
                walk.outcomes.emplace_back(currentEntry, "disabled");
            } else if (!done) {
                walk.nothing.insert(currentEntry);
            }
        }
        // the entries that refused the plain picture, once more with the
        // measure panel's values set (they are told, not required)
        for (const std::string &name : refused) {
            currentEntry = name;
            prepare(walk.indexedFile);
            for (int k = 0; k < 3; ++k) app.measurePanel()->spinBox(k)->setValue(3);
            bool reachable = false;
            QPointer<QAction> a = findEntry(app, name, &reachable);
            if (!a || !reachable || !a->isEnabled()) continue;
            walk.outcomes.emplace_back(name + " [selection, measure values 3]",
                                       Walker::joined(walk.use([a] { if (a) a->trigger(); })));
        }
        walk.open(walk.indexedFile);
        currentEntry = "end";

        const std::string file = walk.write(qtest::buildDir() + "/pictol_menu_walk.txt");
        std::cout << "walked " << walked << " menu entries and " << bar->count() << " tool buttons in "
                  << clock.elapsed() << " ms; outcomes in " << file << "\n";
        for (const std::string &s : skipped) std::cout << "  skipped: " << s << "\n";
        for (const std::string &s : disabled) ADD_FAILURE() << "never enabled: " << s;
        for (const std::string &s : walk.nothing) ADD_FAILURE() << "does nothing: " << s;
        // none missed: every entry of the menu table was reached
        size_t rows = 0, tableRows = 0;
        const MenuRow *table = menuTable(&tableRows);
        for (size_t i = 0; i < tableRows; ++i) rows += table[i].kind == 'a' || table[i].kind == 'i';
        EXPECT_EQ(fromTables, rows);
        EXPECT_EQ(bar->count(), 35);
    }
    qInstallMessageHandler(previous);
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) std::signal(sig, SIG_DFL);
    for (const std::string &s : qtWarnings) ADD_FAILURE() << "Qt warning during " << s;
    apptest::settingsWith({});
}

}  // namespace
