// The layer panel and its compact companion on a document of three layers
// (the main layer and two floating ones): rows against layer indices, the
// current row in both directions, the eye, renaming, deleting, reordering
// and rows dropped on the create and delete buttons, each change taken back
// by the undo manager; drops of data from elsewhere are ignored.
// The multiple paste dialog on a floating 100 x 50 motif with a transparent
// colour and a masked corner: every layout compared pixel for pixel with the
// same copies laid by ImageMagick; preview, Close and OK with undo; the
// offset fractions and distance modes; a result too large for an image.
#include "dialogs_fixture.h"
#include "unredo.h"

#include "layerseldlg.h"
#include "multiplepastedlg.h"
#include "windowservices.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtTest/QTest>

using namespace dlgtest;

::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

namespace {

// Counts the bell.
struct BellCounter : WindowServices {
    void beep() override { ++rings; }
    QString getImagePath() const override { return QString(); }
    bool rulerOn() const override { return false; }
    bool penPreview() const override { return false; }
    bool keepOriginalCmap() const override { return false; }
    bool integerView() const override { return false; }
    int windowWidth() const override { return 800; }
    int windowHeight() const override { return 600; }
    int rings = 0;
};

// A floating layer of w x h at (x, y), filled with one colour index.
void addFloating(PictolDoc &doc, int x, int y, int w, int h, int index)
{
    PictolImage img;
    img.create(w, h, 8);
    img.setColorTable(kSix, 6);
    img.fill(unsigned(index));
    doc.addLayer(&img, nullptr, x, y);
}

// Main layer 12 x 8 and two floating layers named "one" and "two".
struct Layers {
    Layers()
    {
        sixColourDocument(doc);
        undo.newDocSlot();
        addFloating(doc, 1, 1, 4, 3, 1);
        addFloating(doc, 5, 2, 3, 5, 2);
        doc.layer(1)->setName("one");
        doc.layer(2)->setName("two");
        QObject::connect(&doc, &PictolDoc::newLayerSig, &panel, &LayerSelDlg::refreshLayerTab);
        QObject::connect(&doc, &PictolDoc::removeLayer, &panel, &LayerSelDlg::removeLayerSlot);
        QObject::connect(&panel, &LayerSelDlg::putLayerNum, &undo, &PictolUnRedo::putLayerNum);
        QObject::connect(&simple, &LayerSelSimpleWid::putLayerNum, &undo, &PictolUnRedo::putLayerNum);
        panel.refreshLayerTab(doc.currentLayer());
        simple.layerChangedSlot(doc.currentLayer());
    }
    QString rowName(int r) const { return panel.table()->item(r, 1)->text(); }
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < panel.table()->rowCount(); ++r) out << rowName(r);
        return out;
    }
    // A drop of `format` data on one of the two buttons.
    void drop(QPushButton *b, const QByteArray &data, const QString &format = QStringLiteral("Pictol/Layer"))
    {
        QMimeData mime;
        mime.setData(format, data);
        QDragEnterEvent enter(QPoint(2, 2), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &enter);
        enterAccepted = enter.isAccepted() && enter.dropAction() == Qt::MoveAction;
        QDropEvent ev(QPointF(2, 2), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &ev);
    }
    PictolDoc doc{nullptr};
    PictolUnRedo undo{&doc, nullptr, nullptr};
    LayerSelDlg panel{nullptr, "layer selection dialog", &doc};
    LayerSelSimpleWid simple{nullptr, "layer selection simple", &doc};
    bool enterAccepted = false;
};

}  // namespace

TEST(LayerPanel, FormAndTable)
{
    Layers f;
    EXPECT_EQ(f.panel.objectName(), "layer selection dialog");
    Q3TableDrag *t = f.panel.findChild<Q3TableDrag *>("Table");
    ASSERT_EQ(t, f.panel.table());
    EXPECT_EQ(t->parentWidget(), f.panel.gbList);
    EXPECT_EQ(t->columnCount(), 2);
    EXPECT_EQ(t->columnWidth(0), 25);
    EXPECT_FALSE(t->showGrid());
    EXPECT_FALSE(t->horizontalHeader()->isVisible() && !t->horizontalHeader()->isHidden());
    EXPECT_TRUE(t->verticalHeader()->isHidden());
    EXPECT_TRUE(t->dragEnabled());
    const struct {
        QPushButton *b;
        const char *name;
        int tip;
    } buttons[] = {{f.panel.btnOpen, "btnOpen", 604}, {f.panel.btnBrowse, "btnBrowse", 657},
                   {f.panel.btnNew, "btnNew", 653},   {f.panel.btnClose, "btnClose", 650},
                   {f.panel.btnDown, "btnDown", 652}, {f.panel.btnUp, "btnUp", 651}};
    for (const auto &b : buttons) {
        EXPECT_EQ(b.b->objectName(), b.name);
        EXPECT_EQ(b.b->toolTip(), messageText(b.tip)) << b.name;
        EXPECT_FALSE(b.b->toolTip().isEmpty()) << b.name;
        EXPECT_FALSE(b.b->icon().isNull()) << b.name;
        EXPECT_TRUE(b.b->text().isEmpty()) << b.name;
    }
    // rows run against layer indices: layer 2 on top, the main layer last
    EXPECT_EQ(f.names(), QStringList({"two", "one", f.doc.mainLayer()->name()}));
    EXPECT_EQ(t->currentRow(), 0);
    for (int r = 0; r < 3; ++r) {
        auto *eye = qobject_cast<QLabel *>(t->cellWidget(r, 0));
        ASSERT_NE(eye, nullptr);
        EXPECT_FALSE(eye->pixmap().isNull());
        EXPECT_FALSE(t->item(r, 0)->flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(t->item(r, 1)->flags() & Qt::ItemIsEditable);
    }
}

// On its own the panel is a dialog window with a title bar and no close
// button; as a page of a tab widget it is no window of its own.
TEST(LayerPanel, WindowOnItsOwnAndAsATabPage)
{
    Layers f;
    const Qt::WindowFlags flags = f.panel.windowFlags();
    EXPECT_EQ(f.panel.windowType(), Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);

    QTabWidget tabs;
    auto *page = new LayerSelDlg(&tabs, "layer selection dialog", &f.doc);
    tabs.addTab(page, QString());
    EXPECT_FALSE(page->isWindow());
    tabs.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->window(), &tabs);
}

TEST(LayerPanel, CurrentRowFollowsBothWays)
{
    Layers f;
    QSignalSpy put(&f.panel, &LayerSelDlg::putLayerNum);
    f.panel.table()->setCurrentCell(2, 1);  // the main layer's row
    EXPECT_EQ(f.doc.currentIndex(), 0);
    ASSERT_EQ(put.count(), 1);
    EXPECT_EQ(put.at(0).at(0).toInt(), 2) << "the previously current index";
    EXPECT_EQ(f.simple.spinBox()->value(), 1);
    f.panel.table()->setCurrentCell(1, 0);
    EXPECT_EQ(f.doc.currentIndex(), 1);
    EXPECT_EQ(put.count(), 2);
    // the document selecting a layer moves the row without telling it back
    f.doc.selectLayer(2);
    EXPECT_EQ(f.panel.table()->currentRow(), 0);
    EXPECT_EQ(put.count(), 2);
    // the undo manager took the layer numbers: back to the main layer,
    // the one current before the last choice in the table
    f.undo.undoStep();
    EXPECT_EQ(f.doc.currentIndex(), 0);
}

TEST(LayerPanel, EyeHidesOnlyFloatingLayers)
{
    Layers f;
    f.doc.selectLayer(0);
    f.panel.cellClickedSlot(2, 0);
    EXPECT_FALSE(f.doc.mainLayer()->hidden()) << "the main layer cannot be hidden";
    EXPECT_TRUE(f.panel.table()->cellWidget(2, 0)->isVisibleTo(&f.panel));
    f.doc.selectLayer(2);
    f.panel.cellClickedSlot(0, 1);
    EXPECT_FALSE(f.doc.layer(2)->hidden()) << "only the eye column counts";
    f.panel.cellClickedSlot(0, 0);
    EXPECT_TRUE(f.doc.layer(2)->hidden());
    EXPECT_FALSE(f.panel.table()->cellWidget(0, 0)->isVisibleTo(&f.panel));
    f.panel.cellClickedSlot(0, 0);
    EXPECT_FALSE(f.doc.layer(2)->hidden());
    EXPECT_TRUE(f.panel.table()->cellWidget(0, 0)->isVisibleTo(&f.panel));
}

TEST(LayerPanel, RenameInPlace)
{
    Layers f;
    f.panel.table()->item(1, 1)->setText("renamed");
    EXPECT_EQ(f.doc.layer(1)->name(), "renamed");
    EXPECT_EQ(f.doc.layer(2)->name(), "two");
}

TEST(LayerPanel, DeleteAndMoveWithUndo)
{
    Layers f;
    // deleting the current row (layer 2) and taking it back
    f.panel.removeSelected();
    EXPECT_EQ(f.doc.layerCount(), 2);
    EXPECT_EQ(f.names(), QStringList({"one", f.doc.mainLayer()->name()}));
    f.undo.undoStep();
    EXPECT_EQ(f.doc.layerCount(), 3);
    EXPECT_EQ(f.doc.layer(2)->rect(), QRect(5, 2, 3, 5));
    // the main layer's row deletes nothing and records nothing
    const size_t depth = f.undo.undoStack().size();
    f.doc.selectLayer(0);
    f.panel.table()->setCurrentCell(f.panel.rowOfLayer(0), 0);
    f.panel.removeSelected();
    EXPECT_EQ(f.doc.layerCount(), 3);
    // no current row: nothing
    f.panel.table()->setCurrentCell(-1, -1);
    f.panel.removeSelected();
    EXPECT_EQ(f.doc.layerCount(), 3);
    EXPECT_EQ(f.undo.undoStack().size(), depth) << "nothing recorded";

    // reordering: layer 1 up swaps it with layer 2 and rebuilds the table
    f.doc.layer(2)->setName("two");
    f.doc.selectLayer(1);
    f.panel.moveLayerUp();
    EXPECT_EQ(f.doc.currentIndex(), 2);
    EXPECT_EQ(f.names(), QStringList({"one", "two", f.doc.mainLayer()->name()}));
    EXPECT_EQ(f.panel.table()->currentRow(), 0);
    // the top layer cannot go up, layer 1 cannot go down: the table stays
    QTableWidgetItem *top = f.panel.table()->item(0, 1);
    f.panel.moveLayerUp();
    EXPECT_EQ(f.panel.table()->item(0, 1), top) << "not rebuilt";
    f.doc.selectLayer(1);
    f.panel.moveLayerDown();
    EXPECT_EQ(f.panel.table()->item(0, 1), top);
    EXPECT_EQ(f.names(), QStringList({"one", "two", f.doc.mainLayer()->name()}));
    f.doc.selectLayer(2);
    f.panel.moveLayerDown();
    EXPECT_EQ(f.names(), QStringList({"two", "one", f.doc.mainLayer()->name()}));
}

TEST(LayerPanel, RowsDroppedOnTheButtons)
{
    Layers f;
    // row 1 (layer 1, 4 x 3 at 1, 1) on the create button: a copy on top
    f.drop(f.panel.btnNew, "1");
    EXPECT_TRUE(f.enterAccepted);
    ASSERT_EQ(f.doc.layerCount(), 4);
    EXPECT_EQ(f.doc.currentIndex(), 3);
    EXPECT_EQ(f.doc.layer(3)->rect(), QRect(1, 1, 4, 3));
    EXPECT_EQ(f.doc.layer(3)->image().pixelIndex(2, 1), 1);
    EXPECT_EQ(f.panel.table()->rowCount(), 4);
    EXPECT_EQ(f.panel.table()->currentRow(), 0);
    EXPECT_EQ(f.simple.spinBox()->maximum(), 4);
    f.undo.undoStep();
    EXPECT_EQ(f.doc.layerCount(), 3);
    EXPECT_EQ(f.panel.table()->rowCount(), 3);

    // row 1 on the delete button deletes layer 1, whichever is current
    f.doc.selectLayer(2);
    f.drop(f.panel.btnClose, "1");
    ASSERT_EQ(f.doc.layerCount(), 2);
    EXPECT_EQ(f.doc.layer(1)->name(), "two");
    EXPECT_EQ(f.names(), QStringList({"two", f.doc.mainLayer()->name()}));
    f.undo.undoStep();
    ASSERT_EQ(f.doc.layerCount(), 3);
    EXPECT_EQ(f.doc.currentLayer()->rect(), QRect(1, 1, 4, 3)) << "the deleted layer comes back";

    // the main layer's row on the delete button, other formats, and rows
    // that name no layer change nothing
    const size_t depth = f.undo.undoStack().size();
    f.drop(f.panel.btnClose, "2");
    f.drop(f.panel.btnNew, "1", QStringLiteral("text/plain"));
    EXPECT_FALSE(f.enterAccepted);
    f.drop(f.panel.btnClose, "1", QStringLiteral("text/plain"));
    for (const char *hostile : {"7", "-1", "x", "", "3"}) {
        f.drop(f.panel.btnNew, hostile);
        f.drop(f.panel.btnClose, hostile);
    }
    EXPECT_EQ(f.doc.layerCount(), 3);
    EXPECT_EQ(f.undo.undoStack().size(), depth);
}

TEST(LayerPanel, SimpleWidgetChoosesByNumber)
{
    Layers f;
    addFloating(f.doc, 0, 0, 2, 2, 3);
    addFloating(f.doc, 0, 0, 2, 2, 4);
    QSpinBox *s = f.simple.spinBox();
    EXPECT_EQ(s->minimum(), 1);
    EXPECT_EQ(s->maximum(), 5);
    EXPECT_EQ(s->value(), 5);
    QSignalSpy put(&f.simple, &LayerSelSimpleWid::putLayerNum);
    s->setValue(1);
    EXPECT_EQ(f.doc.currentIndex(), 0);
    ASSERT_EQ(put.count(), 1);
    EXPECT_EQ(put.at(0).at(0).toInt(), 4);
    f.doc.selectLayer(2);
    EXPECT_EQ(s->value(), 3);
    EXPECT_EQ(put.count(), 1);
    LayerSelSimpleWid fresh(nullptr, "x", &f.doc);
    EXPECT_EQ(fresh.spinBox()->maximum(), 0);
}

// --- multiple paste ---

namespace {

constexpr int kMW = 100, kMH = 50;
constexpr int kTransparent = 4;  // flagged transparent in the selection

// The motif: index (x / 7 + y / 5) mod 6 (every colour, unequal areas),
// its mask clear in the top-left 10 x 6 corner.
struct Paste {
    Paste()
    {
        newDocument(doc, 400, 300, 8, kSix[5], 6);
        doc.mainLayer()->setColorTable(kSix, 6);
        undo.newDocSlot();
        PictolImage img;
        img.create(kMW, kMH, 8);
        img.setColorTable(kSix, 6);
        for (int y = 0; y < kMH; ++y)
            for (int x = 0; x < kMW; ++x) img.setPixelIndex(x, y, (x / 7 + y / 5) % 6);
        QImage mask = newMaskImage(kMW, kMH);
        mask.fill(1);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) mask.setPixel(x, y, 0);
        doc.addLayer(&img, &mask, 20, 30);
        doc.setTransparentColor(kTransparent, true);
        motif = img;
        motifMask = mask;
        setWindowServices(&bell);
    }
    ~Paste() { setWindowServices(nullptr); }
    // Index of the motif pixel, or -1 where it leaves the result empty.
    int motifAt(int x, int y) const
    {
        if (!maskBitAt(motifMask, x, y)) return -1;
        const int v = motif.pixelIndex(x, y);
        return v == kTransparent ? -1 : v;
    }
    PictolDoc doc{nullptr};
    PictolUnRedo undo{&doc, nullptr, nullptr};
    MultiplePasteDlg dlg{nullptr, "multiple paste dlg", 0, &doc};
    PictolImage motif;
    QImage motifMask;
    BellCounter bell;
};

// One placed piece: the motif's rectangle (sx, sy, w, h) at (x, y).
struct Piece {
    int x, y, sx = 0, sy = 0, w = kMW, h = kMH;
};

// The motif as RGBA PNG, empty pixels transparent.
bool writeMotif(const Paste &p, const std::string &path)
{
    QImage out(kMW, kMH, QImage::Format_ARGB32);
    for (int y = 0; y < kMH; ++y)
        for (int x = 0; x < kMW; ++x) {
            const int v = p.motifAt(x, y);
            out.setPixel(x, y, v < 0 ? qRgba(0, 0, 0, 0) : kSix[v]);
        }
    return out.save(QString::fromStdString(path), "PNG");
}

// The same layout laid by ImageMagick: each piece cropped from the motif,
// put at its offset with -repage and all flattened onto an empty canvas.
QImage magickLayout(const std::string &motifPng, const std::string &out, int w, int h,
                    const std::vector<Piece> &pieces)
{
    std::vector<std::string> argv = {"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:none"};
    for (const Piece &pc : pieces) {
        argv.insert(argv.end(), {"(", motifPng, "-crop",
                                 std::to_string(pc.w) + "x" + std::to_string(pc.h) + "+" + std::to_string(pc.sx) +
                                     "+" + std::to_string(pc.sy),
                                 "+repage", "-repage", "+" + std::to_string(pc.x) + "+" + std::to_string(pc.y), ")"});
    }
    argv.insert(argv.end(), {"-background", "none", "-flatten", "PNG32:" + out});
    if (qtest::run(argv) != 0) return QImage();
    return QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST(MultiplePaste, FormTextsAndStart)
{
    Paste p;
    MultiplePasteDlg &d = p.dlg;
    EXPECT_EQ(d.objectName(), "multiple paste dlg");
    EXPECT_EQ(d.windowTitle(), messageText(99));
    EXPECT_EQ(d.size(), QSize(506, 404));
    EXPECT_TRUE(d.isSizeGripEnabled());
    EXPECT_EQ(d.lbSelWidth->text(), messageText(23) + ":");
    EXPECT_EQ(d.lbDistanceHor->text(), messageText(173) + ":");
    EXPECT_FALSE(messageText(173).isEmpty());
    EXPECT_EQ(d.cbOffWid->count(), 8);
    EXPECT_EQ(d.cbOffWid->itemText(0), messageText(146));
    EXPECT_EQ(d.cbOffHei->itemText(7), "1/8");
    EXPECT_EQ(d.sbPasteTimesWid->minimum(), 1);
    EXPECT_EQ(d.sbPasteTimesWid->maximum(), 300);
    EXPECT_EQ(d.sbOffsetVert->maximum(), 10000);
    EXPECT_EQ(d.sbDistanceHor->maximum(), 10000);
    for (QRadioButton *b : {d.rbNormal, d.rbModDist1, d.rbMLH, d.rbMTV}) EXPECT_TRUE(b->isChecked());
    const struct {
        QButtonGroup *g;
        std::vector<QRadioButton *> buttons;
    } groups[] = {{d.bgRepMode, {d.rbNormal, d.rbBrick, d.rbDrop}},
                  {d.bgDistanceMode, {d.rbModDist1, d.rbModDist2}},
                  {d.bgAlignHor, {d.rbMLH, d.rbMCH, d.rbMRH}},
                  {d.bgAlignVert, {d.rbMTV, d.rbMCV, d.rbMBV}}};
    for (const auto &g : groups)
        for (size_t i = 0; i < g.buttons.size(); ++i) {
            EXPECT_EQ(g.g->id(g.buttons[i]), int(i)) << g.buttons[i]->objectName().toStdString();
            EXPECT_FALSE(g.buttons[i]->icon().isNull()) << g.buttons[i]->objectName().toStdString();
        }
    // fixed in size: the mode and alignment buttons, the offsets and distances
    const auto fixedSize = [](QWidget *w) {
        return w->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed &&
               w->sizePolicy().verticalPolicy() == QSizePolicy::Fixed;
    };
    for (QWidget *w : std::initializer_list<QWidget *>{d.rbNormal, d.rbDrop, d.rbMRH, d.rbMBV, d.sbOffsetHor,
                                                       d.sbOffsetVert, d.sbDistanceHor, d.sbDistanceVert})
        EXPECT_TRUE(fixedSize(w)) << w->objectName().toStdString();
    for (QWidget *w : std::initializer_list<QWidget *>{d.rbModDist1, d.rbModDist2, d.sbPasteTimesWid, d.sbPasteTimesHei})
        EXPECT_FALSE(fixedSize(w)) << w->objectName().toStdString();
    EXPECT_FALSE(d.bgOffHor->isEnabled());
    EXPECT_FALSE(d.bgOffVert->isEnabled());
    // not opened: no motif
    EXPECT_EQ(d.lbSelWidthVal->text(), "0");
    EXPECT_FALSE(d.btnOK->isEnabled());
    EXPECT_FALSE(d.btnPreview->isEnabled());
    d.showForCurrentLayer();
    EXPECT_TRUE(p.doc.protectLayer());
    EXPECT_EQ(d.lbSelWidthVal->text(), "100");
    EXPECT_EQ(d.lbSelHeightVal->text(), "50");
    EXPECT_TRUE(d.btnOK->isEnabled());
    EXPECT_EQ(d.sbDistanceHor->maximum(), 400) << "the main layer's width";
    EXPECT_EQ(d.sbDistanceVert->maximum(), 300);
    EXPECT_EQ(d.sbDistanceHor->value(), 100) << "pitch: touching copies";
    EXPECT_EQ(d.sbDistanceVert->value(), 50);
    // the main layer as current layer is no motif
    p.doc.selectLayer(0);
    EXPECT_EQ(d.lbSelWidthVal->text(), "0");
    EXPECT_FALSE(d.btnPreview->isEnabled());
    d.close();
    EXPECT_FALSE(p.doc.protectLayer());
}

TEST(MultiplePaste, LayoutsMatchImageMagick)
{
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    qtest::TempDir tmp;
    struct Case {
        const char *name;
        int rep, distMode, align;  // align for both axes
        int nX, nY, dX, dY, oX, oY;
        int W, H;
        std::vector<Piece> pieces;
    };
    const std::vector<Case> cases = {
        {"pitch, touching", 0, 0, 0, 3, 2, 100, 50, 0, 0, 300, 100,
         {{0, 0}, {100, 0}, {200, 0}, {0, 50}, {100, 50}, {200, 50}}},
        {"gap 10", 0, 1, 0, 3, 1, 10, 0, 0, 0, 330, 50, {{0, 0}, {110, 0}, {220, 0}}},
        {"pitch 120 centred", 0, 0, 1, 3, 1, 120, 50, 0, 0, 360, 50, {{10, 0}, {130, 0}, {250, 0}}},
        {"pitch 121 centred", 0, 0, 1, 3, 1, 121, 50, 0, 0, 363, 50, {{10, 0}, {130, 0}, {250, 0}}},
        {"pitch 121 right", 0, 0, 2, 2, 1, 121, 50, 0, 0, 242, 50, {{21, 0}, {142, 0}}},
        {"pitch 60 overlapping", 0, 0, 1, 3, 1, 60, 50, 0, 0, 220, 50, {{0, 0}, {60, 0}, {120, 0}}},
        {"pitch 56 down, centred", 0, 0, 1, 1, 2, 100, 56, 0, 0, 100, 112, {{0, 3}, {0, 59}}},
        {"brick 30",
         1, 0, 0, 2, 5, 100, 50, 30, 0, 200, 250,
         {{0, 0}, {100, 0},
          {0, 50, 70, 0, 30, 50}, {30, 50}, {130, 50},
          {0, 100, 40, 0, 60, 50}, {60, 100}, {160, 100},
          {0, 150, 10, 0, 90, 50}, {90, 150}, {190, 150},
          {0, 200, 80, 0, 20, 50}, {20, 200}, {120, 200}}},
        {"brick 100", 1, 0, 0, 2, 2, 100, 50, 100, 0, 200, 100, {{0, 0}, {100, 0}, {0, 50}, {100, 50}}},
        {"brick 50, the third row as the first",
         1, 0, 0, 2, 3, 100, 50, 50, 0, 200, 150,
         {{0, 0}, {100, 0}, {0, 50, 50, 0, 50, 50}, {50, 50}, {150, 50}, {0, 100}, {100, 100}}},
        {"brick 30, gap 10", 1, 1, 0, 2, 2, 10, 0, 30, 0, 220, 100,
         {{0, 0}, {110, 0}, {0, 50, 70, 0, 30, 50}, {40, 50}, {150, 50}}},
        {"drop 20",
         2, 0, 0, 3, 1, 100, 50, 0, 20, 300, 50,
         {{0, 0}, {100, 0, 0, 30, 100, 20}, {100, 20}, {200, 0, 0, 10, 100, 40}, {200, 40}}},
        {"drop 20, block ignores it", 0, 0, 0, 2, 1, 100, 50, 0, 20, 200, 50, {{0, 0}, {100, 0}}},
    };
    Paste p;
    const std::string motifPng = tmp.path() + "/motif.png";
    ASSERT_TRUE(writeMotif(p, motifPng));
    MultiplePasteDlg &d = p.dlg;
    d.showForCurrentLayer();
    Layer *l = p.doc.currentLayer();
    const QPoint at = l->rect().topLeft();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        d.bgRepMode->button(c.rep)->click();
        d.bgDistanceMode->button(c.distMode)->click();
        d.bgAlignHor->button(c.align)->click();
        d.bgAlignVert->button(c.align)->click();
        d.sbPasteTimesWid->setValue(c.nX);
        d.sbPasteTimesHei->setValue(c.nY);
        d.sbDistanceHor->setValue(c.dX);
        d.sbDistanceVert->setValue(c.dY);
        d.sbOffsetHor->setValue(c.oX);
        d.sbOffsetVert->setValue(c.oY);
        d.btnPreview->click();
        ASSERT_TRUE(d.previewShown());
        l = p.doc.currentLayer();
        ASSERT_EQ(l->image().width(), c.W);
        ASSERT_EQ(l->image().height(), c.H);
        EXPECT_EQ(l->rect().topLeft(), at);
        const QImage ref = magickLayout(motifPng, tmp.path() + "/ref.png", c.W, c.H, c.pieces);
        ASSERT_EQ(ref.size(), QSize(c.W, c.H));
        int wrongMask = 0, wrongColour = 0;
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x) {
                const QRgb r = ref.pixel(x, y);
                const bool set = maskBitAt(l->mask(), x, y);
                wrongMask += set != (qAlpha(r) == 255);
                if (set && qAlpha(r) == 255)
                    wrongColour += (l->image().pixel(x, y) & 0xffffff) != (r & 0xffffff);
            }
        EXPECT_EQ(wrongMask, 0);
        EXPECT_EQ(wrongColour, 0);
        d.btnPreview->click();  // ends the preview, the motif comes back
        ASSERT_FALSE(d.previewShown());
        EXPECT_TRUE(p.doc.currentLayer()->image().sharesWith(p.motif));
    }
    EXPECT_EQ(p.bell.rings, 0);
}

TEST(MultiplePaste, OffsetsAndDistanceModes)
{
    Paste p;
    MultiplePasteDlg &d = p.dlg;
    d.showForCurrentLayer();
    d.bgRepMode->button(1)->click();
    EXPECT_TRUE(d.bgOffHor->isEnabled());
    EXPECT_FALSE(d.bgOffVert->isEnabled());
    d.cbOffWid->setCurrentIndex(2);
    emit d.cbOffWid->activated(2);
    EXPECT_EQ(d.sbOffsetHor->value(), 33) << "1/3 of 100";
    EXPECT_FALSE(d.sbOffsetHor->isEnabled());
    d.cbOffWid->setCurrentIndex(0);
    emit d.cbOffWid->activated(0);
    EXPECT_TRUE(d.sbOffsetHor->isEnabled());
    EXPECT_EQ(d.sbOffsetHor->value(), 33) << "kept";
    d.cbOffHei->setCurrentIndex(7);
    emit d.cbOffHei->activated(7);
    EXPECT_EQ(d.sbOffsetVert->value(), 6) << "1/8 of 50";
    d.bgRepMode->button(2)->click();
    EXPECT_FALSE(d.bgOffHor->isEnabled());
    EXPECT_TRUE(d.bgOffVert->isEnabled());

    // pitch below the motif disables the alignment
    d.sbDistanceHor->setValue(99);
    EXPECT_FALSE(d.bgAlignHorBox->isEnabled());
    d.sbDistanceHor->setValue(100);
    EXPECT_TRUE(d.bgAlignHorBox->isEnabled());
    // gap mode: no gap, no alignment; back to pitch: touching copies
    d.sbDistanceVert->setValue(70);
    d.bgDistanceMode->button(1)->click();
    EXPECT_EQ(d.sbDistanceHor->value(), 0);
    EXPECT_EQ(d.sbDistanceVert->value(), 0);
    EXPECT_FALSE(d.bgAlignHorBox->isEnabled());
    EXPECT_FALSE(d.bgAlignVertBox->isEnabled());
    d.bgDistanceMode->button(0)->click();
    EXPECT_EQ(d.sbDistanceHor->value(), 100);
    EXPECT_EQ(d.sbDistanceVert->value(), 50);
    EXPECT_TRUE(d.bgAlignHorBox->isEnabled());
}

TEST(MultiplePaste, PitchAfterTheMotifWentStartsFromItsSize)
{
    // The last motif still sets the distances when the main layer is current:
    // switching back to pitch gives touching copies of it, not the gap's 0.
    Paste p;
    MultiplePasteDlg &d = p.dlg;
    d.showForCurrentLayer();
    p.doc.selectLayer(0);
    ASSERT_FALSE(d.hasMotif());
    d.bgDistanceMode->button(1)->click();
    EXPECT_EQ(d.sbDistanceHor->value(), 0);
    EXPECT_EQ(d.sbDistanceVert->value(), 0);
    d.bgDistanceMode->button(0)->click();
    EXPECT_EQ(d.sbDistanceHor->value(), kMW);
    EXPECT_EQ(d.sbDistanceVert->value(), kMH);
    EXPECT_EQ(d.sbDistanceHor->maximum(), 400) << "the main layer's width";
    EXPECT_TRUE(d.bgAlignHorBox->isEnabled());
    EXPECT_FALSE(d.btnPreview->isEnabled());
    d.close();
}

TEST(MultiplePaste, PreviewCloseOkAndUndo)
{
    Paste p;
    MultiplePasteDlg &d = p.dlg;
    d.showForCurrentLayer();
    d.sbPasteTimesWid->setValue(3);
    d.sbPasteTimesHei->setValue(2);
    const size_t depth = p.undo.undoStack().size();

    // preview, then Close: the captured selection again
    d.btnPreview->click();
    EXPECT_EQ(d.btnPreview->text(), messageText(26));
    EXPECT_EQ(p.doc.currentLayer()->rect(), QRect(20, 30, 300, 100));
    EXPECT_EQ(p.undo.undoStack().size(), depth + 1);
    d.sbPasteTimesWid->setValue(2);  // a change rebuilds while previewing
    EXPECT_EQ(p.doc.currentLayer()->rect(), QRect(20, 30, 200, 100));
    d.btnClose->click();
    EXPECT_FALSE(d.isActive());
    EXPECT_FALSE(p.doc.protectLayer());
    EXPECT_EQ(p.doc.currentLayer()->rect(), QRect(20, 30, 100, 50));
    EXPECT_TRUE(p.doc.currentLayer()->image().sharesWith(p.motif));
    EXPECT_EQ(d.btnPreview->text(), messageText(158));

    // preview, then OK keeps it; the step recorded at the preview undoes it
    d.showForCurrentLayer();
    d.sbPasteTimesWid->setValue(3);
    d.btnPreview->click();
    const size_t withPreview = p.undo.undoStack().size();
    d.btnOK->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(p.doc.currentLayer()->rect(), QRect(20, 30, 300, 100));
    EXPECT_EQ(p.undo.undoStack().size(), withPreview) << "OK records nothing more";
    p.undo.undoStep();
    EXPECT_EQ(p.doc.currentLayer()->image().width(), 100);
    EXPECT_EQ(p.doc.currentLayer()->image().height(), 50);
    EXPECT_EQ(p.doc.currentLayer()->image().pixelIndex(50, 20), p.motif.pixelIndex(50, 20));

    // OK without preview: one undo step and the result
    d.showForCurrentLayer();
    d.sbPasteTimesWid->setValue(2);
    d.sbPasteTimesHei->setValue(1);
    const size_t before = p.undo.undoStack().size();
    d.btnOK->click();
    EXPECT_EQ(p.undo.undoStack().size(), before + 1);
    EXPECT_EQ(p.doc.currentLayer()->rect(), QRect(20, 30, 200, 50));

    // a layer change during a preview ends it without restoring
    p.doc.selectLayer(1);
    d.showForCurrentLayer();
    d.btnPreview->click();
    ASSERT_TRUE(d.previewShown());
    p.doc.selectLayer(0);
    EXPECT_FALSE(d.previewShown());
    EXPECT_EQ(p.doc.layer(1)->image().width(), 400) << "the result stays";
    EXPECT_EQ(d.lbSelWidthVal->text(), "0");
    d.hide();
    EXPECT_FALSE(p.doc.protectLayer());
}

TEST(MultiplePaste, TooLargeIsRefused)
{
    Paste p;
    // a main layer as wide as distances may go
    newDocument(p.doc, 4000, 60, 8, kSix[5], 6);
    p.undo.newDocSlot();
    PictolImage img = p.motif;
    QImage mask = p.motifMask;
    p.doc.addLayer(&img, &mask, 0, 0);
    MultiplePasteDlg &d = p.dlg;
    d.showForCurrentLayer();
    d.bgDistanceMode->button(1)->click();
    d.sbDistanceHor->setValue(4000);
    d.sbPasteTimesWid->setValue(16);  // 16 x 4100 = 65600 > 65520
    const size_t depth = p.undo.undoStack().size();
    d.btnPreview->click();
    EXPECT_EQ(p.bell.rings, 1);
    EXPECT_FALSE(d.previewShown());
    d.btnOK->click();
    EXPECT_EQ(p.bell.rings, 2);
    EXPECT_EQ(p.undo.undoStack().size(), depth) << "nothing recorded";
    EXPECT_TRUE(p.doc.currentLayer()->image().sharesWith(img));
    // 15 x 4100 = 61500 fits
    d.sbPasteTimesWid->setValue(15);
    d.btnOK->click();
    EXPECT_EQ(p.doc.currentLayer()->image().width(), 61500);
    EXPECT_EQ(p.undo.undoStack().size(), depth + 1);
}
