// The main window's file commands on the offscreen platform, their file
// dialogs and questions answered by the test: quit, open, layer and brush
// loads, save as, revert, the import dialog; the recent-file menus and their
// icons; dropped files; the clipboard's Paste state; and the import of SVG,
// compressed SVG, PDF and PostScript files.
#include "app_test_support.h"
#include "selecttool.h"

#include "canvasview.h"
#include "clipboard.h"
#include "docfile.h"
#include "drawtoolbar.h"
#include "filedecode.h"
#include "iconio/qiconio.h"
#include "importdialogs.h"
#include "layer.h"
#include "layermovetool.h"
#include "layerseldlg.h"
#include "pictoldoc.h"
#include "pictolimage.h"
#include "qbase/bounds.h"
#include "toolsctrl.h"
#include "unredo.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableWidget>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <vector>

// Readable failures of QString comparisons.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']'; }
inline void PrintTo(const QRect &r, std::ostream *os) { *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height(); }
inline void PrintTo(const QPoint &p, std::ostream *os) { *os << p.x() << ',' << p.y(); }
inline void PrintTo(const QSize &s, std::ostream *os) { *os << s.width() << 'x' << s.height(); }
QT_END_NAMESPACE

namespace {

// An RGB picture whose channels differ (a swapped channel shows).
QImage rgbPicture(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 11 + 40) % 256, (x + y + seed * 3) % 256));
    return img;
}

std::string savePng(const qtest::TempDir &dir, const char *name, const QImage &img)
{
    const std::string path = dir.file(name);
    img.save(QString::fromStdString(path), "PNG");
    return path;
}

struct Opened : apptest::Window {
    explicit Opened(const std::string &file = std::string())
    {
        if (file.empty()) return;
        QString f = QString::fromStdString(file);
        app->loadDocSlot(f);
    }
    PictolDoc *doc() const { return app->document(); }
    bool layerMoveToolCurrent() const { return dynamic_cast<LayerMoveTool *>(app->toolController()->currentTool()); }
    int lastUndoChange() const
    {
        const UndoStack &s = app->undoManager()->undoStack();
        if (s.empty() || !s.back()->layer) return -1;
        return s.back()->layer->changeType;
    }
};

// Answers a file dialog with a name typed into its name field.
void typeFileName(QDialog *d, const QString &name, QString *title = nullptr, QStringList *filters = nullptr)
{
    auto *f = qobject_cast<QFileDialog *>(d);
    ASSERT_NE(f, nullptr) << d->metaObject()->className();
    if (title) *title = f->windowTitle();
    if (filters) *filters = f->nameFilters();
    f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
    d->accept();
}

// Clicks button `index` of a message box; records its text.
void clickButton(QDialog *d, int index, QStringList *texts = nullptr)
{
    auto *box = qobject_cast<QMessageBox *>(d);
    ASSERT_NE(box, nullptr) << d->metaObject()->className();
    if (texts) texts->append(box->text());
    box->buttons().at(index)->click();
}

QStringList filterList(const QString &filters)
{
    return filters.split(QStringLiteral(";;"));
}

// Equal within `tolerance` per channel over the whole picture.
bool nearlyEqual(const QImage &a, const QImage &b, int tolerance, QString *why = nullptr)
{
    if (a.size() != b.size()) {
        if (why) *why = QStringLiteral("size %1x%2 against %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
        return false;
    }
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance) {
                if (why) *why = QStringLiteral("at %1,%2: %3 against %4").arg(x).arg(y).arg(p, 8, 16).arg(q, 8, 16);
                return false;
            }
        }
    return true;
}

QImage pictureOf(const PictolImage &img)
{
    QImage out(img.width(), img.height(), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) out.setPixel(x, y, img.pixel(x, y) | 0xff000000);
    return out;
}

}  // namespace

TEST(FileCommands, QuestionsCancelledDialogsAndFailedOpens)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    const std::string a = savePng(dir, "a.png", rgbPicture(40, 30, 1));
    const std::string b = savePng(dir, "b.png", rgbPicture(20, 10, 2));
    qtest::writeFile(dir.file("broken.png"), std::string("not a picture"));
    Opened w(a);
    ASSERT_EQ(w.doc()->mainLayer()->image().width(), 40);
    // an unchanged document quits at once, without a question
    {
        apptest::ModalAnswer none;
        w.app->slotFileQuit();
        EXPECT_EQ(none.seen, 0);
    }
    // a cancelled open dialog: only the last open path changes
    w.app->setImagePath(QString::fromStdString(dir.path()));
    {
        apptest::ModalAnswer cancel;
        w.app->actionFor("slotFileOpen()")->trigger();
        EXPECT_EQ(cancel.seen, 1);
    }
    EXPECT_TRUE(w.app->lastOpenedPath().isEmpty());
    EXPECT_EQ(w.app->imageDirectory(), QString::fromStdString(dir.path()));
    EXPECT_EQ(w.doc()->mainLayer()->filePath(), QString::fromStdString(a));
    // changed, "No" on the question, then a raster file: asked once, before
    // the dialog
    w.app->slotColorInvertAll();
    ASSERT_TRUE(w.app->undoManager()->isModified());
    QStringList asked;
    {
        int step = 0;
        apptest::ModalAnswer answer([&](QDialog *d) {
            if (step++ == 1)
                typeFileName(d, QString::fromStdString(b));
            else
                clickButton(d, 1, &asked);
        });
        w.app->actionFor("slotFileOpen()")->trigger();
    }
    const QString askedAbout = messageText(900).arg(QStringLiteral("a.png"));
    EXPECT_EQ(asked, QStringList({askedAbout}));
    EXPECT_EQ(w.doc()->mainLayer()->image().width(), 20);
    EXPECT_FALSE(w.app->undoManager()->isModified());
    EXPECT_EQ(w.app->imageDirectory(), QString::fromStdString(dir.path()));
    // a failed open keeps the folder, the saved state and the document
    w.app->setImagePath(QStringLiteral("/nowhere"));
    w.app->slotColorInvertAll();
    {
        int step = 0;
        apptest::ModalAnswer answer([&](QDialog *d) {
            if (step++ == 0)
                clickButton(d, 1);  // drop the changes
            else
                d->accept();  // the failure's report
        });
        QString broken = QString::fromStdString(dir.file("broken.png"));
        w.app->loadDocSlot(broken);
        EXPECT_EQ(step, 2);
    }
    EXPECT_EQ(w.app->imageDirectory(), QStringLiteral("/nowhere"));
    EXPECT_EQ(w.doc()->mainLayer()->filePath(), QString::fromStdString(b));
    EXPECT_TRUE(w.app->undoManager()->isModified());
}

TEST(FileCommands, LayerLoadSaveAsAndRevert)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    const QImage first = rgbPicture(40, 30, 1), second = rgbPicture(12, 8, 5);
    const std::string a = savePng(dir, "a.png", first);
    const std::string b = savePng(dir, "b.png", second);
    Opened w(a);
    // Load layer: the dialog, then the layer's corner at the visible centre
    const QRect r = w.app->canvas()->visibleImageRect();
    QString title;
    QStringList filters;
    {
        apptest::ModalAnswer answer([&](QDialog *d) { typeFileName(d, QString::fromStdString(b), &title, &filters); });
        w.app->actionFor("slotLayerLoad()")->trigger();
    }
    EXPECT_EQ(title, messageText(604));
    EXPECT_EQ(filters.join('|'), filterList(w.app->setStandardImageFilters()).join('|'));
    ASSERT_EQ(w.doc()->layerCount(), 2);
    const QPoint corner(r.left() + r.width() / 2, r.top() + r.height() / 2);
    EXPECT_EQ(w.doc()->currentLayer()->rect().topLeft(), corner);
    // the selection panel's position fields show that place (the y counted
    // from the bottom, from 1)
    auto *select = w.app->findChild<SelectProp *>();
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->sbX->value(), corner.x() + 1);
    EXPECT_EQ(select->sbY->value(), 30 - corner.y() - 8 + 1);
    EXPECT_EQ(w.lastUndoChange(), 0);
    EXPECT_TRUE(w.layerMoveToolCurrent());
    EXPECT_EQ(w.app->imageDirectory(), QString::fromStdString(dir.path()));
    ASSERT_TRUE(w.app->undoManager()->isModified());
    // Save as: flattened and written under the typed name
    const QString out = QString::fromStdString(dir.file("saved.png"));
    {
        apptest::ModalAnswer answer([&](QDialog *d) { typeFileName(d, out); });
        EXPECT_TRUE(w.app->slotFileSaveAs());
    }
    QImage expected = first.copy();
    {
        QPainter p(&expected);
        p.drawImage(corner, second);
    }
    const std::string model = savePng(dir, "model.png", expected);
    PictolImage back;
    ASSERT_TRUE(back.load(out));
    QString why;
    EXPECT_TRUE(nearlyEqual(pictureOf(back), expected, 0, &why))
        << why.toStdString();
    if (qtest::haveTool("compare")) {
        std::string diff;
        qtest::run({"sh", "-c", "compare -metric AE '" + out.toStdString() + "' '" + model + "' null: 2>&1"}, &diff);
        EXPECT_EQ(diff, "0") << diff;
    }
    EXPECT_FALSE(w.app->undoManager()->isModified());
    EXPECT_FALSE(w.app->windowTitle().contains(messageText(817)));
    EXPECT_FALSE(w.app->actionFor("revertToSaved()")->isEnabled());
    // only the file is flattened: the document keeps its layer where it
    // was, and Undo takes back the load of the layer, Redo brings it again
    ASSERT_EQ(w.doc()->layerCount(), 2);
    EXPECT_EQ(w.doc()->layer(1)->rect().topLeft(), corner);
    EXPECT_TRUE(nearlyEqual(pictureOf(w.doc()->mainLayer()->image()), first, 0, &why)) << why.toStdString();
    w.app->undoManager()->undoStep();
    EXPECT_EQ(w.doc()->layerCount(), 1);
    EXPECT_TRUE(nearlyEqual(pictureOf(w.doc()->mainLayer()->image()), first, 0, &why)) << why.toStdString();
    EXPECT_TRUE(w.app->windowTitle().endsWith(QLatin1Char(' ') + messageText(817)));
    w.app->undoManager()->redoStep();
    ASSERT_EQ(w.doc()->layerCount(), 2);
    EXPECT_EQ(w.doc()->layer(1)->rect().topLeft(), corner);
    // listed under its file's name again, as after its load
    EXPECT_EQ(w.doc()->layer(1)->name(), QStringLiteral("b.png"));
    {
        auto *layers = w.app->findChild<LayerSelDlg *>();
        ASSERT_NE(layers, nullptr);
        const QTableWidgetItem *item = layers->table()->item(layers->rowOfLayer(1), 1);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QStringLiteral("b.png"));
    }
    EXPECT_FALSE(w.app->undoManager()->isModified());
    EXPECT_FALSE(w.app->windowTitle().contains(messageText(817)));
    w.doc()->selectLayer(0);
    // a change shows in the caption; revert only after the first button
    w.app->slotColorInvertAll();
    EXPECT_TRUE(w.app->windowTitle().endsWith(QLatin1Char(' ') + messageText(817)));
    const QRgb changed = w.doc()->mainLayer()->image().pixel(3, 4);
    for (int button : {2, 1}) {
        QStringList texts;
        apptest::ModalAnswer answer([&](QDialog *d) { clickButton(d, button, &texts); });
        w.app->actionFor("revertToSaved()")->trigger();
        EXPECT_EQ(texts, QStringList{messageText(759)});
        EXPECT_EQ(w.doc()->mainLayer()->image().pixel(3, 4), changed) << button;
    }
    {
        apptest::ModalAnswer answer([&](QDialog *d) { clickButton(d, 0); });
        w.app->actionFor("revertToSaved()")->trigger();
    }
    EXPECT_EQ(w.doc()->mainLayer()->image().pixel(3, 4) | 0xff000000, expected.pixel(3, 4));
    // an unchanged document is not reverted and not asked about
    apptest::ModalAnswer none;
    w.app->revertToSaved();
    EXPECT_EQ(none.seen, 0);
}

// A layer loaded from another file and cropped to (the layer becomes the
// picture): the caption names the picture's own file, the one Save writes,
// and Revert opens that file again, not the layer's.
TEST(FileCommands, CroppedToALayerThePictureKeepsItsFileForCaptionAndRevert)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    const std::string a = savePng(dir, "picture a.png", rgbPicture(30, 20, 1));
    const std::string b = savePng(dir, "layer b.png", rgbPicture(14, 9, 2));
    Opened w(a);
    QString layerFile = QString::fromStdString(b);
    w.app->loadLayerFile(layerFile);
    ASSERT_EQ(w.doc()->layerCount(), 2);
    w.app->actionFor("slotEditScale()")->trigger();
    ASSERT_EQ(w.doc()->layerCount(), 1);
    ASSERT_EQ(w.doc()->mainLayer()->image().width(), 14);
    EXPECT_EQ(w.doc()->mainLayer()->filePath(), QString::fromStdString(a));
    EXPECT_TRUE(w.app->windowTitle().contains(QStringLiteral("picture a.png"))) << w.app->windowTitle().toStdString();
    EXPECT_FALSE(w.app->windowTitle().contains(QStringLiteral("layer b.png"))) << w.app->windowTitle().toStdString();
    {
        apptest::ModalAnswer answer([&](QDialog *d) { clickButton(d, 0); });
        w.app->actionFor("revertToSaved()")->trigger();
        EXPECT_EQ(answer.seen, 1);
    }
    EXPECT_EQ(w.doc()->mainLayer()->image().width(), 30) << "the picture's own file again";
    EXPECT_EQ(w.doc()->mainLayer()->filePath(), QString::fromStdString(a));
}

// A new picture is called by the default title (the caption shows it), yet
// it has no file: Save asks for a name.
TEST(FileCommands, NewPictureIsCalledNewAndSaveAsksForAName)
{
    apptest::settingsWith({});
    const QString before = defaultImageTitle();
    setDefaultImageTitle(messageText(10));
    Opened w;
    QStringList titles;
    {
        apptest::ModalAnswer answer([&](QDialog *d) {
            titles << d->windowTitle();
            if (qobject_cast<QFileDialog *>(d))
                d->reject();
            else
                d->accept();
        });
        w.app->slotFileNew();
        ASSERT_NE(w.doc()->mainLayer(), nullptr);
        EXPECT_EQ(w.doc()->mainLayer()->image().fileName(), messageText(10));
        EXPECT_TRUE(w.app->windowTitle().contains(QStringLiteral(": %1  (").arg(messageText(10))))
            << w.app->windowTitle().toStdString();
        EXPECT_FALSE(w.app->slotFileSave()) << "the name asked for was not given";
    }
    EXPECT_EQ(titles, (QStringList{messageText(10), messageText(13)}));
    EXPECT_TRUE(w.doc()->mainLayer()->filePath().isEmpty());
    setDefaultImageTitle(before);
}

TEST(FileCommands, BrushFromAFileAndTheImportDialog)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    const std::string a = savePng(dir, "a.png", rgbPicture(30, 20, 1));
    const std::string brush = savePng(dir, "brush.png", rgbPicture(6, 5, 3));
    Opened w(a);
    const size_t undo = w.app->undoManager()->undoStack().size();
    const QString brushes = QString::fromLocal8Bit(qgetenv("TMPDIR"));
    auto brushFiles = [&] {
        int n = 0;
        for (const QFileInfo &f : QDir(brushes).entryInfoList({QStringLiteral("pictolBrushes_*")}, QDir::Dirs))
            n += int(QDir(f.absoluteFilePath()).entryList(QDir::Files).size());
        return n;
    };
    const int before = brushFiles();
    {
        apptest::ModalAnswer answer([&](QDialog *d) { typeFileName(d, QString::fromStdString(brush)); });
        w.app->loadBrushSlot();
    }
    EXPECT_GT(brushFiles(), before);
    EXPECT_EQ(w.doc()->layerCount(), 1);
    EXPECT_EQ(w.app->undoManager()->undoStack().size(), undo);
    EXPECT_FALSE(w.app->undoManager()->isModified());
    // File > Import: its caption and filter; cancelled, nothing changes
    QString title;
    QStringList filters;
    {
        apptest::ModalAnswer answer([&](QDialog *d) {
            auto *f = qobject_cast<QFileDialog *>(d);
            ASSERT_NE(f, nullptr);
            title = f->windowTitle();
            filters = f->nameFilters();
            f->reject();
        });
        w.app->actionFor("slotImport()")->trigger();
    }
    EXPECT_EQ(title, messageText(11));
    EXPECT_EQ(filters.join('|'), QStringLiteral("Any files (*.svg *.pdf *.svgz *.ps *.eps)|SVG files (*.svg)|"
                                                "PDF files (*.pdf)|SVGZ files (*.svgz)|PS files (*.ps *.eps)|"));
    EXPECT_EQ(w.doc()->mainLayer()->filePath(), QString::fromStdString(a));
}

// ---- recent files ----

namespace {

void clearHistory() { QDir(QString::fromLocal8Bit(getImageIconPath()) + QStringLiteral("/history")).removeRecursively(); }

void record(const std::string &path, int kind)
{
    const QByteArray history = QByteArray(getImageIconPath()) + "/history";
    saveRecentFile(path.c_str(), kind, history.constData(), 10);
}

QStringList texts(const QMenu *m)
{
    QStringList out;
    for (const QAction *a : m->actions()) out.append(a->isSeparator() ? QStringLiteral("--") : a->text().section('\n', 0, 0));
    return out;
}

}  // namespace

TEST(RecentFiles, MenusTextsAndChoices)
{
    apptest::settingsWith({});
    clearHistory();
    qtest::TempDir dir;
    const std::string a = savePng(dir, "a.png", rgbPicture(30, 20, 1));
    const std::string b = savePng(dir, "b.png", rgbPicture(14, 9, 2));
    QImage full(16, 16, QImage::Format_Indexed8);  // 256 colours: stored as 0
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i) table.append(qRgb(i, 255 - i, (i * 5) % 256));
    full.setColorTable(table);
    for (int i = 0; i < 256; ++i) full.setPixel(i % 16, i / 16, uint(i));
    const std::string c = savePng(dir, "c.png", full);
    qtest::writeFile(dir.file("d.svg"), std::string("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>"));
    Opened w;
    QMenu *files = w.app->recentFiles(), *layers = w.app->recentLayers();
    // only first-list entries: no separator
    record(a, 1);
    record(b, 1);
    w.app->slotRecent();
    const QString pa = QString::fromStdString(a), pb = QString::fromStdString(b);
    EXPECT_EQ(texts(files), QStringList({pb, pa}));
    EXPECT_EQ(texts(layers), QStringList({pb, pa}));
    EXPECT_EQ(files->styleSheet(), QStringLiteral("QMenu:indicator {} "));
    const QString detail = files->actions()[1]->text().section('\n', 1);
    EXPECT_TRUE(detail.startsWith(QStringLiteral("PNG (30x20) "))) << detail.toStdString();
    EXPECT_FALSE(files->actions()[1]->icon().isNull());
    // both lists: the second first, a separator, then every entry of the
    // first, in both menus; a file in both lists stands in both
    record(c, 0);
    record(c, 1);
    w.app->slotRecent();
    const QString pc = QString::fromStdString(c);
    EXPECT_EQ(texts(files), QStringList({pc, "--", pc, pb, pa}));
    EXPECT_EQ(texts(layers), QStringList({pc, "--", pc, pb, pa}));
    const QString indexed = files->actions()[0]->text().section('\n', 1);
    EXPECT_TRUE(indexed.contains(QStringLiteral("(16x16 255 ") + messageText(610) + QStringLiteral(" )")))
        << indexed.toStdString();
    // the settings that shorten the text
    struct Case {
        bool withPath, detail, date;
        int lines;
    } cases[] = {{false, true, true, 2}, {true, false, true, 2}, {true, false, false, 1}, {true, true, false, 2}};
    for (const Case &k : cases) {
        apptest::settingsWith({{SK_RECENT_FILE_WITH_PATH, k.withPath},
                               {SK_SHOW_RECENT_FILES_DETAIL, k.detail},
                               {SK_SHOW_RECENT_FILES_DATE, k.date}});
        w.app->slotRecent();
        const QString text = files->actions().last()->text();
        EXPECT_EQ(text.section('\n', 0, 0), k.withPath ? pa : QStringLiteral("a.png"));
        EXPECT_EQ(text.split('\n').size(), k.lines) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("PNG (30x20")), k.detail) << text.toStdString();
        EXPECT_EQ(text.contains(QRegularExpression(QStringLiteral("\\d\\d\\.\\w+\\.\\d{4} \\d\\d:\\d\\d$"))), k.date)
            << text.toStdString();
        EXPECT_FALSE(files->actions().last()->icon().isNull()) << "the icon comes from the full path";
    }
    apptest::settingsWith({});
    w.app->slotRecent();
    // choosing: each entry opens the path at its place (an open moves its
    // file to the front of the first list)
    for (int position : {0, 3, 2}) {
        w.app->slotRecent();
        const QString shown = texts(files)[position];
        files->actions()[position]->trigger();
        EXPECT_EQ(w.doc()->mainLayer()->filePath(), shown) << position;
    }
    // an id that matches nothing, and the separator's, do nothing
    const QString open = w.doc()->mainLayer()->filePath();
    w.app->slotRecentFile(1);
    w.app->slotRecentFile(99);
    EXPECT_EQ(w.doc()->mainLayer()->filePath(), open);
    EXPECT_EQ(w.doc()->layerCount(), 1);
    // the layer menu adds the entry as a layer
    w.app->slotRecent();
    const QString shown = texts(layers)[3];
    layers->actions()[3]->trigger();
    ASSERT_EQ(w.doc()->layerCount(), 2);
    EXPECT_EQ(w.doc()->currentLayer()->image().width(), QImage(shown).width());
    // a vector entry asks before it replaces a changed document
    record(dir.file("d.svg"), 1);
    w.app->slotRecent();
    ASSERT_EQ(texts(files)[2], QString::fromStdString(dir.file("d.svg")));
    ASSERT_TRUE(w.app->undoManager()->isModified());
    w.trace.clear();
    {
        QStringList asked;
        apptest::ModalAnswer answer([&](QDialog *d) { clickButton(d, 2, &asked); });
        files->actions()[2]->trigger();
        EXPECT_EQ(asked, QStringList{messageText(900).arg(QFileInfo(w.doc()->mainLayer()->filePath()).fileName())});
    }
    EXPECT_TRUE(w.only("PictolApp::importDocSlot").empty());
    clearHistory();
}

TEST(RecentFiles, IconsDecodedAndDamagedRecords)
{
    // icons of each type packed as the icon cache keeps them
    const int w = 11, h = 7;
    unsigned char palette[768];
    for (int i = 0; i < 256; ++i) palette[3 * i] = uint8_t(i), palette[3 * i + 1] = uint8_t(200 - i / 2), palette[3 * i + 2] = uint8_t(i * 3);
    struct Case {
        int type;
        int rowBytes;
        std::function<uint8_t(int, int, int)> byte;  // (x-byte, y, channel)
        std::function<QRgb(int, int)> pixel;
    } cases[] = {
        {0, 2, [](int xb, int y, int) { return uint8_t(xb == 0 ? 0xA5 ^ y : 0x80); },
         [](int x, int y) {
             const uint8_t b = x < 8 ? uint8_t(0xA5 ^ y) : uint8_t(0x80);
             return (b & (0x80 >> (x & 7))) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
         }},
        {1, w, [](int x, int y, int) { return uint8_t(x * 20 + y); },
         [&](int x, int y) {
             const int i = x * 20 + y;
             return qRgb(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
         }},
        {2, 3 * w, [](int xb, int y, int) { return uint8_t(xb * 7 + y * 13); },
         [](int x, int y) {
             return qRgb(uint8_t(3 * x * 7 + y * 13), uint8_t((3 * x + 1) * 7 + y * 13), uint8_t((3 * x + 2) * 7 + y * 13));
         }},
        {3, w, [](int x, int y, int) { return uint8_t(x * 23 + y * 2); },
         [](int x, int y) { return qRgb(x * 23 + y * 2, x * 23 + y * 2, x * 23 + y * 2); }},
    };
    for (const Case &k : cases) {
        std::vector<unsigned char> raw(size_t(k.rowBytes) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < k.rowBytes; ++x) raw[size_t(y) * k.rowBytes + x] = k.byte(x, y, 0);
        int packed = 0;
        unsigned char *data = compressIconData(raw.data(), int(raw.size()), &packed);
        ASSERT_NE(data, nullptr);
        BrowseImageRecord r;
        std::memset(&r, 0, sizeof r);
        r.icon = data;
        r.packedLength = uint16_t(packed);
        r.iconWidth = w;
        r.iconHeight = h;
        r.iconType = uint8_t(k.type);
        r.iconPalette = palette;
        const QImage icon = recentIconImage(r, getImageIconSize());
        ASSERT_EQ(icon.size(), QSize(w, h)) << k.type;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(icon.pixel(x, y), k.pixel(x, y)) << k.type << " " << x << "," << y;
        // damaged records: a null icon and no read past the data
        BrowseImageRecord bad = r;
        bad.iconWidth = w + 8;  // more bytes than the data unpacks to
        EXPECT_TRUE(recentIconImage(bad, getImageIconSize()).isNull()) << k.type;
        bad = r;
        bad.iconHeight = h - 1;  // fewer
        EXPECT_TRUE(recentIconImage(bad, getImageIconSize()).isNull()) << k.type;
        bad = r;
        bad.packedLength = uint16_t(packed / 2);  // cut short
        EXPECT_TRUE(recentIconImage(bad, getImageIconSize()).isNull()) << k.type;
        bad = r;
        bad.iconWidth = 255;
        bad.iconHeight = 255;  // beyond the largest icon
        EXPECT_TRUE(recentIconImage(bad, 64).isNull()) << k.type;
        std::free(data);
    }
    unsigned char junk[40];
    for (int i = 0; i < 40; ++i) junk[i] = uint8_t(i * 37);
    BrowseImageRecord r;
    std::memset(&r, 0, sizeof r);
    r.icon = junk;
    r.packedLength = sizeof junk;
    r.iconWidth = r.iconHeight = 4;
    r.iconType = 2;
    EXPECT_TRUE(recentIconImage(r, getImageIconSize()).isNull());
}

// ---- dropped files and the clipboard ----

namespace {

// Three pages of 144 x 108 points, each with rectangles of its own colours
// on whole points.
std::string threePagePdf(const qtest::TempDir &dir, const char *name = "pages.pdf")
{
    const std::string path = dir.file(name);
    QPdfWriter pdf(QString::fromStdString(path));
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(QSizeF(144, 108), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&pdf);
    const QColor colours[3][2] = {{QColor(200, 30, 10), QColor(20, 180, 40)},
                                  {QColor(10, 40, 220), QColor(230, 200, 20)},
                                  {QColor(120, 20, 160), QColor(40, 200, 210)}};
    for (int page = 0; page < 3; ++page) {
        if (page > 0) pdf.newPage();
        p.fillRect(QRect(0, 0, 144, 108), Qt::white);
        p.fillRect(QRect(8, 8, 64, 40), colours[page][0]);
        p.fillRect(QRect(80, 56, 48, 40), colours[page][1]);
    }
    p.end();
    return path;
}

// A PDF of empty pages of these sizes in points, written by hand (a page of
// any size, as an outside file may carry).
std::string pdfOfPageSizes(const qtest::TempDir &dir, const std::vector<QSizeF> &sizes, const char *name)
{
    std::vector<std::string> objects;
    std::string kids;
    for (size_t i = 0; i < sizes.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>");
    for (const QSizeF &s : sizes)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(int(s.width())) + " " +
                          std::to_string(int(s.height())) + "] >>");
    std::string text = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(text.size());
        text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = text.size();
    text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        text += line;
    }
    text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    const std::string path = dir.file(name);
    qtest::writeFile(path, text);
    return path;
}

// Answers the page dialog: the resolution and size set, all pages chosen
// (or none), OK.
std::function<void(QDialog *)> pageAnswer(double dpi, int w, int h, bool all = true, QStringList *boxes = nullptr)
{
    return [=](QDialog *d) {
        if (auto *box = qobject_cast<QMessageBox *>(d)) {
            if (boxes) boxes->append(box->text());
            box->accept();
            return;
        }
        auto *pages = qobject_cast<ImportPDFDialog *>(d);
        ASSERT_NE(pages, nullptr) << d->metaObject()->className();
        pages->setXResolution(dpi);
        pages->setYResolution(dpi);
        pages->setPixelWidth(w);
        pages->setPixelHeight(h);
        if (all) {
            pages->form()->pushButtonSelectAll->click();
            pages->form()->pushButtonOK->click();
        } else {
            pages->form()->listWidgetPages->clearSelection();
            pages->accept();
        }
    };
}

bool dragAccepted(PictolApp *app, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    static_cast<QObject *>(app)->event(&enter);
    return enter.isAccepted();
}

void drop(PictolApp *app, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // straight to the window: without a drag in progress the application
    // would not deliver a drop
    static_cast<QObject *>(app)->event(&event);
}

QUrl url(const std::string &path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

}  // namespace

TEST(DragAndDrop, OneLocalFileAsLayersOrAsTheDocument)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    const std::string a = savePng(dir, "a.png", rgbPicture(300, 200, 1));
    const std::string b = savePng(dir, "b.png", rgbPicture(20, 10, 2));
    const std::string pdf = threePagePdf(dir);
    // on an empty window the file becomes the document, without a question
    Opened w;
    EXPECT_TRUE(dragAccepted(w.app.get(), {url(a)}));
    EXPECT_FALSE(dragAccepted(w.app.get(), {url(a), url(b)}));
    EXPECT_FALSE(dragAccepted(w.app.get(), {}));
    drop(w.app.get(), {url(a), url(b)});
    EXPECT_EQ(w.doc()->layerCount(), 0);
    {
        apptest::ModalAnswer none;
        drop(w.app.get(), {url(a)});
        EXPECT_EQ(none.seen, 0);
    }
    ASSERT_EQ(w.doc()->layerCount(), 1);
    EXPECT_EQ(w.doc()->mainLayer()->filePath(), QString::fromStdString(a));
    // a raster file on the open document: a layer at the visible centre
    const QRect r = w.app->canvas()->visibleImageRect();
    drop(w.app.get(), {url(b)});
    ASSERT_EQ(w.doc()->layerCount(), 2);
    EXPECT_EQ(w.doc()->currentLayer()->rect().topLeft(), QPoint(r.left() + r.width() / 2, r.top() + r.height() / 2));
    EXPECT_TRUE(w.layerMoveToolCurrent());
    // a PDF: each page a layer with its undo entry, stepping diagonally
    const size_t undo = w.app->undoManager()->undoStack().size();
    {
        apptest::ModalAnswer answer(pageAnswer(72.0, 144, 108));
        drop(w.app.get(), {url(pdf)});
        EXPECT_EQ(answer.seen, 1);
    }
    // the visible part as the import saw it, after its dialog
    const QRect v = w.app->canvas()->visibleImageRect();
    ASSERT_EQ(w.doc()->layerCount(), 5);
    const UndoStack &stack = w.app->undoManager()->undoStack();
    ASSERT_EQ(stack.size(), undo + 3);
    const int dx = (v.width() / 2) / 3, dy = (v.height() / 2) / 3;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(stack[undo + i]->layer);
        EXPECT_EQ(stack[undo + i]->layer->changeType, 0);
        const Layer *l = w.doc()->layer(2 + i);
        EXPECT_EQ(l->rect(), QRect(v.left() + (i + 1) * dx, v.top() + (i + 1) * dy, 144, 108)) << i;
    }
    EXPECT_EQ(w.doc()->mainLayer()->image().dpiX(), 72000);
}

TEST(Clipboard, ForeignPicturesEnablePaste)
{
    apptest::settingsWith({});
    initClipboardDirectory();
    ASSERT_TRUE(clipboardDirectoryUsable());
    Opened w;
    QAction *paste = w.app->actionFor("slotEditPaste()"), *multiple = w.app->actionFor("slotEditMultiplePaste()");
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString stored = clipboardDirectory() + QStringLiteral("image");
    QFile::remove(stored);
    // text only: both off
    clipboard->setText(QStringLiteral("words"));
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_FALSE(multiple->isEnabled());
    // another program's picture: both on, the picture in the directory
    const QImage picture = rgbPicture(9, 7, 4);
    clipboard->setImage(picture);
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_TRUE(multiple->isEnabled());
    QImage back(stored);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);
    // only pictol's own cut or copy counts for Paste after a protected
    // phase: another program's picture does not
    EXPECT_FALSE(w.app->pasteAllowed());
    clipboard->setText(QStringLiteral("more words"));
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_FALSE(w.app->pasteAllowed());
    // a layer of pictol's own: the state stays, nothing stored
    QFile::remove(stored);
    auto *own = new QMimeData;
    own->setData(QStringLiteral("application/pictolLayer"), QByteArray("1"));
    own->setImageData(picture);
    paste->setEnabled(false);
    multiple->setEnabled(true);
    clipboard->setMimeData(own);
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_TRUE(multiple->isEnabled());
    EXPECT_FALSE(QFile::exists(stored));
    clipboard->clear();
}

// ---- importing drawings and page documents ----

namespace {

// Rectangles on whole pixels, where two renderers cannot differ.
const char *kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30' viewBox='0 0 40 30'>"
    "<rect x='2' y='3' width='20' height='12' fill='#c81e0a'/>"
    "<rect x='24' y='16' width='14' height='10' fill='#14b428'/>"
    "<rect x='6' y='20' width='8' height='6' fill='#0a28dc'/></svg>";

std::function<void(QDialog *)> svgAnswer(int width, QSize *offered = nullptr)
{
    return [=](QDialog *d) {
        auto *svg = qobject_cast<ImportSVGDialog *>(d);
        ASSERT_NE(svg, nullptr) << d->metaObject()->className();
        if (offered) *offered = QSize(svg->pixelWidth(), svg->pixelHeight());
        if (width > 0) svg->form()->spinBoxWidth->setValue(width);
        svg->form()->pushButtonOK->click();
    };
}

QImage rsvg(const std::string &svg, int w, int h, QRgb background, const qtest::TempDir &dir)
{
    const std::string out = dir.file("rsvg.png");
    const std::string colour = QColor::fromRgb(background).name().toStdString();
    if (qtest::run({"rsvg-convert", "-w", std::to_string(w), "-h", std::to_string(h), "-b", colour, "-o", out, svg}) != 0)
        return QImage();
    return QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(Import, SvgAndCompressedSvg)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    const std::string svg = dir.file("art.SVG");
    qtest::writeFile(svg, std::string(kSvg));
    ASSERT_EQ(qtest::run({"sh", "-c", "gzip -c '" + svg + "' > '" + dir.file("art.svgz") + "'"}), 0);
    std::vector<uint8_t> packed = qtest::readFile(dir.file("art.svgz"));
    packed.resize(packed.size() / 2);
    qtest::writeFile(dir.file("cut.svgz"), packed);
    const bool haveRsvg = qtest::haveTool("rsvg-convert");
    struct Case {
        const char *file;
        int width;  // 0: the drawing's own size
        QSize size;
    } cases[] = {{"art.SVG", 0, {40, 30}}, {"art.SVG", 80, {80, 60}}, {"art.svgz", 0, {40, 30}}, {"art.svgz", 80, {80, 60}}};
    for (const Case &k : cases) {
        Opened w;
        QString file = QString::fromStdString(dir.file(k.file));
        QSize offered;
        {
            apptest::ModalAnswer answer(svgAnswer(k.width, &offered));
            w.app->importDocSlot(file);
            EXPECT_EQ(answer.seen, 1) << k.file;
        }
        EXPECT_EQ(offered, QSize(40, 30)) << k.file;
        ASSERT_EQ(w.doc()->layerCount(), 1) << k.file;
        const QImage got = pictureOf(w.doc()->mainLayer()->image());
        EXPECT_EQ(got.size(), k.size) << k.file;
        if (haveRsvg) {
            QString why;
            EXPECT_TRUE(nearlyEqual(got, rsvg(svg, k.size.width(), k.size.height(), w.app->backgroundColor(), dir), 3, &why))
                << k.file << " " << k.width << ": " << why.toStdString();
        }
        EXPECT_TRUE(w.app->undoManager()->undoStack().empty());
    }
    // a rejected dialog: plain SVG ends silently, compressed SVG reports
    for (const char *name : {"art.SVG", "art.svgz"}) {
        Opened w;
        QString file = QString::fromStdString(dir.file(name));
        QStringList boxes;
        apptest::ModalAnswer answer([&](QDialog *d) {
            if (auto *box = qobject_cast<QMessageBox *>(d)) boxes.append(box->text());
            d->reject();
        });
        w.app->importDocSlot(file);
        EXPECT_EQ(w.doc()->layerCount(), 0);
        EXPECT_EQ(boxes, QString(name).endsWith("svgz") ? QStringList{messageText(512)} : QStringList()) << name;
    }
    // a stream cut in half: whatever the renderer makes of it, no crash
    Opened w;
    QString cut = QString::fromStdString(dir.file("cut.svgz"));
    apptest::ModalAnswer answer([](QDialog *d) {
        if (auto *svgDialog = qobject_cast<ImportSVGDialog *>(d)) {
            svgDialog->form()->spinBoxWidth->setValue(10);
            svgDialog->form()->spinBoxHeight->setValue(10);
        }
        d->accept();
    });
    w.app->importDocSlot(cut);
    EXPECT_LE(w.doc()->layerCount(), 1);
}

// The question before Open says which file a Yes writes when that is a new
// one beside the picture read (an indexed picture read from a JPEG, an
// imported drawing with ".png" added). A 16-bit picture is asked about by
// the save itself, so the question adds nothing for it.
TEST(FileCommands, SaveQuestionNamesTheFileItWrites)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    const std::string plain = savePng(dir, "plain.png", rgbPicture(12, 8, 1));
    QImage deep(12, 8, QImage::Format_RGBX64);
    deep.fill(QColor(1000, 20000, 40000));
    const std::string sixteen = dir.file("deep.png");
    ASSERT_TRUE(deep.save(QString::fromStdString(sixteen), "PNG"));
    const std::string svg = dir.file("shapes.svg");
    qtest::writeFile(svg, std::string(kSvg));
    const std::string jpeg = dir.file("photo.jpg");
    ASSERT_TRUE(QImage(12, 8, QImage::Format_RGB32).save(QString::fromStdString(jpeg), "JPEG"));
    const std::string photoPng = dir.file("photo.png");
    const struct {
        std::string file;
        QString note;
        bool targetThere = false;
    } cases[] = {
        {plain, QString()},
        {sixteen, messageText(862).arg(QString::fromStdString(sixteen))},
        {svg, messageText(861).arg(QString::fromStdString(dir.file("shapes.svg.png")))},
        {jpeg, messageText(898).arg(QString::fromStdString(photoPng))},
        // the file it writes is there: the one question says it is replaced
        {jpeg, messageText(898).arg(QString::fromStdString(photoPng)) + "\n" +
                   messageText(902).arg(QString::fromStdString(photoPng)), true},
    };
    for (const auto &c : cases) {
        if (c.targetThere) {
            ASSERT_TRUE(qtest::writeFile(photoPng, std::string("old")));
        }
        Opened w;
        QString f = QString::fromStdString(c.file);
        if (c.file == svg) {
            apptest::ModalAnswer answer(svgAnswer(0));
            w.app->importDocSlot(f);
        } else {
            w.app->loadDocSlot(f);
        }
        ASSERT_EQ(w.doc()->layerCount(), 1) << c.file;
        if (c.file == jpeg) w.doc()->mainLayer()->image().convertTo(kIndexed);
        w.app->slotColorInvertAll();
        ASSERT_TRUE(w.app->undoManager()->isModified());
        QString text, note;
        {
            apptest::ModalAnswer answer([&](QDialog *d) {
                auto *box = qobject_cast<QMessageBox *>(d);
                ASSERT_NE(box, nullptr);
                text = box->text();
                note = box->informativeText();
                box->buttons().at(2)->click();  // Cancel
            });
            EXPECT_FALSE(w.app->maySave());
        }
        EXPECT_EQ(text, messageText(900).arg(QFileInfo(QString::fromStdString(c.file)).fileName())) << c.file;
        EXPECT_EQ(note, c.note) << c.file;
        if (c.file == plain) continue;
        // Yes: that question is the only one, and the file it names is written
        int questions = 0;
        {
            apptest::ModalAnswer answer([&](QDialog *d) {
                ++questions;
                clickButton(d, 0);
            });
            EXPECT_TRUE(w.app->maySave());
        }
        EXPECT_EQ(questions, 1) << c.file;
        EXPECT_FALSE(w.app->undoManager()->isModified()) << c.file;
        const std::string written = c.file == svg ? dir.file("shapes.svg.png") : c.file == jpeg ? photoPng : c.file;
        EXPECT_NE(qtest::readText(written).substr(1, 3), "old") << written;
        EXPECT_EQ(qtest::readText(written).substr(1, 3), "PNG") << written;
    }
}

// Save as with a typed suffix: the chosen filter (PNG, preset) gives the
// format and the suffix (pic.jpg with PNG chosen is pic.png), said first
// when it is not the typed one: Cancel writes nothing. A plain save of an
// indexed picture read from a JPEG file says first that it is written as
// PNG, and one of an imported drawing that it is saved as a new file:
// Cancel writes nothing and keeps the document changed, Save writes the
// file the question names.
TEST(FileCommands, SaveSaysWhatTheFormatChanges)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    const std::string rgb = savePng(dir, "rgb.png", rgbPicture(20, 12, 2));
    QImage few(20, 12, QImage::Format_Indexed8);
    few.setColorTable({qRgb(200, 10, 10), qRgb(10, 200, 10), qRgb(10, 10, 200)});
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) few.setPixel(x, y, uint((x / 4 + y) % 3));
    const std::string indexed = savePng(dir, "indexed.png", few);
    const QString png = QStringLiteral("PNG files");
    const struct {
        std::string source;
        const char *typed, *written;
        QString said;
    } cases[] = {
        {indexed, "out.jpg", "out.png", messageText(933).arg("out.jpg", "out.png", png)},
        {indexed, "other.jpeg", "other.png", messageText(933).arg("other.jpeg", "other.png", png)},
        {rgb, "tc.gif", "tc.png", messageText(933).arg("tc.gif", "tc.png", png)},
        {rgb, "plain.png", "plain.png", QString()},
        {rgb, "bare", "bare.png", QString()},
    };
    for (const auto &c : cases) {
        for (int button : {1, 0}) {
            if (c.said.isEmpty() && button == 1) continue;
            Opened w(c.source);
            w.app->slotColorInvertAll();
            const QString typed = QString::fromStdString(dir.file(c.typed));
            const QString written = QString::fromStdString(dir.file(c.written));
            QStringList texts;
            bool saved = false;
            {
                apptest::ModalAnswer answer([&](QDialog *d) {
                    if (qobject_cast<QFileDialog *>(d))
                        typeFileName(d, typed);
                    else
                        clickButton(d, button, &texts);
                });
                saved = w.app->slotFileSaveAs();
            }
            EXPECT_EQ(texts, c.said.isEmpty() ? QStringList{} : QStringList{c.said}) << c.typed;
            EXPECT_EQ(saved && QFile::exists(written), button == 0) << c.typed;
            EXPECT_EQ(w.app->undoManager()->isModified(), button != 0) << c.typed;
            if (typed != written) EXPECT_FALSE(QFile::exists(typed)) << c.typed;
            if (button == 0) EXPECT_EQ(qtest::readText(written.toStdString()).substr(1, 3), "PNG") << c.typed;
            QFile::remove(written);
        }
    }
    // Ctrl+S on an imported drawing: written beside it as a new file, said first
    const std::string svg = dir.file("flower.svg");
    qtest::writeFile(svg, std::string(kSvg));
    const QString besideSvg = QString::fromStdString(dir.file("flower.svg.png"));
    for (int button : {1, 0}) {
        Opened w;
        QString f = QString::fromStdString(svg);
        {
            apptest::ModalAnswer answer(svgAnswer(0));
            w.app->importDocSlot(f);
        }
        ASSERT_EQ(w.doc()->layerCount(), 1);
        w.app->slotColorInvertAll();
        QStringList texts;
        bool saved = false;
        {
            apptest::ModalAnswer answer([&](QDialog *d) { clickButton(d, button, &texts); });
            saved = w.app->slotFileSave();
        }
        EXPECT_EQ(texts, QStringList{messageText(861).arg(besideSvg)});
        EXPECT_EQ(saved, button == 0);
        EXPECT_EQ(QFile::exists(besideSvg), button == 0);
        EXPECT_EQ(w.app->undoManager()->isModified(), button != 0);
    }
    // Ctrl+S on an indexed picture read from a JPEG file
    const std::string jpeg = dir.file("photo.jpg");
    ASSERT_TRUE(QImage(12, 8, QImage::Format_RGB32).save(QString::fromStdString(jpeg), "JPEG"));
    const QString photoPng = QString::fromStdString(dir.file("photo.png"));
    for (int button : {1, 0}) {
        Opened w(jpeg);
        w.doc()->mainLayer()->image().convertTo(kIndexed);
        w.app->slotColorInvertAll();
        QStringList texts;
        bool saved = false;
        {
            apptest::ModalAnswer answer([&](QDialog *d) { clickButton(d, button, &texts); });
            saved = w.app->slotFileSave();
        }
        EXPECT_EQ(texts, QStringList{messageText(898).arg(photoPng)});
        EXPECT_EQ(saved, button == 0);
        EXPECT_EQ(QFile::exists(photoPng), button == 0);
        EXPECT_EQ(w.app->undoManager()->isModified(), button != 0);
    }
}

// The preview of a wide drawing keeps its proportions: a circle stays round.
TEST(Import, SvgPreviewKeepsTheProportions)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    const std::string svg = dir.file("round.svg");
    qtest::writeFile(svg, std::string("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50' "
                                      "viewBox='0 0 100 50'><circle cx='50' cy='25' r='20' fill='#000000'/></svg>"));
    Opened w;
    QString file = QString::fromStdString(svg);
    QImage preview;
    {
        apptest::ModalAnswer answer([&](QDialog *d) {
            if (auto *s = qobject_cast<ImportSVGDialog *>(d)) preview = s->form()->labelImage->pixmap().toImage();
            d->reject();
        });
        w.app->importDocSlot(file);
    }
    ASSERT_FALSE(preview.isNull());
    QRect ink;
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            if (qAlpha(preview.pixel(x, y)) > 128) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.width(), ink.height(), 2) << ink.width() << " x " << ink.height();
    EXPECT_NEAR(ink.center().x(), 100, 2);
    EXPECT_NEAR(ink.center().y(), 100, 2);
}

TEST(Import, GunzipKeepsWhatCameBeforeTheDamage)
{
    const QByteArray text = QByteArray(kSvg).repeated(50);
    qtest::TempDir dir;
    qtest::writeFile(dir.file("t"), text.toStdString());
    ASSERT_EQ(qtest::run({"gzip", dir.file("t")}), 0);
    const std::vector<uint8_t> bytes = qtest::readFile(dir.file("t.gz"));
    const QByteArray packed(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    EXPECT_EQ(gunzipBytes(packed), text);
    EXPECT_EQ(gunzipBytes(packed + packed), text + text) << "two members";
    const QByteArray half = gunzipBytes(packed.left(packed.size() / 2));
    EXPECT_TRUE(text.startsWith(half));
    EXPECT_TRUE(gunzipBytes(QByteArray("not gzip at all")).isEmpty());
    EXPECT_TRUE(gunzipBytes(QByteArray()).isEmpty());
}

// A small file that unpacks past the limit: refused with a message that
// names the cause, before anything is handed to the renderer.
TEST(Import, CompressedDrawingPastTheUnpackLimitIsRefused)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    const std::string bomb = dir.file("bomb.svgz");
    const long long bytes = qbase::kUnpackLimitBytes + (1 << 20);
    ASSERT_EQ(qtest::run({"sh", "-c", "head -c " + std::to_string(bytes) + " /dev/zero | gzip -1 > '" + bomb + "'"}), 0);
    const std::vector<uint8_t> packed = qtest::readFile(bomb);
    ASSERT_LT(packed.size(), size_t(2) << 20);
    bool tooLarge = false;
    EXPECT_TRUE(gunzipBytes(QByteArray(reinterpret_cast<const char *>(packed.data()), qsizetype(packed.size())),
                            &tooLarge)
                    .isEmpty());
    EXPECT_TRUE(tooLarge);

    Opened w;
    QString file = QString::fromStdString(bomb);
    QStringList boxes;
    apptest::ModalAnswer answer([&](QDialog *d) {
        if (auto *box = qobject_cast<QMessageBox *>(d)) boxes.append(box->text() + "|" + box->informativeText());
        d->reject();
    });
    w.app->importDocSlot(file);
    EXPECT_EQ(answer.seen, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(messageText(512) + "|")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("256 MB"))) << boxes[0].toStdString();
    EXPECT_EQ(w.doc()->layerCount(), 0);
}

// A stream past the limit is refused before the buffer asks for more than
// the limit: under an address-space cap of the limit and a half, the
// unpacking ends with its refusal (a buffer that doubled past the limit
// would ask for twice the limit and fail to get it). In a child, so that
// the cap stays there; not under the address sanitizer, whose shadow memory
// takes the address space.
TEST(Import, GunzipNeverAsksForMoreThanTheLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves the address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer reserves the address space";
#endif
#endif
    // Zeros just past the limit, packed in memory (about a thousand to one).
    QByteArray packed;
    {
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
        std::vector<unsigned char> zeros(1 << 20, 0), chunk(1 << 16);
        const int64_t total = qbase::kUnpackLimitBytes + (4 << 20);
        for (int64_t fed = 0; fed < total; fed += int64_t(zeros.size())) {
            z.next_in = zeros.data();
            z.avail_in = uInt(zeros.size());
            const int flush = fed + int64_t(zeros.size()) >= total ? Z_FINISH : Z_NO_FLUSH;
            do {
                z.next_out = chunk.data();
                z.avail_out = uInt(chunk.size());
                deflate(&z, flush);
                packed.append(reinterpret_cast<const char *>(chunk.data()), qsizetype(chunk.size() - z.avail_out));
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
    }
    ASSERT_LT(packed.size(), qsizetype(2) << 20);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(qbase::kUnpackLimitBytes) * 3 / 2;
        const struct rlimit limit{cap, cap};
        if (pages <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        bool tooLarge = false;
        try {
            const QByteArray out = gunzipBytes(packed, &tooLarge);
            _exit(out.isEmpty() && tooLarge ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused, 2: memory refused, 3: no cap";
}

// A FIFO named as a drawing or a page document is refused with a message,
// not waited on (the alarm ends a test that hangs).
TEST(Import, SpecialFilesAreRefused)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    for (const char *name : {"pipe.svg", "pipe.svgz", "pipe.pdf", "pipe.ps"}) {
        const std::string path = dir.file(name);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        Opened w;
        QString file = QString::fromStdString(path);
        QStringList boxes;
        apptest::ModalAnswer answer([&](QDialog *d) {
            if (auto *box = qobject_cast<QMessageBox *>(d)) boxes.append(box->informativeText());
            d->reject();
        });
        alarm(20);
        w.app->importDocSlot(file);
        alarm(0);
        EXPECT_EQ(boxes, QStringList{file + QStringLiteral(" is not a regular file.")}) << name;
        EXPECT_EQ(w.doc()->layerCount(), 0);
    }
}

// A page document accepted with no page chosen imports nothing and leaves
// the recent-file history as it was; with its pages chosen it is recorded.
TEST(Import, PdfWithNoPageChosenRecordsNothing)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    const QString pdf = QString::fromStdString(threePagePdf(dir));
    const std::string a = savePng(dir, "a.png", rgbPicture(30, 20, 1));
    auto historyHolds = [](const QString &file) {
        char *first[20] = {}, *second[20] = {}, *folders[20] = {};
        const QByteArray history = QByteArray(getImageIconPath()) + "/history";
        getRecentFiles(first, second, folders, history.constData(), 20);
        bool found = false;
        for (char **list : {first, second, folders})
            for (int i = 0; i < 20 && list[i]; ++i) {
                if (list != folders && QString::fromLocal8Bit(list[i]) == file) found = true;
                std::free(list[i]);
            }
        return found;
    };
    for (bool chosen : {false, true}) {
        clearHistory();
        Opened w(a);
        {
            apptest::ModalAnswer answer(pageAnswer(72.0, 144, 108, chosen));
            QString file = pdf;
            w.app->importDocSlot(file, true);
        }
        EXPECT_EQ(w.doc()->layerCount(), chosen ? 4 : 1);
        EXPECT_EQ(historyHolds(pdf), chosen) << (chosen ? "pages chosen" : "no page chosen");
    }
}

// A name without a drawing's or page document's ending is no import: a pipe
// or a folder with such a name shows no box and changes nothing, as a text
// file does.
TEST(Import, OtherEndingsShowNothingWhateverTheFile)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    const std::string a = savePng(dir, "a.png", rgbPicture(30, 20, 1));
    const std::string pipe = dir.file("pipe.txt");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = dir.file("Mu\xc5\xa1ter dossier \xc3\xa9.png");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const std::string &path : {pipe, folder}) {
        for (bool asLayer : {false, true}) {
            Opened w(a);
            QStringList boxes;
            apptest::ModalAnswer answer([&](QDialog *d) {
                boxes.append(d->metaObject()->className());
                d->reject();
            });
            QString file = QString::fromStdString(path);
            alarm(20);
            w.app->importDocSlot(file, asLayer);
            alarm(0);
            EXPECT_TRUE(boxes.isEmpty()) << path << " " << boxes.join(QStringLiteral(",")).toStdString();
            EXPECT_EQ(w.doc()->layerCount(), 1) << path;
            EXPECT_EQ(w.doc()->mainLayer()->image().width(), 30) << path;
            EXPECT_FALSE(w.app->undoManager()->isModified()) << path;
        }
    }
}

// Thumbnails are the pages at 72 dpi; a very large page's (past 2048
// pixels at 72 dpi) is rendered small, and a page beyond the page limit
// gets none; a first page beyond it is refused with a message before the
// dialog.
TEST(Import, PdfThumbnailsAre72DpiPagesAndLargePagesChecked)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    QString pdf = QString::fromStdString(pdfOfPageSizes(
        dir, {QSizeF(3000, 2000), QSizeF(70000, 10), QSizeF(144, 108), QSizeF(595, 842), QSizeF(2048, 1000)},
        "sizes.pdf"));
    QList<QSize> thumbnails;
    {
        Opened w;
        apptest::ModalAnswer answer([&](QDialog *d) {
            if (auto *list = d->findChild<QListWidget *>()) {
                for (int i = 0; i < list->count(); ++i) {
                    const QList<QSize> available = list->item(i)->icon().availableSizes();
                    thumbnails.append(available.isEmpty() ? QSize() : available.first());
                }
            }
            d->reject();
        });
        w.app->importDocSlot(pdf);
        EXPECT_EQ(answer.seen, 1);
    }
    ASSERT_EQ(thumbnails.size(), 5);
    EXPECT_EQ(thumbnails[0].width(), 256);
    EXPECT_NEAR(thumbnails[0].height(), 171, 1);
    EXPECT_FALSE(thumbnails[1].isValid()) << "a page beyond the limit is not rendered";
    EXPECT_EQ(thumbnails[2], QSize(144, 108));
    EXPECT_EQ(thumbnails[3], QSize(595, 842)) << "an A4 page at 72 dpi";
    EXPECT_EQ(thumbnails[4], QSize(2048, 1000));

    QString first = QString::fromStdString(pdfOfPageSizes(dir, {QSizeF(70000, 10), QSizeF(144, 108)}, "first.pdf"));
    Opened w;
    QStringList boxes;
    apptest::ModalAnswer answer([&](QDialog *d) {
        if (auto *box = qobject_cast<QMessageBox *>(d)) boxes.append(box->informativeText());
        d->reject();
    });
    w.app->importDocSlot(first);
    EXPECT_EQ(answer.seen, 1) << "the error box only";
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Page 1 is larger than"))) << boxes[0].toStdString();
}

// A PostScript page's thumbnail is the page at 72 dpi; a poster's is
// rendered small, the dialog shows its size at 72 dpi all the same.
TEST(Import, PostScriptThumbnailsAre72DpiPagesAndPostersBounded)
{
    if (!qtest::haveTool("gs")) GTEST_SKIP() << "no gs";
    apptest::settingsWith({});
    qtest::TempDir dir;
    struct Case {
        const char *name;
        int width, height;
        QSize thumbnail;
    } const cases[] = {{"page.eps", 400, 300, QSize(400, 300)}, {"poster.eps", 16000, 12000, QSize(256, 192)}};
    for (const Case &c : cases) {
        const std::string eps = dir.file(c.name);
        qtest::writeFile(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + std::to_string(c.width) + " " +
                                  std::to_string(c.height) + "\n0 0 1 setrgbcolor 0 0 " +
                                  std::to_string(c.width / 2) + " " + std::to_string(c.height) +
                                  " rectfill showpage\n");
        QString file = QString::fromStdString(eps);
        QList<QSize> thumbnails;
        QString width, height;
        Opened w;
        apptest::ModalAnswer answer([&](QDialog *d) {
            if (auto *list = d->findChild<QListWidget *>())
                for (int i = 0; i < list->count(); ++i) {
                    const QList<QSize> available = list->item(i)->icon().availableSizes();
                    thumbnails.append(available.isEmpty() ? QSize() : available.first());
                }
            if (auto *spin = d->findChild<QSpinBox *>(QStringLiteral("spinBoxWidth"))) width = spin->text();
            if (auto *spin = d->findChild<QSpinBox *>(QStringLiteral("spinBoxHeight"))) height = spin->text();
            d->reject();
        });
        w.app->importDocSlot(file);
        EXPECT_EQ(answer.seen, 1) << c.name;
        EXPECT_EQ(thumbnails, QList<QSize>{c.thumbnail}) << c.name;
        EXPECT_EQ(width, QString::number(c.width)) << c.name;
        EXPECT_EQ(height, QString::number(c.height)) << c.name;
    }
}

TEST(Import, PdfPagesAsDocumentAndTheirResolution)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    QString pdf = QString::fromStdString(threePagePdf(dir));
    Opened w;
    {
        apptest::ModalAnswer answer(pageAnswer(150.0, 300, 225));
        w.app->importDocSlot(pdf);
    }
    ASSERT_EQ(w.doc()->layerCount(), 3);
    EXPECT_EQ(w.doc()->mainLayer()->image().dpiX(), 150000);
    EXPECT_EQ(w.doc()->mainLayer()->image().dpiY(), 150000);
    EXPECT_EQ(w.doc()->mainLayer()->backup().dpiX(), 150000);
    EXPECT_TRUE(w.app->undoManager()->undoStack().empty()) << "imported as the document: no undo entries";
    const QRect r = w.app->canvas()->visibleImageRect();
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(w.doc()->layer(i)->rect().topLeft(), QPoint(r.left() + i * (r.width() / 4), r.top() + i * (r.height() / 4)));
    if (qtest::haveTool("pdftoppm")) {
        const std::string prefix = dir.file("ref");
        ASSERT_EQ(qtest::run({"pdftoppm", "-r", "150", "-aa", "no", "-aaVector", "no", "-f", "1", "-l", "1", "-png",
                              pdf.toStdString(), prefix}),
                  0);
        QImage ref(QString::fromStdString(prefix + "-1.png"));
        QString why;
        EXPECT_TRUE(nearlyEqual(pictureOf(w.doc()->mainLayer()->image()), ref.convertToFormat(QImage::Format_RGB32), 3, &why))
            << why.toStdString();
    }
}

TEST(Import, RefusalsAndFilesThatImportNothing)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    QString pdf = QString::fromStdString(threePagePdf(dir));
    qtest::writeFile(dir.file("bad.pdf"), std::string("%PDF-1.4 nothing else"));
    qtest::writeFile(dir.file("empty.ps"), std::string("%!PS\n% draws nothing and shows no page\n"));
    qtest::writeFile(dir.file("notes.txt"), std::string("text"));
    const std::string a = savePng(dir, "a.png", rgbPicture(30, 20, 1));
    struct Case {
        std::string file;
        std::function<void(QDialog *)> answer;
        QStringList boxes;  // what the error boxes say
    };
    QStringList seenBoxes;
    const std::vector<Case> cases = {
        // no page chosen: nothing imported
        {pdf.toStdString(), pageAnswer(72.0, 144, 108, false, &seenBoxes), {}},
        // pages far beyond the size limit: refused before rendering
        {pdf.toStdString(), pageAnswer(100000.0, 200000, 150000, true, &seenBoxes), {messageText(512)}},
        {pdf.toStdString(), pageAnswer(72.0, 70000, 10, true, &seenBoxes), {messageText(512)}},
        {dir.file("bad.pdf"), pageAnswer(72.0, 1, 1, true, &seenBoxes), {messageText(512)}},
        {dir.file("empty.ps"), pageAnswer(72.0, 1, 1, true, &seenBoxes), {messageText(512)}},
        {dir.file("notes.txt"), pageAnswer(72.0, 1, 1, true, &seenBoxes), {}},
    };
    for (const Case &k : cases) {
        if (k.file.size() > 3 && k.file.substr(k.file.size() - 3) == ".ps" && !qtest::haveTool("gs")) continue;
        Opened w(a);
        const int dpi = w.doc()->mainLayer()->image().dpiX();
        seenBoxes.clear();
        {
            apptest::ModalAnswer answer(k.answer);
            QString file = QString::fromStdString(k.file);
            w.app->importDocSlot(file, true);
        }
        EXPECT_EQ(seenBoxes, k.boxes) << k.file;
        EXPECT_EQ(w.doc()->layerCount(), 1) << k.file;
        EXPECT_EQ(w.doc()->mainLayer()->image().width(), 30) << k.file;
        EXPECT_EQ(w.doc()->mainLayer()->image().dpiX(), dpi) << k.file;
        EXPECT_FALSE(w.app->undoManager()->isModified()) << k.file;
    }
}

namespace {

// A picture with a layer loaded from a file, saved under a new name: the
// document unchanged, its layer current.
struct WithLayerSaved : Opened {
    WithLayerSaved(const qtest::TempDir &dir, const char *saveAs)
        : Opened(savePng(dir, "lay.png", rgbPicture(40, 30, 1)))
    {
        QString layer = QString::fromStdString(savePng(dir, "b.png", rgbPicture(12, 8, 5)));
        app->loadLayerFile(layer);
        const QString out = QString::fromStdString(dir.file(saveAs));
        apptest::ModalAnswer answer([&](QDialog *d) { typeFileName(d, out); });
        saved = app->slotFileSaveAs();
    }
    bool saved = false;
};

}  // namespace

// A layer moved with the position fields of the selection panel (a typed
// X or Y) is a change like a drag: the caption says "(changed)", Undo
// takes it back, and Quit asks first.
TEST(FileCommands, LayerMovedByItsFieldsIsAChange)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    for (const char *field : {"sbX", "sbY"}) {
        SCOPED_TRACE(field);
        WithLayerSaved w(dir, std::string(field) == "sbX" ? "movedX.png" : "movedY.png");
        ASSERT_TRUE(w.saved);
        ASSERT_FALSE(w.app->undoManager()->isModified());
        auto *select = w.app->findChild<SelectProp *>();
        ASSERT_NE(select, nullptr);
        QSpinBox *box = std::string(field) == "sbX" ? select->sbX : select->sbY;
        const QPoint before = w.doc()->currentLayer()->rect().topLeft();
        box->setValue(1);
        ASSERT_NE(w.doc()->currentLayer()->rect().topLeft(), before);
        EXPECT_TRUE(w.app->undoManager()->isModified());
        EXPECT_TRUE(w.app->windowTitle().endsWith(QLatin1Char(' ') + messageText(817))) << w.app->windowTitle().toStdString();
        {
            int asked = 0;
            apptest::ModalAnswer cancel([&](QDialog *d) {
                ++asked;
                clickButton(d, 2);
            });
            w.app->slotFileQuit();
            EXPECT_EQ(asked, 1) << "Quit did not ask about the move";
        }
        w.app->undoManager()->undoStep();
        EXPECT_EQ(w.doc()->currentLayer()->rect().topLeft(), before);
        EXPECT_FALSE(w.app->undoManager()->isModified());
    }
}

// Save as with a floating layer: the caption names the file written, the
// next Save writes that file (not the one read), and the saved state is
// that file: no "(changed)", nothing asked at Quit.
TEST(FileCommands, SaveAsWithLayersNamesTheFileWritten)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    WithLayerSaved w(dir, "r3.png");
    ASSERT_TRUE(w.saved);
    ASSERT_EQ(w.doc()->layerCount(), 2);
    ASSERT_NE(w.doc()->currentLayer(), w.doc()->mainLayer());
    const QString title = w.app->windowTitle();
    EXPECT_TRUE(title.contains(QStringLiteral(": r3.png  ("))) << title.toStdString();
    EXPECT_FALSE(title.contains(messageText(817))) << title.toStdString();
    {
        apptest::ModalAnswer none;
        w.app->slotFileQuit();
        EXPECT_EQ(none.seen, 0);
    }
    // a change, then Save: r3.png is written again, lay.png stays as read
    const std::string lay = qtest::readText(dir.file("lay.png")), r3 = qtest::readText(dir.file("r3.png"));
    w.doc()->selectLayer(0);
    w.app->slotColorInvertAll();
    ASSERT_TRUE(w.app->undoManager()->isModified());
    {
        apptest::ModalAnswer none;
        EXPECT_TRUE(w.app->slotFileSave());
        EXPECT_EQ(none.seen, 0);
    }
    EXPECT_EQ(qtest::readText(dir.file("lay.png")), lay);
    EXPECT_NE(qtest::readText(dir.file("r3.png")), r3);
    EXPECT_TRUE(w.app->windowTitle().contains(QStringLiteral(": r3.png  ("))) << w.app->windowTitle().toStdString();
}

// Save as into a folder that takes no new file: the cause names the folder;
// the sentence about an old file that the new one replaces only where
// there is one.
TEST(FileCommands, FolderThatTakesNoFileIsSaidForANewFile)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    // the superuser's rights are dropped where the folder refuses, as a
    // normal user has none there
    const bool root = geteuid() == 0;
    if (root) chmod(dir.path().c_str(), 0755);
    auto asUser = [root](const std::function<void()> &f) {
        if (root) ASSERT_EQ(seteuid(65534), 0);
        f();
        if (root) ASSERT_EQ(seteuid(0), 0);
    };
    const std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const std::string old = savePng(dir, "locked/old.png", rgbPicture(8, 6, 1));
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    const QString folder = QString::fromStdString(locked), cause = QString::fromLocal8Bit(strerror(EACCES));
    QString forNew, forOld;
    asUser([&] {
        forNew = writeFailureReason(folder + "/new.png");
        forOld = writeFailureReason(QString::fromStdString(old));
    });
    EXPECT_EQ(forNew, messageText(932).arg(folder, cause));
    EXPECT_EQ(forOld, messageText(901).arg(folder, cause));
    // as the user meets it: Save as under a new name there
    Opened w(savePng(dir, "a.png", rgbPicture(8, 6, 2)));
    w.app->slotColorInvertAll();
    QStringList said;
    {
        apptest::ModalAnswer answer([&](QDialog *d) {
            if (qobject_cast<QFileDialog *>(d)) {
                typeFileName(d, folder + "/new.png");
                return;
            }
            auto *box = qobject_cast<QMessageBox *>(d);
            ASSERT_NE(box, nullptr);
            said << box->text() << box->informativeText();
            d->accept();
        });
        bool saved = true;
        asUser([&] { saved = w.app->slotFileSaveAs(); });
        EXPECT_FALSE(saved);
    }
    EXPECT_EQ(said, (QStringList{messageText(509) + ": " + folder + "/new.png", messageText(932).arg(folder, cause)}));
    chmod(locked.c_str(), 0755);
}
