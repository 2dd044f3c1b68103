// The stitch tool, the cleanup brush, the contour dialog and its colour
// swatches on real layers, draw engine and palette.
#include "cleanuptool.h"
#include "colorbutton.h"
#include "contourdlg.h"
#include "settings.h"
#include "stitchtool.h"
#include "tools_fixture.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace tooltest;

namespace {

// The initialiser runs before main, so the environment is registered ahead of RUN_ALL_TESTS.
// googletest takes ownership of the pointer and deletes it, so nothing here may.
const ::testing::Environment *const regiontoolsEnv = ::testing::AddGlobalTestEnvironment(new Environment);

// Sends one press and one release at the same pixel. The local position is the pixel's centre (x +
// 0.5), so truncating it gives x again. Both events share one MaskPainter, which is gone before
// the caller reads the layer.
void press(ToolBase &tool, Layer *l, int x, int y, Qt::MouseButton b = Qt::LeftButton)
{
    MaskPainter mp(l, 1);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(x + 0.5, y + 0.5), QPointF(x, y), b, b, Qt::NoModifier);
    tool.mousePress(&e, &mp.p);
    // On a release the third argument is the button that changed and the fourth is what is still
    // held, hence NoButton.
    QMouseEvent r(QEvent::MouseButtonRelease, QPointF(x + 0.5, y + 0.5), QPointF(x, y), b, Qt::NoButton,
                  Qt::NoModifier);
    tool.mouseRelease(&r, &mp.p);
}

// An indexed layer of w x h of index 0 with a rectangle of index 1.
PictolImage withRect(int w, int h, QRect r, int index = 1)
{
    PictolImage img = indexedBlank(w, h);
    // QRect's bottom() and right() are inclusive: QRect(7, 4, 20, 3) fills x 7 to 26 and y 4 to 6.
    // Nothing is clipped, so the rectangle has to lie inside the image.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) img.setPixelIndex(x, y, index);
    return img;
}

// The member order matters: po and tool are built from the addresses of members declared above
// them, and destruction runs in reverse, so the tool goes before the panel, document and helper it
// was given.
struct Stitch {
    explicit Stitch(const PictolImage &img) : f(img), panel(nullptr, "stitchProp"), po(&panel), tool(&f.helper, f.doc.get(), &po, 0)
    {
    }
    EngineFixture f;
    StitchPropWid panel;
    PropObject po;
    StitchTool tool;
};

}  // namespace

// --- stitch ---

TEST(StitchTool, DotsAlongTheRowsOfARegion)
{
    // Columns 7 to 26 give each row a span with max - min = 19, the length that the 0..19 cases of
    // spanDots use, so the dots sit at offsets 4, 9 and 14.
    const QRect rect(7, 4, 20, 3);
    struct Case {
        const char *what;
        bool line;
        Qt::MouseButton button;
    } const cases[] = {{"plain", false, Qt::LeftButton}, {"stitch line", true, Qt::LeftButton}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Stitch s(withRect(40, 12, rect));
        s.panel.cbStitchLine->setChecked(c.line);
        press(s.tool, s.f.layer(), 10, 5, c.button);
        std::set<std::pair<int, int>> expected;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int k : {4, 9, 14}) {
                const int x = rect.left() + k;
                // With the stitch line on, a dot at an odd x + y moves one pixel right, which
                // staggers neighbouring rows. In row 4 the dots 11, 16 and 21 become 12, 16 and
                // 22; in row 5 only 16 moves, to 17.
                expected.insert({c.line && (x + y) % 2 ? x + 1 : x, y});
            }
        EXPECT_EQ(s.f.drawnPixels(), expected);
        EXPECT_FALSE(s.tool.isDrawing());
    }
}

TEST(StitchTool, PatternRoutinesAlongOneSpan)
{
    // The vectors are compared element by element, so the drawing order and repeats count too.
    // Direction 0 starts at min + length - 1 and direction 1 mirrors it from max. Neither puts a
    // dot on the far end: 19 is missing from the first case and 0 from the second. Over 0..20
    // direction 2 works inwards in pairs, so the middle, 10, comes up twice.
    struct Case {
        int direction, min, max, length;
        std::vector<int> dots;
    } const cases[] = {
        {0, 0, 19, 5, {4, 9, 14}},
        {1, 0, 19, 5, {15, 10, 5}},
        {2, 0, 19, 5, {9, 5, 14}},  // 19 mod 10 = 9 > 5: the middle, then one pair
        {2, 0, 20, 5, {5, 15, 10, 10}},
        {3, 0, 5, 5, {}},           // w <= L
        {3, 0, 4, 5, {}},
        {3, 0, 19, 5, {9, 4, 14}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StitchTool::spanDots(c.direction, c.min, c.max, c.length), c.dots)
            << c.direction << " " << c.min << ".." << c.max;
}

TEST(StitchTool, RowSpansMergeWhereTheyTouch)
{
    // Spans merge when they overlap (4..6 and 6..9 share 6) or are direct neighbours (0..3 and
    // 4..6). A single free pixel keeps them apart: 14 separates 12..13 from 15..20. The input is
    // sorted by min.
    std::vector<MinMaxPos> row = {{0, 3}, {4, 6}, {6, 9}, {12, 13}, {15, 15}, {16, 20}};
    StitchTool::mergeRowSpans(row);
    // An assertion that stops the test, because the lines below index row[0] to row[2].
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0].min, 0);
    EXPECT_EQ(row[0].max, 9);
    EXPECT_EQ(row[1].min, 12);
    EXPECT_EQ(row[2].min, 15);
    EXPECT_EQ(row[2].max, 20);
}

TEST(StitchTool, WholeImagePointCount)
{
    // The expected values fit one point per 1000 pixels: 10000 pixels give 10, 20000 give 20 and
    // 40000 x 3 gives 120. By that rule 3000 x 3000 would give 9000, but 5000 is expected, the
    // upper limit.
    EXPECT_EQ(StitchTool::wholeImagePoints(100, 100), 10);
    EXPECT_EQ(StitchTool::wholeImagePoints(3000, 3000), 5000);
    EXPECT_EQ(StitchTool::wholeImagePoints(200, 100), 20);
    EXPECT_EQ(StitchTool::wholeImagePoints(40000, 3), 120);
}

TEST(StitchTool, WholeImageReachesEveryRegionOfTheSeedColour)
{
    // Two areas of index 1 that do not touch: x 2 to 31, y 2 to 21, and x 50 to 89, y 40 to 95.
    // The press lands in the first, so dots in the second cannot come from filling outwards from
    // the seed.
    PictolImage img = withRect(100, 100, QRect(2, 2, 30, 20));
    for (int y = 40; y < 96; ++y)
        for (int x = 50; x < 90; ++x) img.setPixelIndex(x, y, 1);
    // The tool works on a copy, and img stays unpainted as the reference for which pixels had
    // index 1 before the press.
    Stitch s(img.copy());
    s.panel.cbWholeImage->setChecked(true);
    // A fixed seed makes the C library's random sequence repeat from run to run; it has to be set
    // before the press.
    std::srand(1);
    press(s.tool, s.f.layer(), 5, 5);
    bool first = false, second = false;
    // The two conditions are loose boxes around the areas, which cannot overlap. The index check
    // in the loop is the strict one: a dot on the background fails there even if it falls inside a
    // box.
    for (const auto &[x, y] : s.f.drawnPixels()) {
        first |= x < 40 && y < 30;
        second |= x >= 50 && y >= 40;
        EXPECT_EQ(img.pixelIndex(x, y), 1) << x << "," << y;
    }
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

TEST(StitchTool, MaskedSeedAndMiddleButtonDrawNothing)
{
    Stitch s(withRect(40, 12, QRect(7, 4, 20, 3)));
    {
        MaskPainter mp(s.f.layer(), 1);
        // The mask is marked at the seed pixel before the press. The tool has to notice that this
        // pixel is already covered and start no region from it. The inner scope ends the painter
        // before the layer is read.
        mp.p.drawPoint(10, 5);
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(10.5, 5.5), QPointF(10, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        s.tool.mousePress(&e, &mp.p);
    }
    // only the mask's own point is committed: no dot of the region
    for (const auto &p : s.f.drawnPixels()) EXPECT_EQ(p, std::make_pair(10, 5));
    // Zero or one pixel is accepted, so the test does not depend on whether the mask's own point
    // reaches the layer.
    EXPECT_TRUE(s.f.drawnPixels().size() <= 1);
    Stitch m(withRect(40, 12, QRect(7, 4, 20, 3)));
    press(m.tool, m.f.layer(), 10, 5, Qt::MiddleButton);
    EXPECT_TRUE(m.f.drawnPixels().empty());
}

TEST(StitchTool, VerticalDirectionsWalkTheColumns)
{
    // Columns 3 and 4 run from y 2 to 21, again a span of 19. Direction 4 counts from the top,
    // giving y 6, 11 and 16; counted from the bottom the dots would be at 17, 12 and 7.
    Stitch s(withRect(12, 30, QRect(3, 2, 2, 20)));
    s.panel.rbUp->setChecked(true);
    ASSERT_EQ(s.panel.direction(), 4);
    press(s.tool, s.f.layer(), 3, 5);
    std::set<std::pair<int, int>> expected;
    for (int x : {3, 4})
        for (int k : {4, 9, 14}) expected.insert({x, 2 + k});
    EXPECT_EQ(s.f.drawnPixels(), expected);
}

// --- cleanup ---

namespace {

// As in Stitch, the members are declared in the order they depend on each other: helper, po and
// tool receive pointers to what stands above them and are destroyed first.
struct Cleanup {
    explicit Cleanup(const PictolImage &img)
        : f(img), helper(f.doc.get(), f.draw.get()), panel(nullptr, "cleanupProp"), po(&panel),
          tool(&helper, 0, f.doc.get(), &po)
    {
    }
    // Runs a single dab without mouse events. The radii are read back from the spin boxes instead
    // of passing rA and rD on, because the boxes adjust each other: asking for 10 and 10 would
    // leave 11 and 10.
    void dab(int x, int y, int rA, int rD)
    {
        panel.sbAverage->setValue(rA);
        panel.sbDraw->setValue(rD);
        Layer *l = f.layer();
        tool.dab(nullptr, x, y, panel.sbAverage->value(), panel.sbDraw->value(), l, true, l->protectedColors(),
                 l->rect());
    }
    int count(int index) const
    {
        // The comparison yields a bool, which adds 1 for each matching pixel.
        int n = 0;
        const PictolImage &img = f.layer()->image();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += img.pixelIndex(x, y) == index;
        return n;
    }
    DocFixture f;
    DrawHelper helper;
    CleanupProp panel;
    PropObject po;
    CleanupTool tool;
};

}  // namespace

TEST(CleanupTool, SpeckTiesAndProtectedIndices)
{
    // a 3-pixel speck inside a uniform area disappears
    PictolImage img = indexedBlank(40, 40);
    // The three pixels at x 20 to 22 lie within draw radius 5 of the pointer, while in the average
    // window of radius 10 index 0 far outnumbers them, so all three are repainted with 0.
    for (int x : {20, 21, 22}) img.setPixelIndex(x, 20, 2);
    Cleanup c(img);
    EXPECT_EQ(std::string(c.tool.metaObject()->className()), "ToolBase");  // no meta-object of its own
    c.dab(21, 20, 10, 5);
    EXPECT_EQ(c.count(2), 0);

    // equal counts: the lower index wins (left half 3, right half 1)
    PictolImage tie = indexedBlank(21, 21);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) tie.setPixelIndex(x, y, x < 10 ? 3 : (x > 10 ? 1 : 2));
    Cleanup t(tie);
    t.dab(10, 10, 10, 3);
    EXPECT_EQ(t.f.layer()->image().pixelIndex(10, 10), 1);

    // protected indices keep their pixels
    PictolImage prot = indexedBlank(30, 30);
    for (int x : {14, 15}) prot.setPixelIndex(x, 15, 3);
    Cleanup p(prot);
    // Has to come before the dab, which receives the layer's protected colours as they are at the
    // call. Unprotected, these two pixels would be outvoted by index 0 like the speck above.
    p.f.layer()->setProtected(3, true);
    p.dab(15, 15, 8, 4);
    EXPECT_EQ(p.count(3), 2);
}

TEST(CleanupTool, BorderModeSnapsToTheNearerDominantColour)
{
    // black left, white right, a third colour (near black) in between
    PictolImage img = indexedBlank(30, 30);
    img.setColor(0, qRgb(0, 0, 0));
    img.setColor(1, qRgb(255, 255, 255));
    img.setColor(2, qRgb(40, 30, 20));
    // The edge runs between columns 14 and 15, so black and white each fill far more than 20
    // percent of the window around (15, 15). The two pixels of index 2 stay far below that and
    // have to choose a side.
    for (int y = 0; y < 30; ++y)
        for (int x = 15; x < 30; ++x) img.setPixelIndex(x, y, 1);
    img.setPixelIndex(15, 15, 2);
    img.setPixelIndex(16, 15, 2);
    Cleanup c(img);
    c.panel.cbBorder->setChecked(true);
    c.dab(15, 15, 10, 4);
    // The mode is worked out by the dab from the colours it counted; ticking the box only allows
    // it. That is why the second half, with the same box ticked, ends with the mode off.
    EXPECT_TRUE(c.tool.borderModeOn());
    const PictolImage &out = c.f.layer()->image();
    EXPECT_EQ(out.pixelIndex(15, 15), 0) << "the third colour is nearer black";
    EXPECT_EQ(out.pixelIndex(17, 15), 1) << "white stays white";
    EXPECT_EQ(out.pixelIndex(13, 15), 0);

    // one colour above 20 percent: the most frequent index is painted
    PictolImage one = indexedBlank(30, 30);
    // Two pixels among the roughly 300 of a circle of radius 10 are under one percent, so index 0
    // is the only dominant colour and there is no border to snap to.
    for (int x : {14, 15}) one.setPixelIndex(x, 15, 2);
    Cleanup o(one);
    o.panel.cbBorder->setChecked(true);
    o.dab(15, 15, 10, 4);
    EXPECT_FALSE(o.tool.borderModeOn());
    EXPECT_EQ(o.count(2), 0);
}

TEST(CleanupTool, SmoothOnlyRadiusOneAndLargeCircles)
{
    // smooth on, border off: nothing is painted with a dominant colour
    PictolImage img = indexedBlank(30, 30);
    img.setPixelIndex(15, 15, 2);
    Cleanup s(img);
    s.panel.cbSmooth->setChecked(true);
    s.dab(15, 15, 10, 4);
    EXPECT_EQ(s.f.layer()->image().pixelIndex(3, 3), 0);

    // radius 1: the pointer pixel and its neighbours above and to the left
    PictolImage block = indexedBlank(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) block.setPixelIndex(x, y, x >= 3 && x <= 6 && y >= 3 && y <= 6 ? 3 : 1);
    // The 4 x 4 block has 16 pixels of index 3 against a clear majority of index 1 in the window
    // of radius 5. A draw radius of 1 changes just the 2 x 2 square at x and y 4 to 5; the other
    // twelve block pixels keep index 3.
    Cleanup r(block);
    r.dab(5, 5, 5, 1);
    const PictolImage &out = r.f.layer()->image();
    for (int y = 3; y <= 6; ++y)
        for (int x = 3; x <= 6; ++x)
            EXPECT_EQ(out.pixelIndex(x, y), (x == 4 || x == 5) && (y == 4 || y == 5) ? 1 : 3) << x << "," << y;

    // radius 200 with one colour over 60 percent of more than 65535 pixels
    PictolImage big = indexedBlank(401, 401);
    for (int y = 0; y < 401; ++y)
        for (int x = 0; x < 401; ++x) big.setPixelIndex(x, y, x < 250 ? 1 : 2);
    Cleanup b(big);
    b.dab(200, 200, 200, 3);
    EXPECT_EQ(b.f.layer()->image().pixelIndex(200, 200), 1);
    EXPECT_EQ(b.f.layer()->image().pixelIndex(202, 200), 1);
}

TEST(CleanupTool, TrueColourMeanAndPanelCoupling)
{
    PictolImage img = rgbBlank(21, 21, qRgb(100, 50, 200));
    img.setRgbPixel(10, 10, 0, 0, 0);
    Cleanup c(img);
    // One black pixel among n pulls the mean red down to 100 * (n - 1) / n, about 96 for the 29 or
    // so pixels of radius 3. A value below 100 shows that the black pixel was counted, one above
    // 80 that it did not dominate.
    c.dab(10, 10, 3, 1);
    const QRgb m = c.f.layer()->image().rgbPixel(10, 10);
    EXPECT_GT(qRed(m), 80);
    EXPECT_LT(qRed(m), 100);
    EXPECT_GT(qBlue(m), qGreen(m));

    // The draw radius stays at least one below the average radius, and the box changed last wins:
    // draw 10 pushes the average from 10 to 11, then average 4 pulls the draw radius down to 3.
    CleanupProp &p = c.panel;
    p.sbAverage->setValue(10);
    p.sbDraw->setValue(5);
    p.sbDraw->setValue(10);
    EXPECT_EQ(p.sbAverage->value(), 11);
    p.sbAverage->setValue(4);
    EXPECT_EQ(p.sbDraw->value(), 3);
    EXPECT_EQ(p.objectName(), QString("cleanupProp"));
    EXPECT_FALSE(p.lbDraw->text().isEmpty());
}

TEST(CleanupTool, OneRowLayer)
{
    // an average window that counts no pixel leaves the layer as it was
    PictolImage img = indexedBlank(1, 1);
    img.setPixelIndex(0, 0, 2);
    Cleanup c(img);
    c.dab(0, 0, 1, 1);
    EXPECT_EQ(c.f.layer()->image().pixelIndex(0, 0), 2);
}

// --- contour dialog and swatches ---

namespace {

// dlg keeps to the document and palette of f, so f is declared first and outlives it.
struct Contour {
    explicit Contour(const PictolImage &img) : f(img), dlg(nullptr, "ContouR Dialog", f.doc.get(), &f.palette) {}
    EngineFixture f;
    DialogContour dlg;
};

// Index 1 covers x 6 to 11, y 4 to 7, and index 2 covers x 14 to 16, y 2 to 4, with two background
// columns between them. Each call builds the same picture, so it serves both as input and as the
// untouched reference.
PictolImage contourPicture()
{
    PictolImage img = indexedBlank(20, 12);
    for (int y = 4; y < 8; ++y)
        for (int x = 6; x < 12; ++x) img.setPixelIndex(x, y, 1);
    for (int y = 2; y < 5; ++y)
        for (int x = 14; x < 17; ++x) img.setPixelIndex(x, y, 2);
    return img;
}

// Flattens the picture row by row so that two layers compare with ==. Only the indices are
// compared; a difference in the colour tables goes unnoticed.
std::vector<uint8_t> indices(const PictolImage &img)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) out.push_back(uint8_t(img.pixelIndex(x, y)));
    return out;
}

}  // namespace

TEST(DialogContour, DirectionButtons)
{
    Contour c(contourPicture());
    EXPECT_EQ(c.dlg.directionMask(), 0xff);
    const QString selected = c.dlg.btnLeft->styleSheet();
    EXPECT_TRUE(selected.contains("rgb(210, 200, 10)"));
    // The cases share one dialog, so each starts from the mask the previous one left. The first
    // starts at 0xff: the cross button replaces that with 0x0f, and a click on left then switches
    // bit 0x01 off, giving 0x0e.
    struct Case {
        std::vector<int> clicks;
        int mask;
    } const cases[] = {
        {{DialogContour::kCross, DialogContour::kLeft}, 0x0e},
        {{DialogContour::kDiag, DialogContour::kClear}, 0},
        {{DialogContour::kDiag}, 0xf0},
        {{DialogContour::kClear, DialogContour::kRightDown, DialogContour::kUp}, 0x84},
        {{DialogContour::kAll}, 0xff},
    };
    for (const Case &k : cases) {
        for (int id : k.clicks) QTest::mouseClick(c.dlg.directionButton(id), Qt::LeftButton);
        EXPECT_EQ(c.dlg.directionMask(), k.mask);
        // Checks all eight buttons, not just those clicked, because the group buttons have to
        // restyle the others as well.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(c.dlg.directionButton(i)->styleSheet().contains("rgb(210, 200, 10)"), bool(k.mask & DialogContour::directionBit(i)))
                << i;
    }
}

TEST(DialogContour, VisibilityByTypeAndThickness)
{
    Contour c(contourPicture());
    EXPECT_EQ(c.dlg.objectName(), QString("ContouR Dialog"));
    EXPECT_EQ(c.dlg.windowTitle(), messageText(36));
    EXPECT_TRUE(c.dlg.cbAll->isChecked());
    // isHidden reads the widget's own state. isVisible would be no use here, since it also needs
    // the parents on screen and this test does not show the dialog.
    EXPECT_TRUE(c.dlg.colWith->isHidden());
    c.dlg.cbAll->setChecked(false);
    EXPECT_FALSE(c.dlg.colWith->isHidden());
    // thickness 1 x 1 hides the shading and gradient options
    for (QWidget *w : std::initializer_list<QWidget *>{c.dlg.cbRepeat, c.dlg.cbShade, c.dlg.cbLines,
                                                        c.dlg.cbGradient, c.dlg.sbAngle, c.dlg.cbBidirectional})
        EXPECT_TRUE(w->isHidden());
    // From here the steps build on each other. A thickness above 1 x 1 brings in the shading
    // options, but two of them have a further condition: the lines box needs repeat off, and the
    // angle needs gradient on.
    c.dlg.sbThickY->setValue(2);
    EXPECT_FALSE(c.dlg.cbShade->isHidden());
    EXPECT_TRUE(c.dlg.cbLines->isHidden()) << "repeat is on";
    EXPECT_TRUE(c.dlg.sbAngle->isHidden());
    c.dlg.cbGradient->setChecked(true);
    EXPECT_FALSE(c.dlg.sbAngle->isHidden());
    c.dlg.cbRepeat->setChecked(false);
    EXPECT_FALSE(c.dlg.cbLines->isHidden());
    // thicken hides the colours
    c.dlg.typeSelect(1);
    EXPECT_TRUE(c.dlg.gbColors->isHidden());
    EXPECT_FALSE(c.dlg.cbRepeat->isHidden());
    c.dlg.typeSelect(0);
    EXPECT_FALSE(c.dlg.gbColors->isHidden());
}

TEST(DialogContour, ThickenAtOneByOneShowsRepeat)
{
    Contour c(contourPicture());
    ASSERT_EQ(c.dlg.sbThickX->value(), 1);
    ASSERT_EQ(c.dlg.sbThickY->value(), 1);
    EXPECT_TRUE(c.dlg.cbRepeat->isHidden());
    // For type 0 at 1 x 1 repeat is hidden, but thickening offers it even at that size. Going back
    // to type 0 has to hide it again, so visibility depends on type and thickness together.
    c.dlg.typeSelect(1);
    EXPECT_FALSE(c.dlg.cbRepeat->isHidden());
    // the other thickness options keep their 1 x 1 state
    for (QWidget *w : std::initializer_list<QWidget *>{c.dlg.cbShade, c.dlg.cbLines, c.dlg.cbGradient, c.dlg.sbAngle})
        EXPECT_TRUE(w->isHidden());
    c.dlg.typeSelect(0);
    EXPECT_TRUE(c.dlg.cbRepeat->isHidden());
}

TEST(DialogContour, PaletteBackgroundChangeLeavesTheSwatches)
{
    Contour c(contourPicture());
    c.dlg.colAround->setColor(qRgb(1, 1, 1), 1);
    c.dlg.colWith->setColor(qRgb(1, 1, 1), 1);
    c.f.palette.grid()->setColorPos(3);
    // Emitted by hand after the palette position has moved to 3, so a dialog that listened to this
    // signal would now show 3. Both swatches have to keep the index 1 set above.
    emit c.f.palette.bgFgChanged(3, qRgb(9, 9, 9), 3, qRgb(9, 9, 9));
    EXPECT_EQ(c.dlg.colAround->index(), 1);
    EXPECT_EQ(c.dlg.colWith->index(), 1);
}

TEST(DialogContour, OkRunsTheDocumentsContourOperation)
{
    struct Case {
        const char *what;
        int type;
        int around;  // the around swatch's index
        bool thicken;
    } const cases[] = {
        {"contour around another colour", 0, 1, false},
        {"type 0 with the selected colour around thickens", 0, 2, true},
        {"thicken", 1, 0, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Contour c(contourPicture());
        c.f.palette.grid()->setColorPos(2);
        // The colour given here is a dummy. The comparison run below is passed the indices only,
        // so it is the index that decides the result.
        c.dlg.colAround->setColor(qRgb(1, 1, 1), k.around);
        c.dlg.colWith->setColor(qRgb(1, 1, 1), 0);
        c.dlg.typeSelect(k.type);
        // The dialog starts with all directions on; this click reduces the mask to 0x0f, the value
        // passed to the document below.
        QTest::mouseClick(c.dlg.directionButton(DialogContour::kCross), Qt::LeftButton);
        c.dlg.sbThickX->setValue(2);
        QTest::mouseClick(c.dlg.btnOK, Qt::LeftButton);
        // the same operation headless
        auto doc = doctest::docWith(contourPicture());
        if (k.thicken)
            doc->thickenContours(2, 0x0f, 2, 1, 0, false, false, false, false, true);
        else
            doc->addContours(2, k.around, 0, false, 0x0f, false, false, 2, 1);
        EXPECT_EQ(indices(c.f.layer()->image()), indices(doc->currentLayer()->image()));
        // Without this check the comparison above would also hold if neither run changed anything.
        EXPECT_NE(indices(c.f.layer()->image()), indices(contourPicture()));
    }
}

TEST(DialogContour, SwatchesFollowThePalette)
{
    Contour c(contourPicture());
    c.f.palette.grid()->setColorPos(2);
    // Opening the dialog loads both swatches from the palette position. After that a right click
    // updates only the swatch clicked, while a new document resets both.
    c.dlg.showDialog();
    EXPECT_EQ(c.dlg.colAround->index(), 2);
    EXPECT_EQ(c.dlg.colWith->index(), 2);
    c.f.palette.grid()->setColorPos(1);
    QTest::mouseClick(c.dlg.colAround, Qt::RightButton);
    EXPECT_EQ(c.dlg.colAround->index(), 1);
    EXPECT_EQ(c.dlg.colWith->index(), 2);
    c.f.palette.grid()->setColorPos(3);
    emit c.f.doc->newDocSig();
    EXPECT_EQ(c.dlg.colAround->index(), 3);
    EXPECT_EQ(c.dlg.colWith->index(), 3);
    c.dlg.closeDlg();
    EXPECT_FALSE(c.dlg.isVisible());
}

TEST(DialogContour, NoPaletteColourChangesNothing)
{
    auto doc = doctest::docWith(contourPicture());
    ColPaletteDlg empty(nullptr, "ColorPalette", doc.get());
    DialogContour dlg(nullptr, "ContouR Dialog", doc.get(), &empty);
    std::vector<int> undo;
    // Connected before the operation runs. Watching the undo signal catches an empty undo step,
    // which comparing the pixels alone would miss.
    QObject::connect(doc.get(), &PictolDoc::putUndoStackSig, [&](Layer *, LayerChangeType t) { undo.push_back(t); });
    dlg.doContourOp();
    EXPECT_TRUE(undo.empty());
    EXPECT_EQ(indices(doc->currentLayer()->image()), indices(contourPicture()));
}

namespace {

// grab() renders the widget without showing it. The fixed 32-bit format makes pixel values
// comparable.
QImage grabbed(QWidget &w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Counts exact matches of red, green and blue; alpha is masked off. The rectangle's edges are
// inclusive and it has to lie inside the image.
int countNear(const QImage &img, QRect r, QRgb c)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += (img.pixel(x, y) & 0xffffff) == (c & 0xffffff);
    return n;
}

}  // namespace

TEST(ColorButton, SwatchNumberAndClicks)
{
    // The two constructor forms start differently: with a name the swatch is red with index -1,
    // without one it has an invalid colour and index 0.
    ColorButton plain(nullptr, "swatch");
    EXPECT_EQ(plain.color(), QColor(Qt::red));
    EXPECT_EQ(plain.index(), -1);
    EXPECT_EQ(plain.minimumSize(), QSize(30, 30));
    EXPECT_EQ(plain.sizeHint(), QSize(30, 30));
    ColorButton form(nullptr);
    EXPECT_FALSE(form.color().isValid());
    EXPECT_EQ(form.index(), 0);

    // The last two cases differ by one step of blue and mark the switch of the text colour: white
    // on (127, 127, 126), black from (127, 127, 127).
    struct Case {
        QRgb colour;
        QRgb text;
    } const cases[] = {{qRgb(255, 255, 255), qRgb(0, 0, 0)}, {qRgb(100, 100, 100), qRgb(255, 255, 255)},
                       {qRgb(127, 127, 126), qRgb(255, 255, 255)}, {qRgb(127, 127, 127), qRgb(0, 0, 0)}};
    for (const Case &k : cases) {
        ColorButton b(nullptr, "swatch");
        // Larger than the 30 x 30 swatch, so that there is an area to the right and below that has
        // to stay unpainted.
        b.resize(50, 40);
        b.setColor(k.colour, 4);
        const QImage img = grabbed(b);
        // The rectangle has 576 pixels; asking for more than 300 leaves room for the digit drawn
        // on top.
        EXPECT_GT(countNear(img, QRect(3, 3, 24, 24), k.colour), 300) << std::hex << k.colour;
        // the number: pixels of the centre far from the swatch, towards the text colour
        int toward = 0;
        for (int y = 8; y < 22; ++y)
            for (int x = 8; x < 22; ++x) {
                const int g = qGray(img.pixel(x, y)), sw = qGray(k.colour), tx = qGray(k.text);
                // Smoothed digit edges have in-between greys, so a pixel counts when it is over 60
                // away from the swatch and closer to the text colour. On grey 100 with white text
                // that means 178 or more.
                toward += std::abs(g - sw) > 60 && std::abs(g - tx) < std::abs(g - sw);
            }
        EXPECT_GT(toward, 3) << "the number on " << std::hex << k.colour;
        EXPECT_EQ(countNear(img, QRect(31, 0, 19, 40), k.colour), 0) << "only the top-left 30 x 30";
        EXPECT_EQ(countNear(img, QRect(0, 31, 30, 9), k.colour), 0);
    }

    ColorButton b(nullptr, "swatch");
    QSignalSpy spy(&b, &ColorButton::rightBtnClicked);
    QTest::mouseClick(&b, Qt::LeftButton);
    QTest::mouseClick(&b, Qt::MiddleButton);
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseClick(&b, Qt::RightButton);
    EXPECT_EQ(spy.count(), 1);
}

TEST(ColorButton, NumberIncludesTheFirstPaletteColourSetting)
{
    qtest::TempDir home;
    const std::string setup = home.file("setup");
    qtest::writeFile(setup, "#FIRST_PALETTE_COLOR=1\n");
    ASSERT_TRUE(readSettings(QString::fromStdString(setup)));
    ASSERT_EQ(getFirstPaletteColor(), 1);
    // "0" (-1 + 1) and "5" (4 + 1) differ in their text pixels from "-1" and "4"
    ColorButton a(nullptr, "swatch"), b(nullptr, "swatch");
    b.setColor(qRgb(255, 0, 0), 4);
    // Both pictures have to be taken before the settings are restored, since they stand for the
    // setting being 1.
    const QImage withSetting = grabbed(a), four = grabbed(b);
    restoreBuiltInSettings();
    ColorButton c(nullptr, "swatch"), d(nullptr, "swatch");
    d.setColor(qRgb(255, 0, 0), 4);
    EXPECT_NE(withSetting, grabbed(c));
    EXPECT_NE(four, grabbed(d));
    ColorButton e(nullptr, "swatch");
    e.setColor(qRgb(255, 0, 0), 5);
    // The colours and sizes of the two buttons are equal, so the whole pictures match exactly when
    // the same number is drawn.
    EXPECT_EQ(four, grabbed(e)) << "4 + 1 is drawn as 5";
}
