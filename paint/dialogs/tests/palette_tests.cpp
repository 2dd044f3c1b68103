// The colour grid and the palette page: layout, selection, the colour
// protocol with its undo records, the mouse rules on the layer's colour
// table, the five table edits, and every edit undone through the undo
// manager.
#include "colpalettedlg.h"
#include "dialogs_fixture.h"
#include "settings_store.h"
#include "unredo.h"

#include "qbase/random.h"

#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

using namespace dlgtest;

::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

namespace {

QRgb kColours[8] = {qRgb(10, 20, 30),  qRgb(200, 40, 60), qRgb(30, 160, 90), qRgb(128, 128, 128),
                    qRgb(60, 70, 220), qRgb(240, 230, 200), qRgb(5, 5, 250), qRgb(250, 5, 5)};

// A grid of the given width holding n of the colours.
struct Grid {
    // The default eight entries fill the grid; a smaller n leaves empty cells in the last row. The
    // width decides the number of columns.
    explicit Grid(int width, int n = 8)
    {
        g.resize(width, 200);
        g.setColors(kColours, n);
    }
    // A press of `button` with `mods` in the cell (column, row).
    void press(int column, int row, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Cells repeat every 28 pixels and 13 is about the middle of one: cell (2, 1) is pressed
        // at (69, 41).
        QTest::mousePress(g.viewport(), button, mods, QPoint(column * 28 + 13, row * 28 + 13));
    }
    ColorPalette g{nullptr, "grid"};
};

}  // namespace

TEST(ColorPalette, LayoutFollowsTheWidth)
{
    // The expected columns fit (width - 18) / 27 rounded down and at least 1: 71 gives 1, 72 gives
    // 2, 180 gives 6, and 30 would give 0 but is raised to 1. The widths sit on both sides of the
    // step at 72.
    struct Case {
        int width, columns;
    } const cases[] = {{30, 1}, {45, 1}, {71, 1}, {72, 2}, {100, 3}, {180, 6}};
    for (const Case &c : cases) {
        Grid grid(c.width);
        EXPECT_EQ(grid.g.columns(), c.columns) << "width " << c.width;
        // This is division rounded up: 8 entries in 3 columns need (8 + 2) / 3 = 3 rows.
        EXPECT_EQ(grid.g.rows(), (8 + c.columns - 1) / c.columns) << "width " << c.width;
        EXPECT_EQ(grid.g.contentsSize(), QSize(c.columns * 28, grid.g.rows() * 28));
    }
    EXPECT_EQ(ColorPalette(nullptr, "x").sizeHint(), QSize(108, 27));
}

TEST(ColorPalette, HiddenEntriesLeaveNoGapAndDeleteHidesOnlyWhenAllowed)
{
    Grid grid(100);  // 3 columns
    // Hiding takes an entry out of the layout but does not renumber the others: the cell in column
    // 0 of row 1 now reports 4, and reports 3 again once the entry is shown.
    grid.g.hideColor(3);
    EXPECT_EQ(grid.g.indexAt(0, 1), 4) << "entry 4 takes the fourth cell";
    EXPECT_EQ(grid.g.shownCount(), 7);
    // The shown colours are packed without a gap, so position 3 holds entry 4 while entry 3 is
    // hidden.
    const QRgb *shown = grid.g.shownColors();
    EXPECT_EQ(shown[2], kColours[2]);
    EXPECT_EQ(shown[3], kColours[4]);
    grid.g.showColor(3);
    EXPECT_EQ(grid.g.indexAt(0, 1), 3);

    // Delete: nothing without the flag, hides the selected entry with it
    grid.press(1, 0);
    QTest::keyClick(grid.g.viewport(), Qt::Key_Delete);
    EXPECT_EQ(grid.g.shownCount(), 8);
    grid.g.setDeleteKeyEnabled(true);
    QTest::keyClick(grid.g.viewport(), Qt::Key_Delete);
    EXPECT_EQ(grid.g.shownCount(), 7);
    EXPECT_EQ(grid.g.indexAt(1, 0), 2) << "the following entries move up one cell";
}

TEST(ColorPalette, PressesSelectAndReport)
{
    Grid grid(100, 7);  // 3 columns, 3 rows, the last row holds entry 6 only
    QSignalSpy changed(&grid.g, &ColorPalette::colorChanged);
    grid.press(2, 1);
    ASSERT_EQ(changed.count(), 1);
    // The signal carries the colour first and the index second. Column 2 of row 1 in a 3-column
    // grid is entry 1 * 3 + 2 = 5.
    EXPECT_EQ(changed[0][1].toInt(), 5);
    EXPECT_EQ(changed[0][0].value<QRgb>(), kColours[5]);
    // an empty cell after the last entry: selected, the current index reads 0
    grid.press(2, 2);
    ASSERT_EQ(changed.count(), 2);
    // The selected cell and the current index part here: the column stays at 2, while the index
    // falls back to 0 because no entry lies there, and the signal reports entry 0 with its colour.
    EXPECT_EQ(grid.g.selectedColumn(), 2);
    EXPECT_EQ(grid.g.currentIndex(), 0);
    EXPECT_EQ(changed[1][1].toInt(), 0);
    EXPECT_EQ(changed[1][0].value<QRgb>(), kColours[0]);
    // outside the grid: nothing
    grid.press(3, 0);
    // With 3 columns and 3 rows, column 3 and row 3 are the first positions outside the grid.
    grid.press(0, 3);
    EXPECT_EQ(changed.count(), 2);
    QRgb c = 0;
    int i = -1;
    EXPECT_TRUE(grid.g.currentColor(&c, &i));
    EXPECT_EQ(i, 0);
    // With no colours left even the fallback to entry 0 has nothing to return, so currentColor()
    // reports failure.
    grid.g.resetColors(0);
    EXPECT_FALSE(grid.g.currentColor(&c, &i));
}

TEST(ColorPalette, OneUndoRecordPerSelection)
{
    Grid grid(100);
    QSignalSpy undo(&grid.g, &ColorPalette::putColorUndo);
    // setColorPos() begins a new selection, which arms the next undo record. The first change with
    // undo uses it up, and the two that follow add none.
    grid.g.setColorPos(4);
    grid.g.setColor(qRgb(1, 2, 3), true);
    grid.g.setColor(qRgb(4, 5, 6), true);
    grid.g.setColor(qRgb(7, 8, 9), true);
    ASSERT_EQ(undo.count(), 1);
    // The record holds the colour from before the whole run of changes, so one undo step goes back
    // past all three.
    EXPECT_EQ(undo[0][0].value<QRgb>(), kColours[4]) << "the colour before the first change";
    EXPECT_EQ(undo[0][1].toInt(), 4);
    EXPECT_EQ(grid.g.colorTable()[4], qRgb(7, 8, 9));
    grid.g.setColorPos(1);
    // A change without undo does not use up the record, so the next change on the same selection
    // still emits one.
    grid.g.setColor(qRgb(9, 9, 9), false);
    EXPECT_EQ(undo.count(), 1) << "no record without undo";
    grid.g.setColor(qRgb(9, 9, 8), true);
    EXPECT_EQ(undo.count(), 2) << "a new selection starts a new record";
}

TEST(ColorPalette, NumbersAndTheirPen)
{
    // The setting chooses whether entry 0 is labelled 0 or 1. The store is shared by the whole
    // program, so the value written last, 0, stays in force after this test.
    settingsStore().v[SK_FIRST_PALETTE_COLOR].i = 1;
    EXPECT_EQ(ColorPalette::cellNumber(0), "1");
    settingsStore().v[SK_FIRST_PALETTE_COLOR].i = 0;
    EXPECT_EQ(ColorPalette::cellNumber(0), "0");
    // 380 is numbered in white, 381 in black
    EXPECT_EQ(ColorPalette::labelPenFor(qRgb(200, 100, 80)), QColor(Qt::white));
    EXPECT_EQ(ColorPalette::labelPenFor(qRgb(200, 100, 81)), QColor(Qt::black));
    // a painted grid: the selected cell sunken, every cell filled with its colour
    Grid grid(100, 4);
    grid.g.setColorPos(1);
    // Four entries in 3 columns take 2 rows, so the picture is 84 x 56 and covers the whole
    // contents.
    QImage img(grid.g.contentsSize(), QImage::Format_RGB32);
    QPainter p(&img);
    grid.g.drawContents(&p, img.rect());
    p.end();
    // (3, 3) within a cell lies inside the border, so the selected cell 1 shows its plain colour
    // there as well.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(img.pixel(i * 28 + 3, 3), kColours[i] | 0xff000000) << i;
    // A cell fills 27 of its 28 pixels; x = 27 is the last column of the first step and shows
    // grey.
    EXPECT_EQ(img.pixel(27, 5) & 0xffffff, 0x808080u) << "the gap between cells";
    // darker(300) divides the brightness by three, which makes the upper edge look like shadow on
    // a sunken cell.
    EXPECT_EQ(img.pixel(1 * 28 + 5, 0) & 0xffffff, QColor::fromRgb(kColours[1]).darker(300).rgb() & 0xffffff)
        << "the selected cell's top edge is dark";
}

TEST(ColorPalette, CtrlSwapsThroughTheDocumentOnlyOnAnotherEntry)
{
    PictolDoc doc(nullptr);
    sixColourDocument(doc);
    const std::vector<QRgb> before = pixels(doc.mainLayer());
    Grid grid(100, 6);
    grid.g.setColors(kSix, 6);
    // The grid gets the document so that a swap can change the layer itself and not just the
    // grid's own colours.
    grid.g.setDocument(&doc);
    grid.press(2, 0);  // entry 2
    grid.press(2, 0, Qt::LeftButton, Qt::ControlModifier);
    // The entry pressed is the one already selected, so there is no second entry to swap with.
    EXPECT_EQ(table(doc.mainLayer())[2], kSix[2] | 0xff000000) << "Ctrl on the selected entry swaps nothing";
    grid.press(2, 1, Qt::LeftButton, Qt::ControlModifier);  // entry 5
    EXPECT_EQ(table(doc.mainLayer())[2], kSix[5] | 0xff000000);
    EXPECT_EQ(table(doc.mainLayer())[5], kSix[2] | 0xff000000);
    // The swap exchanges the two table entries and also the pixel indices that use them, so the
    // colours on the canvas stay where they were.
    EXPECT_EQ(pixels(doc.mainLayer()), before) << "the picture looks the same";
}

// --- the palette page ---

namespace {

// A palette page on a six-colour document, with its undo records going to a real undo manager.
// Clicks and edits on the page can therefore be taken back with undoAll().
struct Page {
    Page()
    {
        sixColourDocument(doc);
        // The undo manager needs the address of the page. It is the last member, so it is
        // destroyed before the page and the document that it points to.
        undo = std::make_unique<PictolUnRedo>(&doc, nullptr, &page);
        undo->newDocSlot();
        QObject::connect(&page, &ColPaletteDlg::putColorUndo, undo.get(), &PictolUnRedo::putColorData);
        QObject::connect(&doc, &PictolDoc::layerChanged, &page, &ColPaletteDlg::layerChangedSlot);
        // the pen panel's part: the selected entry becomes the layer's foreground
        QObject::connect(&page, &ColPaletteDlg::colorChanged, [this](QRgb, int i) {
            // The page reads its selection from the layer's foreground index when it loads, so a
            // click must be written back or the next load would select the old entry.
            if (Layer *l = doc.currentLayer()) l->setFgIndex(i);
        });
        page.resize(174, 212);
        // The document was filled before layerChanged was connected, so the page has to be loaded
        // by hand this once.
        page.layerChangedSlot(doc.mainLayer());
    }
    ColorPaletteImage *grid() { return page.grid(); }
    void click(int entry, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier, bool dbl = false)
    {
        // The cell is looked up from the entry, so the click lands correctly whatever number of
        // columns the page's width gives.
        const QPoint c = grid()->cellOfPosition(entry);
        const QPoint at(c.x() * 28 + 13, c.y() * 28 + 13);
        if (dbl) {
            // A full press and release comes before the double click, as with a real mouse, so the
            // page first handles an ordinary click that moves the selection.
            QTest::mousePress(grid()->viewport(), button, mods, at);
            QTest::mouseRelease(grid()->viewport(), button, mods, at);
            QTest::mouseDClick(grid()->viewport(), button, mods, at);
        } else {
            QTest::mousePress(grid()->viewport(), button, mods, at);
            QTest::mouseRelease(grid()->viewport(), button, mods, at);
        }
    }
    void undoAll()
    {
        while (!undo->undoStack().empty()) undo->undoStep();
    }
    PictolDoc doc{nullptr};
    ColPaletteDlg page{nullptr, "ColorPalette", &doc};
    std::unique_ptr<PictolUnRedo> undo;
};

}  // namespace

TEST(ColPaletteDlg, LoadsTheLayer)
{
    Page p;
    EXPECT_EQ(p.page.objectName(), "ColorPalette");
    EXPECT_EQ(ColPaletteDlg(nullptr, nullptr, nullptr).objectName(), "ColPaletteDlg");
    EXPECT_EQ(p.grid()->colorCount(), 6);
    EXPECT_EQ(p.page.colorAt(4), kSix[4]);
    // Six entries end at index 5, so 6 is the first one beyond the table; it reads as 0, just like
    // a negative index.
    EXPECT_EQ(p.page.colorAt(6), 0u);
    EXPECT_EQ(p.page.colorAt(-1), 0u);
    for (const char *b : {"btnRefresh", "btnRemove", "btnMerge", "btnPlus", "btnMinus"}) {
        auto *btn = p.page.findChild<QPushButton *>(b);
        ASSERT_NE(btn, nullptr) << b;
        EXPECT_TRUE(btn->isEnabled()) << b;
        EXPECT_FALSE(btn->toolTip().isEmpty()) << b;
    }
    EXPECT_EQ(p.grid()->sizeHint(), QSize(140, 280));
    // foreground index: negative gives entry 1; beyond the count wraps
    struct Case {
        // Out-of-range indices are mapped on loading: 8 wraps to 8 % 6 = 2 and 9 to 3, a negative
        // foreground becomes 1 and a negative background 0.
        int fg, bg, selected, bgReported;
    } const cases[] = {{-3, 0, 1, 0}, {8, -2, 2, 0}, {4, 9, 4, 3}};
    for (const Case &c : cases) {
        p.doc.mainLayer()->setFgIndex(c.fg);
        p.doc.mainLayer()->setBgIndex(c.bg);
        // The spies are created after the indices are set, so they count just the signals of the
        // load below.
        QSignalSpy bgfg(&p.page, &ColPaletteDlg::bgFgChanged);
        QSignalSpy changed(&p.page, &ColPaletteDlg::colorChanged);
        p.page.layerChangedSlot(p.doc.mainLayer());
        EXPECT_EQ(p.page.currentIndex(), c.selected) << c.fg;
        ASSERT_EQ(bgfg.count(), 1);
        EXPECT_EQ(bgfg[0][0].toInt(), c.selected);
        EXPECT_EQ(bgfg[0][1].value<QRgb>(), kSix[c.selected]);
        EXPECT_EQ(bgfg[0][2].toInt(), c.bgReported);
        EXPECT_EQ(changed.count(), 0) << "a load selects without colorChanged";
    }
    // a true-colour layer empties the grid and disables the buttons
    newDocument(p.doc, 5, 4, 24, qRgb(1, 2, 3), 15);
    EXPECT_EQ(p.grid()->colorCount(), 0);
    EXPECT_FALSE(p.page.button(0)->isEnabled());
    const int before = p.doc.mainLayer()->image().colorTableCount();
    // Both edits must leave a true-colour layer alone, in its table size as well as in its type.
    p.page.addColor();
    p.page.removeColor();
    EXPECT_EQ(p.doc.mainLayer()->image().colorTableCount(), before);
    EXPECT_EQ(p.doc.mainLayer()->image().type(), int(kRgb));
}

TEST(ColPaletteDlg, MouseRulesEditTheTableAndUndoBack)
{
    // The last three fields say what entries 2 and 5 hold after the click and whether the canvas
    // looks unchanged. The right button copies entry 2 onto 5, the middle button exchanges the
    // table colours alone, and Ctrl exchanges the pixel indices too.
    struct Case {
        const char *name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        QRgb e2, e5;
        bool picture_same;
    } const cases[] = {
        {"right", Qt::RightButton, Qt::NoModifier, kSix[2], kSix[2], false},
        {"middle", Qt::MiddleButton, Qt::NoModifier, kSix[5], kSix[2], false},
        {"ctrl", Qt::LeftButton, Qt::ControlModifier, kSix[5], kSix[2], true},
    };
    for (const Case &c : cases) {
        Page p;
        const std::vector<QRgb> before = pixels(p.doc.mainLayer());
        // The selection made here is the source: the click on entry 5 works between it and entry
        // 2, and then moves the selection to 5.
        p.page.setColorPos(2);
        p.click(5, c.button, c.mods);
        EXPECT_EQ(p.page.currentIndex(), 5) << c.name;
        EXPECT_EQ(table(p.doc.mainLayer())[2], c.e2 | 0xff000000) << c.name;
        EXPECT_EQ(table(p.doc.mainLayer())[5], c.e5 | 0xff000000) << c.name;
        EXPECT_EQ(pixels(p.doc.mainLayer()) == before, c.picture_same) << c.name;
        if (std::string(c.name) == "middle") {
            // the two colours are exchanged on the canvas
            std::vector<QRgb> expected = before;
            // The else keeps a pixel that was just changed to the other colour from being changed
            // straight back.
            for (QRgb &px : expected)
                if (px == (kSix[2] | 0xff000000)) px = kSix[5] | 0xff000000;
                else if (px == (kSix[5] | 0xff000000)) px = kSix[2] | 0xff000000;
            EXPECT_EQ(pixels(p.doc.mainLayer()), expected);
        }
        p.undoAll();
        // Table and pixels are both compared, because an undo that restored one without the other
        // would show wrong colours.
        EXPECT_EQ(table(p.doc.mainLayer()), std::vector<QRgb>(kSix, kSix + 6)) << c.name << " undone";
        EXPECT_EQ(pixels(p.doc.mainLayer()), before) << c.name << " undone";
    }
}

TEST(ColPaletteDlg, DoubleClickChangesMarksAndKeepsTheSelection)
{
    Page p;
    p.page.setColorPos(1);
    p.click(2, Qt::LeftButton);  // previous index 1, entry 2 selected
    p.click(4, Qt::LeftButton, Qt::NoModifier, true);
    EXPECT_TRUE(p.doc.mainLayer()->protectedColors()[4]) << "the main layer toggles protection";
    // The first click of the double click selects entry 4, and the double click then puts the
    // selection back to 2, so marking an entry does not change the working colour.
    EXPECT_EQ(p.page.currentIndex(), 2) << "the selection before the double click's first click";
    EXPECT_EQ(p.grid()->labelMark(4), 1);
    p.click(4, Qt::LeftButton, Qt::NoModifier, true);
    EXPECT_FALSE(p.doc.mainLayer()->protectedColors()[4]);

    // a floating selection with a transparent entry: it becomes protected
    QImage mask(12, 8, QImage::Format_MonoLSB);
    // Every bit of the mask is set over the full 12 x 8 picture, so the whole layer is copied into
    // the floating selection.
    mask.fill(1);
    p.doc.duplicateMainToLayer(&mask, QRect(0, 0, 12, 8));
    Layer *f = p.doc.currentLayer();
    ASSERT_NE(f, p.doc.mainLayer());
    // The floating layer is loaded explicitly, so that the marks and the double click below refer
    // to it and not to the main layer.
    p.page.layerChangedSlot(f);
    p.doc.setTransparentColor(5, true);
    EXPECT_EQ(p.grid()->labelPen(5), QColor(Qt::white)) << "a light transparent entry is numbered in white";
    EXPECT_EQ(p.grid()->labelMark(5), 2);
    // On a transparent entry of a floating layer the double click trades one mark for the other:
    // transparency goes and protection comes.
    p.click(5, Qt::LeftButton, Qt::NoModifier, true);
    EXPECT_TRUE(f->protectedColors()[5]);
    EXPECT_FALSE(f->transparentColors()[5]);
    // Protection is still on from the double click, so both marks now apply, and mark 1 is shown
    // instead of 2.
    p.doc.setTransparentColor(5, true);
    EXPECT_EQ(p.grid()->labelMark(5), 1) << "the lock over the transparency mark";
    // grey entries in italics, the others upright
    EXPECT_TRUE(p.grid()->labelFont(QFont(), 3).italic());
    EXPECT_FALSE(p.grid()->labelFont(QFont(), 4).italic());
    EXPECT_EQ(p.grid()->labelPen(4), QColor(Qt::white));
    EXPECT_EQ(p.grid()->labelPen(0), QColor(Qt::white));
}

TEST(ColPaletteDlg, UsedColoursAreUnderlined)
{
    Page p;
    // entry 3 used by nobody
    Layer *l = p.doc.mainLayer();
    // The pixels of entry 3 are moved to entry 4, which leaves 3 in the table but used by no
    // pixel.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            if (l->image().pixelIndex(x, y) == 3) l->image().setPixelIndex(x, y, 4);
    p.page.showUsedColors();
    EXPECT_TRUE(p.grid()->labelFont(QFont(), 4).underline());
    EXPECT_FALSE(p.grid()->labelFont(QFont(), 3).underline());
    // Loading the layer again must not switch the underlining off; that takes the explicit call
    // below.
    p.page.layerChangedSlot(l);
    EXPECT_TRUE(p.grid()->underlineUsed()) << "the mode stays across loads";
    p.page.disableUsedColors();
    EXPECT_FALSE(p.grid()->labelFont(QFont(), 4).underline());
}

namespace {

// A fixed run of draws for the new-colour search: red, green, blue per
// candidate, zeros after the given ones.
std::vector<long> gDraws;
size_t gDrawn = 0;
// The random source is installed as a plain function, which cannot carry state, so the draws and
// the position live in globals. Past the end it returns 0, which makes the remaining candidates
// black.
long fixedDraw() { return gDrawn < gDraws.size() ? gDraws[gDrawn++] : 0; }

}  // namespace

TEST(ColPaletteDlg, NewColourIsTheFarthestCandidateByWeightedDistance)
{
    // six black entries: a candidate scores 3 r^2 + 4 g^2 + 2 b^2
    Page p;
    // With identical black entries the distance to the nearest one is simply the candidate's own
    // weighted size, which lets the scores be worked out by hand.
    const QRgb black[6] = {qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0)};
    p.doc.mainLayer()->setColorTable(black, 6);
    p.page.layerChangedSlot(p.doc.mainLayer());
    // (0, 0, 250) scores 125000; (10, 180, 0) 129900 wins though nearer to
    // black by plain distance; the same again ties and loses; the rest are
    // black (score 0)
    gDraws = {0, 0, 250, 10, 180, 0, 10, 180, 0, 5, 5, 5};
    gDrawn = 0;
    // The source is shared, so it is set back right after the call and before the checks: a
    // failing ASSERT leaves the test at once and would otherwise keep the fixed draws installed.
    qbase::setRandomSource(fixedDraw);
    p.page.addColor();
    qbase::setRandomSource(nullptr);
    // Twelve draws are four candidates. The last one, (5, 5, 5), scores 75 + 100 + 50 = 225 and
    // stays far behind.
    EXPECT_EQ(gDrawn, 12u) << "every listed draw is used";
    ASSERT_EQ(table(p.doc.mainLayer()).size(), 7u);
    EXPECT_EQ(table(p.doc.mainLayer())[6], qRgb(10, 180, 0));
    EXPECT_EQ(p.page.currentIndex(), 6);
}

TEST(ColPaletteDlg, TableEditsAndTheirRefusals)
{
    {
        Page p;  // add: a new well-separated entry, selected; undone back to six
        p.page.addColor();
        ASSERT_EQ(table(p.doc.mainLayer()).size(), 7u);
        EXPECT_EQ(p.page.currentIndex(), 6);
        const QRgb added = table(p.doc.mainLayer())[6];
        for (int i = 0; i < 6; ++i) EXPECT_NE(added, kSix[i] | 0xff000000);
        EXPECT_EQ(p.undo->undoStack().size(), 1u) << "one record";
        p.undoAll();
        EXPECT_EQ(table(p.doc.mainLayer()), std::vector<QRgb>(kSix, kSix + 6));
    }
    {
        Page p;  // a full table beeps and stays
        QRgb full[256];
        // Red equals the index, so the 256 entries are all different and the table is truly full.
        for (int i = 0; i < 256; ++i) full[i] = qRgb(i, 255 - i, i / 2);
        p.doc.mainLayer()->setColorTable(full, 256);
        p.page.addColor();
        EXPECT_EQ(p.doc.mainLayer()->image().colorTableCount(), 256);
        EXPECT_TRUE(p.undo->undoStack().empty());
    }
    {
        Page p;  // remove: the last entry is used (the last column is 0, (x+2y)%6 reaches 5)
        // Entry 5 is in use, for example at (1, 2), where 1 + 2 * 2 = 5, so the first attempt must
        // leave the table at six.
        p.page.removeColor();
        EXPECT_EQ(p.doc.mainLayer()->image().colorTableCount(), 6);
        // entry 5 no longer used: dropped, undone back
        Layer *l = p.doc.mainLayer();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                if (l->image().pixelIndex(x, y) == 5) l->image().setPixelIndex(x, y, 1);
        // Pixels written straight into the picture do not reach the backup, so it is copied over
        // to let the edit start with both in agreement.
        l->backup() = l->image().copy();
        const std::vector<QRgb> before = pixels(l);
        p.page.removeColor();
        EXPECT_EQ(l->image().colorTableCount(), 5);
        p.undoAll();
        EXPECT_EQ(table(p.doc.mainLayer()), std::vector<QRgb>(kSix, kSix + 6));
        EXPECT_EQ(pixels(p.doc.mainLayer()), before);
    }
    {
        Page p;  // merge and remove unused, each undone
        Layer *l = p.doc.mainLayer();
        // Entry 4 now has the colour of entry 1, a duplicate to merge, and the loop below frees
        // entry 3 for the removal of unused entries.
        l->setColor(4, kSix[1]);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                if (l->image().pixelIndex(x, y) == 3) l->image().setPixelIndex(x, y, 0);
        l->backup() = l->image().copy();
        const std::vector<QRgb> before = pixels(l);
        // The table is saved with the duplicate in it, because undoing the two edits leads back to
        // this state and not to the original six colours.
        const std::vector<QRgb> tableBefore = table(l);
        p.page.mergeColors();
        EXPECT_EQ(table(p.doc.mainLayer()).size(), 5u);
        p.page.removeUnusedColors();
        // Merging drops the duplicate, 6 to 5, and keeps the unused entry 3; removing unused
        // entries then takes that one, 5 to 4. The pixels are renumbered both times, so the
        // picture is unchanged.
        EXPECT_EQ(table(p.doc.mainLayer()).size(), 4u);
        EXPECT_EQ(pixels(p.doc.mainLayer()), before);
        p.undoAll();
        EXPECT_EQ(table(p.doc.mainLayer()), tableBefore);
        EXPECT_EQ(pixels(p.doc.mainLayer()), before);
    }
    {
        Page p;  // protected document: every edit silent
        // The edits must be refused before a record is made, hence the check of the undo stack as
        // well as the table.
        p.doc.setProtectLayer(true);
        p.page.addColor();
        p.page.removeColor();
        p.page.mergeColors();
        p.page.removeUnusedColors();
        EXPECT_EQ(table(p.doc.mainLayer()), std::vector<QRgb>(kSix, kSix + 6));
        EXPECT_TRUE(p.undo->undoStack().empty());
    }
    {
        Page p;  // an empty indexed table: nothing indexed, nothing touched
        p.doc.mainLayer()->image().setColorCount(0);
        p.page.layerChangedSlot(p.doc.mainLayer());
        // With no entries there is no last one to remove, so the count has to stay at 0.
        p.page.removeColor();
        EXPECT_EQ(p.doc.mainLayer()->image().colorTableCount(), 0);
        p.page.addColor();
        EXPECT_EQ(p.doc.mainLayer()->image().colorTableCount(), 1) << "the first candidate drawn";
    }
}

TEST(ColPaletteDlg, ColourFromOutsideWritesLayerAndBackup)
{
    Page p;
    p.page.setColorPos(3);
    // The spy listens beside the undo manager, which gets the same signal, so the record can be
    // counted here and still be undone below.
    QSignalSpy undo(&p.page, &ColPaletteDlg::putColorUndo);
    p.page.setColor(qRgb(9, 99, 199), true);
    p.page.setColor(qRgb(9, 99, 200), true);
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(p.doc.mainLayer()->image().colorTable()[3] | 0xff000000, qRgb(9, 99, 200));
    // The colour must also reach the backup, or the old one would come back as soon as the picture
    // is restored from it.
    EXPECT_EQ(p.doc.mainLayer()->backup().colorTable()[3] | 0xff000000, qRgb(9, 99, 200));
    p.undoAll();
    // The single record holds the colour from before both changes, so undoing it returns entry 3
    // to its original colour.
    EXPECT_EQ(table(p.doc.mainLayer())[3], kSix[3] | 0xff000000);
}
