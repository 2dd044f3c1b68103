// The colour dialogs on the current layer: the reduction to marked colours
// or to black and white, the hand remap of colours onto main colours, the
// colour count, the histograms and the thread-count guess with its dialog.
// Each previews on the layer itself; Preview twice, Cancel and closing give
// the layer back byte for byte, OK keeps the change for the undo manager.
// Outside references: ImageMagick's remap and histogram of the same pictures.
#include "dialogs_fixture.h"
#include "guessweave.h"
#include "settings_store.h"
#include "unredo.h"

#include "colnumdlg.h"
#include "dialogs.h"
#include "colorpalette.h"
#include "colorremapdlg.h"
#include "guessweavedlg.h"
#include "histogramdlg.h"
#include "reducecolordlg.h"

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>

using namespace dlgtest;

::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

namespace {

// The layer's pixel bytes and colour table, for byte-for-byte comparisons.
struct Snapshot {
    // Whole scan lines one after another, bytesPerLine each, so any padding at the row ends is
    // compared too.
    std::vector<uint8> bytes;
    std::vector<QRgb> table;
    // The image type, which is 1 for the indexed layers of these tests and 2 for true colour.
    int type = 0;
    // The table and the type count as well as the bytes, since equal index bytes under another
    // table are a different picture.
    bool operator==(const Snapshot &o) const { return bytes == o.bytes && table == o.table && type == o.type; }
};

// Copies everything out of the layer, so a snapshot taken before a preview stays valid while the
// dialog rewrites the image.
Snapshot snap(const Layer *l)
{
    Snapshot s;
    const PictolImage &img = l->image();
    s.type = img.type();
    for (int y = 0; y < img.height(); ++y)
        s.bytes.insert(s.bytes.end(), img.scanLine(y), img.scanLine(y) + img.bytesPerLine());
    s.table = table(l);
    return s;
}

// An indexed document of w x h whose pixel (x, y) is index f(x, y), with the
// given colour table.
template <typename F> void indexedDocument(PictolDoc &doc, int w, int h, const std::vector<QRgb> &colours, F f)
{
    // The first colour and the table size go into the new document, so the list must not be empty.
    newDocument(doc, w, h, 8, colours[0], int(colours.size()));
    Layer *l = doc.mainLayer();
    l->setColorTable(colours.data(), int(colours.size()));
    // Calls f once per pixel, row by row and left to right. Callers that draw random numbers
    // inside f rely on this order to get the same picture each time.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) l->image().setPixelIndex(x, y, f(x, y));
    // The backup is made equal to the freshly drawn pixels, so layer and backup agree before a
    // dialog starts to preview.
    l->backup() = l->image().copy();
}

// 20 x 10 cells of 10 x 10 pixels, each of a colour of its own (200
// colours with distinct channels).
std::vector<QRgb> cellColours()
{
    std::vector<QRgb> c;
    // The factors 37, 91 and 13 are odd, so modulo 256 no value repeats within a channel for the
    // 200 entries. Two different cells therefore differ in all three channels.
    for (int i = 0; i < 200; ++i) c.push_back(qRgb((i * 37) % 256, (i * 91 + 40) % 256, (i * 13 + 7) % 256));
    return c;
}

// The cells of cellDocument with a line colour (index 200) in the gaps:
// column 10 i and row 10 j.
void cellDocumentWithGaps(PictolDoc &doc)
{
    std::vector<QRgb> colours = cellColours();
    // The gap colour becomes entry 200, directly after the cell colours 0 to 199, so a gap pixel
    // cannot be mistaken for a cell.
    colours.push_back(qRgb(1, 2, 3));
    indexedDocument(doc, 200, 100, colours,
                    [](int x, int y) { return x % 10 == 0 || y % 10 == 0 ? 200 : (y / 10) * 20 + x / 10; });
}

void cellDocument(PictolDoc &doc)
{
    // The index numbers the cells row by row, 20 to a row: pixel (37, 52) lies in cell column 3,
    // cell row 5 and gets 5 * 20 + 3 = 103.
    indexedDocument(doc, 200, 100, cellColours(), [](int x, int y) { return (y / 10) * 20 + x / 10; });
}

// Red follows x and green follows y, so every pixel is different. The channels stay within 255 up
// to 13 columns (20 * 12 = 240) and 9 rows (30 * 8 = 240); larger sizes would overflow them.
void trueColourDocument(PictolDoc &doc, int w = 12, int h = 8)
{
    newDocument(doc, w, h, 24, qRgb(255, 255, 255), 0);
    PictolImage &img = doc.mainLayer()->image();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setRgbPixel(x, y, 20 * x, 30 * y, 200 - 10 * x);
    doc.mainLayer()->backup() = img.copy();
}

bool haveConvert() { return qtest::haveTool("convert"); }

// ImageMagick's "%c histogram:info:" as counts by colour.
std::map<QRgb, long> magickHistogram(const std::string &file)
{
    std::string out;
    std::map<QRgb, long> h;
    // A failing convert gives an empty map, which the callers notice through their checks on sizes
    // or totals.
    if (qtest::run({"convert", file, "-format", "%c", "histogram:info:"}, &out) != 0) return h;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        long n = 0;
        int r = 0, g = 0, b = 0;
        // Lines that do not give a count and three channels are skipped. Counts are added up, so
        // two lines that differ in alpha alone fall together under one colour.
        if (std::sscanf(line.c_str(), " %ld: (%d,%d,%d", &n, &r, &g, &b) == 4) h[qRgb(r, g, b)] += n;
    }
    return h;
}

}  // namespace

// --- the thread-count guess ---

TEST(GuessWeave, CountsOfSmallAndCellPictures)
{
    // A picture of w x h pixels drawn in square cells, the minimum cell size handed to the guess,
    // and the thread counts expected from it.
    struct Case {
        const char *what;
        int w, h, cell, minCell, warp, weft;
    } cases[] = {
        {"16 x 16: no candidate", 16, 16, 4, 4, 4, 4},
        {"10 x 10: below the fallback count", 10, 10, 2, 4, 4, 4},
        {"3 x 2", 3, 2, 1, 4, 4, 4},
        // 5-pixel cells cost nothing as well: the smaller count wins the tie
        {"200 x 100 of 10 x 10 cells", 200, 100, 10, 4, 20, 10},
        {"with minimum cell 9 after an OK", 200, 100, 10, 9, 20, 10},
        // 12 x 8 cells of 6 pixels: 24 x 16 would also cost nothing
        {"72 x 48 of 6 x 6 cells", 72, 48, 6, 4, 12, 8},
        // 12 cells of 10 pixels: 24 threads of 5 cost nothing too
        {"120 x 40 of 10 x 10 cells", 120, 40, 10, 4, 12, 4},
    };
    for (const Case &c : cases) {
        PictolDoc doc(nullptr);
        // Cells per row, rounded up so that a last cell cut off by the border would still have its
        // own number; 72 pixels in cells of 6 give 12.
        const int across = (c.w + c.cell - 1) / c.cell;
        indexedDocument(doc, c.w, c.h, cellColours(),
                        [&](int x, int y) { return ((y / c.cell) * across + x / c.cell) % 200; });
        // Candidates run from 4 to below the extent divided by the minimum cell: for 200 pixels
        // and minimum 4 that is 4 to 49, which includes both 20 and 40. For 16 pixels it is empty,
        // and the fallback of 4 remains.
        const WeaveCounts n = guessWeaveCounts(doc.mainLayer()->image(), c.minCell, c.minCell);
        EXPECT_EQ(n.warp, c.warp) << c.what;
        EXPECT_EQ(n.weft, c.weft) << c.what;
    }
    PictolDoc rgb(nullptr);
    trueColourDocument(rgb);
    // A true-colour image has no palette indices to compare, which is reported as 0 x 0 and not as
    // the 4 x 4 fallback.
    const WeaveCounts none = guessWeaveCounts(rgb.mainLayer()->image(), 4, 4);
    EXPECT_EQ(none.warp, 0);
    EXPECT_EQ(none.weft, 0);
}

TEST(GuessWeave, CellsMadeByImageMagick)
{
    if (!haveConvert()) GTEST_SKIP() << "no convert";
    qtest::TempDir tmp;
    const std::string png = tmp.file("cells.png"), jpg = tmp.file("cells.jpg"), again = tmp.file("again.png");
    // Random pixels of 20 x 10 in eight colours, enlarged ten times, give a 200 x 100 picture
    // whose cells are exactly 10 pixels wide and high.
    ASSERT_EQ(qtest::run({"convert", "-size", "20x10", "xc:", "+noise", "Random", "-colors", "8", "-scale", "1000%",
                          "-type", "Palette", "PNG8:" + png}),
              0);
    // The detour through JPEG blurs the cell edges and adds noise; reducing to eight colours
    // afterwards makes the picture indexed again, as the guess needs it.
    ASSERT_EQ(qtest::run({"convert", png, "-quality", "75", jpg}), 0);
    ASSERT_EQ(qtest::run({"convert", jpg, "-colors", "8", "-type", "Palette", "PNG8:" + again}), 0);
    PictolImage clean, noisy;
    ASSERT_TRUE(clean.load(QString::fromStdString(png)));
    ASSERT_TRUE(noisy.load(QString::fromStdString(again)));
    // Both must have loaded as indexed pictures, or the counts below would say nothing about
    // noise.
    ASSERT_EQ(clean.type(), 1);
    ASSERT_EQ(noisy.type(), 1);
    ASSERT_EQ(noisy.width(), 200);
    const WeaveCounts c = guessWeaveCounts(clean, 4, 4);
    EXPECT_EQ(c.warp, 20);
    EXPECT_EQ(c.weft, 10);
    // after JPEG, half cells lie closer to their centres than whole ones:
    // the guess splits every cell in two until an OK has raised the
    // minimum cell size (to 9 for 10-pixel cells)
    const WeaveCounts half = guessWeaveCounts(noisy, 4, 4);
    EXPECT_EQ(half.warp % 20, 0) << half.warp;
    EXPECT_EQ(half.weft % 10, 0) << half.weft;
    // With minimum 9 the candidates end at 21 across (200 / 9 = 22) and at 10 down (100 / 9 = 11),
    // so the doubled counts 40 and 20 are out of reach.
    const WeaveCounts n = guessWeaveCounts(noisy, 9, 9);
    EXPECT_EQ(n.warp, 20);
    EXPECT_EQ(n.weft, 10);
}

// Every candidate count costed in full, as the guess is defined: the counts
// of least cost, the smaller on a tie.
WeaveCounts guessByFullCosts(const PictolImage &img, int minCellWidth, int minCellHeight)
{
    // A slow reference for the real guess. The warp count is settled first over all pixels, then
    // the weft count along the columns the chosen warp count samples.
    const int w = img.width(), h = img.height(), colours = img.colorTableCount();
    // Euclidean distance of two table colours, cut to an integer. An index past the table costs
    // nothing; without that test the table would be read beyond its end.
    auto dist = [&](int a, int b) {
        if (a >= colours || b >= colours) return 0;
        const QRgb p = img.colorTable()[a], q = img.colorTable()[b];
        const double dr = qRed(p) - qRed(q), dg = qGreen(p) - qGreen(q), db = qBlue(p) - qBlue(q);
        return int(std::sqrt(dr * dr + dg * dg + db * db));
    };
    // The centre of the cell that holds pixel k when the extent is split into n cells. For k = 37,
    // extent 200, n = 20 the cell is 3 and the centre 3 * 10 + 5 = 35. The product is formed in
    // long long so it cannot overflow int.
    auto centre = [](int k, int extent, int n) {
        const long long cell = (long long)k * n / extent;
        return int(double(cell) * (double(extent) / n) + double(extent) / (2.0 * n));
    };
    // Stays as it is when a picture is too small to offer any candidate.
    WeaveCounts out{4, 4};
    // A negative value means that no candidate has been costed yet, so the first one is accepted
    // whatever its cost.
    long long best = -1;
    for (int n = 4; n < w / minCellWidth; ++n) {
        long long cost = 0;
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < w; ++k) cost += dist(img.pixelIndex(k, y), img.pixelIndex(centre(k, w, n), y));
        // The strict comparison keeps the earlier, smaller count when two candidates cost the
        // same.
        if (best < 0 || cost < best) best = cost, out.warp = n;
    }
    best = -1;
    for (int m = 4; m < h / minCellHeight; ++m) {
        long long cost = 0;
        // Each row is compared with the centre row of its cell, but only at the centre columns of
        // the chosen warp count. A wrong warp count would therefore change the weft result too.
        for (int r = 0; r < h; ++r)
            for (int t = 0; t < out.warp; ++t) {
                const int x = std::min(weaveCellCentre(t, w, out.warp), w - 1);
                cost += dist(img.pixelIndex(x, r), img.pixelIndex(x, std::min(centre(r, h, m), h - 1)));
            }
        if (best < 0 || cost < best) best = cost, out.weft = m;
    }
    return out;
}

TEST(GuessWeave, SameCountsAsEveryCandidateCostedInFull)
{
    // Noise is given in pixels per thousand. The indexLimit is one past the largest index drawn;
    // where it exceeds the number of colours, as with 10 against 6, some pixels point past the
    // table.
    struct Case {
        const char *what;
        int w, h, cellW, cellH, noisePerMille, colours, indexLimit, minCell;
    } cases[] = {
        {"cells of 10 with a little noise", 240, 130, 10, 10, 20, 16, 16, 4},
        {"cells of 7 x 5, much noise", 203, 150, 7, 5, 150, 12, 12, 4},
        {"cells of 9 x 13, minimum cell 6", 180, 160, 9, 13, 30, 8, 8, 6},
        {"cells of 23 x 19, longer than the near distances", 330, 260, 23, 19, 40, 10, 10, 4},
        {"noise alone", 120, 90, 1, 1, 1000, 32, 32, 4},
        {"two colours of stripes", 256, 64, 3, 64, 10, 2, 2, 1},
        {"indices past the colour table", 150, 120, 6, 6, 50, 6, 10, 4},
    };
    for (const Case &c : cases) {
        std::vector<QRgb> colours;
        for (int i = 0; i < c.colours; ++i) colours.push_back(qRgb((i * 71) % 256, (i * 113 + 20) % 256, (i * 41 + 60) % 256));
        // Seeded from the picture size, so a failure can be repeated. The raw mt19937 numbers are
        // taken modulo the range because that sequence is fixed by the standard, while the
        // library's distributions are not.
        std::mt19937 rng(unsigned(c.w * 31 + c.h));
        const int across = c.w / c.cellW + 1;
        // One more column and row than the whole cells, to hold what is left at the right and
        // bottom borders; 240 x 130 in cells of 10 reserves 25 x 14.
        std::vector<int> cell(size_t(across * (c.h / c.cellH + 1)));
        for (int &v : cell) v = int(rng() % unsigned(c.indexLimit));
        PictolDoc doc(nullptr);
        indexedDocument(doc, c.w, c.h, colours, [&](int x, int y) {
            // The first number decides whether this pixel is noise, a second one gives its index.
            // At 1000 per mille no pixel takes the cell's index.
            if (int(rng() % 1000) < c.noisePerMille) return int(rng() % unsigned(c.indexLimit));
            return cell[size_t((y / c.cellH) * across + x / c.cellW)];
        });
        const PictolImage &img = doc.mainLayer()->image();
        const WeaveCounts want = guessByFullCosts(img, c.minCell, c.minCell);
        // The real guess must agree with the reference in both counts, whatever shortcuts it takes
        // to avoid costing each candidate in full.
        const WeaveCounts got = guessWeaveCounts(img, c.minCell, c.minCell);
        EXPECT_EQ(got.warp, want.warp) << c.what;
        EXPECT_EQ(got.weft, want.weft) << c.what;
    }
}

TEST(GuessWeave, CountsThatDoNotFit)
{
    // The cases pin the limit at 4 pixels per thread and at least one thread each way: 200 pixels
    // take 50 threads but not 51, 100 pixels take 25 but not 26, and 3 pixels take none.
    struct Case {
        int w, h, warp, weft;
        bool fit;
    } cases[] = {{200, 100, 20, 10, true}, {200, 100, 50, 25, true}, {200, 100, 51, 25, false},
                 {200, 100, 50, 26, false}, {200, 100, 0, 10, false},  {200, 100, 20, 0, false},
                 {200, 100, -1, 10, false}, {4, 4, 1, 1, true},        {3, 4, 1, 1, false}};
    for (const Case &c : cases)
        EXPECT_EQ(weaveCountsFit(c.w, c.h, c.warp, c.weft), c.fit) << c.w << "x" << c.h << " " << c.warp << "x" << c.weft;
}

namespace {

// An open-ready dialog on the 20 x 10 cell picture. The document is declared first because the
// undo manager and the dialog keep working with its address: members are built in this order and
// destroyed in reverse.
struct Guess {
    Guess()
    {
        cellDocument(doc);
        // Called after the picture is in place, so the records counted by the tests come from the
        // dialog alone.
        undo.newDocSlot();
    }
    PictolDoc doc{nullptr};
    PictolUnRedo undo{&doc, nullptr, nullptr};
    GuessWeaveDialog dlg{nullptr, &doc, "GuessWeaveDialog"};
};

}  // namespace

TEST(GuessWeaveDialog, OpensWithTheGuessAndAddsTheCrossingLayer)
{
    Guess g;
    EXPECT_EQ(g.dlg.objectName(), "GuessWeaveDialog");
    EXPECT_EQ(g.dlg.sbWidth->maximum(), 65520);
    EXPECT_EQ(g.dlg.windowTitle(), messageText(195));
    g.dlg.showDialog();
    // While the dialog is open the document's layer is protected; the tests check that each way of
    // closing lifts this again.
    EXPECT_TRUE(g.doc.protectLayer());
    EXPECT_EQ(g.dlg.sbWidth->value(), 20);
    EXPECT_EQ(g.dlg.sbHeight->value(), 10);
    EXPECT_TRUE(g.dlg.btnOK->isEnabled());
    const Snapshot before = snap(g.doc.mainLayer());
    g.dlg.btnOK->click();
    ASSERT_EQ(g.doc.layerCount(), 2);
    EXPECT_FALSE(g.dlg.isVisible());
    EXPECT_FALSE(g.doc.protectLayer());
    EXPECT_EQ(snap(g.doc.mainLayer()), before) << "the source layer stays";
    // The new layer is put after the source and becomes the current one, with one pixel for each
    // crossing of a warp and a weft thread.
    const Layer *added = g.doc.currentLayer();
    ASSERT_EQ(added, g.doc.layer(1));
    EXPECT_EQ(added->rect(), QRect(0, 0, 20, 10));
    const PictolImage &img = added->image();
    ASSERT_EQ(img.width(), 20);
    ASSERT_EQ(img.height(), 10);
    // Counts the mismatches for a single check at the end. Crossing (i, j) must carry the index at
    // its cell's centre, for instance (3, 2) the one at pixel (35, 25).
    int wrong = 0;
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 20; ++i)
            wrong += img.pixelIndex(i, j) != g.doc.mainLayer()->image().pixelIndex(10 * i + 5, 10 * j + 5);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(table(added), table(g.doc.mainLayer()));
    // Accepting 10-pixel cells raises the minimum to 9. The next guess can still find 20 across
    // (candidates below 200 / 9 = 22), but no longer 40.
    EXPECT_EQ(g.dlg.minCellWidth(), 9);
    EXPECT_EQ(g.dlg.minCellHeight(), 9);
    EXPECT_EQ(g.undo.undoStack().size(), 1u) << "one undo record for the new layer";
}

TEST(GuessWeaveDialog, NewLayerAtTheOldLayersCorner)
{
    Guess g;
    PictolImage copy = g.doc.mainLayer()->image().copy();
    // The pixel copy is followed by a separate transfer of the image information, from the
    // source's side, before the image becomes a layer of its own.
    g.doc.mainLayer()->image().copyInfoTo(&copy);
    // An offset of (7, 3) makes the corner distinguishable from the document's origin, where a
    // layer placed without regard to its source would land.
    g.doc.addLayer(&copy, nullptr, 7, 3);
    ASSERT_EQ(g.doc.currentIndex(), 1);
    g.dlg.showDialog();
    g.dlg.btnOK->click();
    ASSERT_EQ(g.doc.layerCount(), 3);
    EXPECT_EQ(g.doc.currentLayer()->rect(), QRect(7, 3, 20, 10));
}

TEST(GuessWeaveDialog, PreviewBlocksAndRefusedCounts)
{
    Guess g;
    cellDocumentWithGaps(g.doc);
    Layer *l = g.doc.mainLayer();
    const Snapshot before = snap(l);
    g.dlg.showDialog();
    // The counts are set by hand, so the checks on the blocks do not depend on what the guess
    // makes of the gap lines.
    g.dlg.sbWidth->setValue(20);
    g.dlg.sbHeight->setValue(10);
    g.dlg.btnPreview->click();
    EXPECT_TRUE(g.dlg.previewShown());
    EXPECT_EQ(g.dlg.btnPreview->text(), messageText(26));
    // The preview is drawn into the layer itself; the pending mark is what tells it apart from a
    // finished change.
    EXPECT_TRUE(l->previewPending());
    // 9 x 9 blocks around (10 i + 5, 10 j + 5): x 10 i + 1 .. 10 i + 9
    int wrongBlock = 0, wrongGap = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // Inside a block the index must be that of the cell; on the lines x = 10 i and y = 10
            // j it must still be the line colour 200.
            const int v = l->image().pixelIndex(x, y);
            if (x % 10 == 0 || y % 10 == 0)
                wrongGap += v != 200;
            else
                wrongBlock += v != (y / 10) * 20 + x / 10;
        }
    EXPECT_EQ(wrongBlock, 0);
    EXPECT_EQ(wrongGap, 0) << "the gaps between the blocks keep the layer's pixels";
    // 10 x 5 threads: 19 x 19 blocks cover the gaps inside the cells
    g.dlg.sbWidth->setValue(10);
    // The cells are now 20 pixels with centres at 20 i + 10, which lie on the line colour. Pixel
    // (15, 15) had index 21 in the layer and now takes 200 from the centre (10, 10), the same as
    // the line at x = 20.
    g.dlg.sbHeight->setValue(5);
    EXPECT_EQ(l->image().pixelIndex(20, 15), l->image().pixelIndex(15, 15)) << "re-rendered with the new counts";
    // Preview twice: the layer as before
    g.dlg.btnPreview->click();
    EXPECT_FALSE(g.dlg.previewShown());
    EXPECT_EQ(snap(l), before);
    // a count of 0: the preview shows the layer unchanged, OK adds nothing
    g.dlg.sbWidth->setValue(0);
    g.dlg.btnPreview->click();
    EXPECT_EQ(snap(l), before);
    // A count that does not fit still switches the preview on, it just draws nothing; the state
    // and the button must behave as for a visible one.
    EXPECT_TRUE(l->previewPending());
    // A refused OK takes the preview back but leaves the dialog open, so the user can correct the
    // count.
    g.dlg.btnOK->click();
    EXPECT_EQ(g.doc.layerCount(), 1);
    EXPECT_TRUE(g.dlg.isVisible()) << "the dialog stays open";
    EXPECT_FALSE(g.dlg.previewShown());
    EXPECT_EQ(snap(l), before);
    // closing with a preview shown restores the layer
    g.dlg.sbWidth->setValue(20);
    g.dlg.btnPreview->click();
    // Makes sure the preview really altered the layer; otherwise the comparison after closing
    // would pass without testing anything.
    EXPECT_NE(snap(l), before);
    g.dlg.close();
    EXPECT_EQ(snap(l), before);
    EXPECT_FALSE(g.doc.protectLayer());
}

TEST(GuessWeaveDialog, AShownPreviewFollowsANewGuessOfOneCount)
{
    Guess g;
    cellDocumentWithGaps(g.doc);
    Layer *l = g.doc.mainLayer();
    g.dlg.showDialog();
    // 40 across differs from the expected guess and 10 down equals it, so the later guess changes
    // just one of the two spin boxes.
    g.dlg.sbWidth->setValue(40);
    g.dlg.sbHeight->setValue(10);
    g.dlg.btnPreview->click();
    // 5-pixel blocks cover the line at x = 10
    ASSERT_NE(l->image().pixelIndex(10, 5), 200);
    // the layer changes: the new guess alters only the warp count
    emit g.doc.layerChanged(l);
    // A spin box given the value it already holds emits no change. The height stays at 10, so the
    // redrawing must not depend on both boxes reporting.
    ASSERT_EQ(g.dlg.sbWidth->value(), 20);
    ASSERT_EQ(g.dlg.sbHeight->value(), 10);
    EXPECT_TRUE(g.dlg.previewShown());
    // drawn again with 20 x 10 threads: 9-pixel blocks leave the line
    EXPECT_EQ(l->image().pixelIndex(10, 5), 200);
    // Both pixels lie in the block from x = 11 to 19, so they share the index of its centre.
    EXPECT_EQ(l->image().pixelIndex(11, 5), l->image().pixelIndex(15, 5));
    g.dlg.close();
}

TEST(GuessWeaveDialog, TrueColourLayerAndLayerChange)
{
    Guess g;
    g.dlg.showDialog();
    PictolDoc &doc = g.doc;
    // Replaces the document's content under the open dialog. The test sends layerChanged itself
    // afterwards, since that signal is what makes the dialog guess anew.
    trueColourDocument(doc);
    emit doc.layerChanged(doc.mainLayer());
    EXPECT_EQ(g.dlg.sbWidth->value(), 0);
    EXPECT_EQ(g.dlg.sbHeight->value(), 0);
    // With 0 x 0 threads there is nothing to preview or to add, so both buttons are locked until
    // an indexed layer returns.
    EXPECT_FALSE(g.dlg.btnOK->isEnabled());
    EXPECT_FALSE(g.dlg.btnPreview->isEnabled());
    cellDocument(doc);
    // The dialog recovers without being reopened: a new guess is made and the buttons come back.
    emit doc.layerChanged(doc.mainLayer());
    EXPECT_EQ(g.dlg.sbWidth->value(), 20);
    EXPECT_TRUE(g.dlg.btnOK->isEnabled());
}

// --- the colour count ---

namespace {

// 40 table entries of which the pixels use 0 .. 29.
std::vector<QRgb> fortyColours()
{
    std::vector<QRgb> c;
    for (int i = 0; i < 40; ++i) c.push_back(qRgb((i * 53) % 256, (i * 29 + 11) % 256, 255 - (i * 17) % 256));
    return c;
}

// An indexed layer whose 360 pixels use indices 0 to 29 out of a table of 40, so the number of
// used colours and the table size can be told apart.
struct Count {
    Count()
    {
        indexedDocument(doc, 30, 12, fortyColours(), [](int x, int y) { return (x + y) % 30; });
        undo.newDocSlot();
    }
    PictolDoc doc{nullptr};
    PictolUnRedo undo{&doc, nullptr, nullptr};
    ColNumDlg dlg{nullptr, "color num dialog", &doc};
};

}  // namespace

TEST(ColNumDlg, IndexedLayerShowsUsedAndProposesTheTable)
{
    Count c;
    c.dlg.showDialog();
    EXPECT_TRUE(c.doc.protectLayer());
    // The label shows the colours the pixels use, while the spin box proposes the size of the
    // table, 40, including the ten unused entries.
    EXPECT_EQ(c.dlg.lbNum->text(), "30");
    EXPECT_EQ(c.dlg.sbMaxVal->value(), 40);
    // isHidden asks for the widget's own state, so the result does not depend on whether its
    // parents are on the screen.
    EXPECT_TRUE(c.dlg.cbDither->isHidden());
    EXPECT_TRUE(c.dlg.sbNoise->isHidden());
    // more entries than the table: random colours added, pixels unchanged
    const Snapshot before = snap(c.doc.mainLayer());
    // Ten entries more than the table has. They go behind the existing 40, so the indices in the
    // pixels keep their meaning.
    c.dlg.sbMaxVal->setValue(50);
    c.dlg.btnOk->click();
    EXPECT_FALSE(c.dlg.isVisible());
    EXPECT_FALSE(c.doc.protectLayer());
    const Snapshot after = snap(c.doc.mainLayer());
    EXPECT_EQ(after.bytes, before.bytes);
    // Must hold before the next comparison, which walks 40 entries of the new table and would run
    // past the end of a shorter one.
    ASSERT_EQ(after.table.size(), 50u);
    EXPECT_TRUE(std::equal(before.table.begin(), before.table.end(), after.table.begin()));
    EXPECT_EQ(c.undo.undoStack().size(), 1u);
}

TEST(ColNumDlg, PreviewThenCancelKeepsTheLayerAndTheValue)
{
    Count c;
    c.dlg.showDialog();
    const Snapshot before = snap(c.doc.mainLayer());
    c.dlg.btnPreview->click();
    EXPECT_EQ(c.dlg.btnPreview->text(), messageText(26));
    c.dlg.sbMaxVal->setValue(8);  // refreshes the preview
    EXPECT_EQ(c.doc.mainLayer()->image().colorTableCount(), 8);
    c.dlg.btnPreview->click();
    // Table and pixels both come back: the reduction to eight colours changed the table as well,
    // which the snapshot includes.
    EXPECT_EQ(snap(c.doc.mainLayer()), before);
    EXPECT_EQ(c.dlg.sbMaxVal->value(), 8) << "the spin box keeps the previewed value";
    EXPECT_EQ(c.dlg.btnPreview->text(), messageText(158));
    // preview, then Cancel
    c.dlg.btnPreview->click();
    c.dlg.btnCancel->click();
    EXPECT_EQ(snap(c.doc.mainLayer()), before);
    EXPECT_EQ(c.dlg.sbMaxVal->value(), 8);
    // Previews and their withdrawal leave no trace in the undo history, however often they are
    // repeated.
    EXPECT_TRUE(c.undo.undoStack().empty());
    // preview, then OK: the previewed count stays, with one undo record
    c.dlg.showDialog();
    // Opening the dialog proposes a value of its own again, so the 8 has to be entered anew.
    c.dlg.sbMaxVal->setValue(8);
    c.dlg.btnPreview->click();
    c.dlg.btnOk->click();
    EXPECT_EQ(c.doc.mainLayer()->image().colorTableCount(), 8);
    // One record, although the reduction was first shown as a preview and then accepted.
    EXPECT_EQ(c.undo.undoStack().size(), 1u);
    EXPECT_FALSE(c.doc.mainLayer()->previewPending());
    // The undo step has to go back to the state before the preview, not to the previewed picture
    // that was on the layer when OK was pressed.
    c.undo.undoStep();
    EXPECT_EQ(snap(c.doc.mainLayer()), before) << "undone";
}

TEST(ColNumDlg, TrueColourLayerDitherAndNoise)
{
    Count c;
    trueColourDocument(c.doc);
    c.dlg.showDialog();
    // Used colours are not counted for a true-colour layer; a text takes the place of the number,
    // and the proposal is 256.
    EXPECT_EQ(c.dlg.lbNum->text(), messageText(613));
    EXPECT_EQ(c.dlg.sbMaxVal->value(), 256);
    EXPECT_FALSE(c.dlg.cbDither->isHidden());
    c.dlg.sbNoise->setValue(30);
    // Dithering and noise exclude each other: ticking the box sets the noise from 30 to 0 and
    // locks its controls.
    c.dlg.cbDither->setChecked(true);
    EXPECT_EQ(c.dlg.sbNoise->value(), 0);
    EXPECT_FALSE(c.dlg.sbNoise->isEnabled());
    EXPECT_FALSE(c.dlg.lbNoise->isEnabled());
    c.dlg.cbDither->setChecked(false);
    EXPECT_TRUE(c.dlg.sbNoise->isEnabled());
    // The earlier 30 is not remembered when dithering is switched off again.
    EXPECT_EQ(c.dlg.sbNoise->value(), 0);
    c.dlg.sbMaxVal->setValue(6);
    c.dlg.btnOk->click();
    // Accepting turns the layer into an indexed one. The limit of 6 is an upper bound, so fewer
    // colours are allowed.
    EXPECT_EQ(c.doc.mainLayer()->image().type(), 1);
    EXPECT_LE(c.doc.mainLayer()->image().colorTableCount(), 6);
}

// --- the colour reduction ---

namespace {

// Entries with R + G + B at and around the threshold boundaries.
const std::vector<QRgb> kBW = {qRgb(0, 0, 0),     qRgb(128, 128, 127), qRgb(128, 128, 128), qRgb(200, 100, 85),
                               qRgb(255, 255, 254), qRgb(255, 255, 255), qRgb(10, 250, 124)};

// A 14 x 6 layer in which pixel (x, y) has entry (x + 3 y) % 7 of kBW. In row 0 the first seven
// pixels show the entries in order, which the colour checks use.
struct Reduce {
    Reduce()
    {
        indexedDocument(doc, 14, 6, kBW, [](int x, int y) { return (x + 3 * y) % 7; });
        undo.newDocSlot();
    }
    // The slider released at v (it reports only on release).
    void release(int v)
    {
        // Imitates a drag: positions set while the slider is down are not taken over, and letting
        // go hands the last one to the dialog. A plain setValue would skip the held state.
        dlg.sldBW->setSliderDown(true);
        dlg.sldBW->setSliderPosition(v);
        dlg.sldBW->setSliderDown(false);
    }
    PictolDoc doc{nullptr};
    PictolUnRedo undo{&doc, nullptr, nullptr};
    ReduceColorDlg dlg{nullptr, "reduce color dialog", &doc, nullptr, nullptr};
};

}  // namespace

TEST(ReduceColorDlg, BlackAndWhiteByThreshold)
{
    struct Case {
        int threshold;
        // An entry turns white when R + G + B is at least three times the threshold. At 128 the
        // limit is 384, so 383 goes black and 384 white; at 255 it is 765, which pure white alone
        // reaches; at 0 all entries pass.
        std::vector<bool> white;  // per entry of kBW
    } cases[] = {
        {0, {true, true, true, true, true, true, true}},
        {128, {false, false, true, true, true, true, true}},  // sums 383, 384 and 385 against 384
        {255, {false, false, false, false, false, true, false}},
    };
    for (const Case &c : cases) {
        Reduce r;
        r.dlg.showDialog();
        r.dlg.rbBW->click();
        // Asks whether the box would be visible within the dialog, independent of the state of the
        // windows around it.
        EXPECT_TRUE(r.dlg.gbBWSet->isVisibleTo(&r.dlg));
        EXPECT_FALSE(r.dlg.gbColTab->isVisibleTo(&r.dlg));
        r.release(c.threshold);
        EXPECT_EQ(r.dlg.gbBWSet->title(), QStringLiteral("%1 : %2").arg(messageText(180)).arg(c.threshold));
        const Snapshot before = snap(r.doc.mainLayer());
        r.dlg.btnOk->click();
        const Layer *l = r.doc.mainLayer();
        int wrong = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 14; ++x) {
                const bool white = c.white[size_t((x + 3 * y) % 7)];
                // The alpha byte is forced to opaque on the pixel side, so just the colour
                // decides.
                wrong += (l->image().pixel(x, y) | 0xff000000) != (white ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            }
        EXPECT_EQ(wrong, 0) << "threshold " << c.threshold;
        // the final change merges equal entries
        const std::vector<QRgb> t = table(l);
        // If the set is as large as the table, no colour occurs twice. At threshold 0 all seven
        // entries become white, so leaving the table alone would give seven equal ones.
        EXPECT_EQ(std::set<QRgb>(t.begin(), t.end()).size(), t.size()) << "threshold " << c.threshold;
        EXPECT_EQ(r.undo.undoStack().size(), 1u);
        r.undo.undoStep();
        EXPECT_EQ(snap(r.doc.mainLayer()), before) << "undone";
    }
}

TEST(ReduceColorDlg, SliderReportsOnReleaseAndPreviewTwiceRestores)
{
    Reduce r;
    r.dlg.showDialog();
    EXPECT_TRUE(r.doc.protectLayer());
    EXPECT_TRUE(r.dlg.isActive());
    r.dlg.rbBW->click();
    const Snapshot before = snap(r.doc.mainLayer());
    r.dlg.btnPreview->click();
    ASSERT_TRUE(r.dlg.previewShown());
    EXPECT_EQ(r.dlg.btnPreview->text(), messageText(26));
    // Entry 2 is (128, 128, 128), whose sum 384 exactly meets the limit 3 * 128.
    EXPECT_EQ(r.doc.mainLayer()->image().color(2), qRgb(255, 255, 255)) << "384 at 128 is white";
    // dragging does not re-preview
    r.dlg.sldBW->setSliderDown(true);
    r.dlg.sldBW->setSliderPosition(200);
    // While the slider is held the dialog keeps its old threshold, so a drag does not recompute
    // the picture at each step.
    EXPECT_EQ(r.dlg.threshold(), 128);
    EXPECT_EQ(r.doc.mainLayer()->image().color(2), qRgb(255, 255, 255));
    r.dlg.sldBW->setSliderDown(false);
    EXPECT_EQ(r.dlg.threshold(), 200);
    // At 200 the limit is 600, so the same entry with its 384 now turns black.
    EXPECT_EQ(r.doc.mainLayer()->image().color(2), qRgb(0, 0, 0)) << "re-previewed on release";
    r.dlg.btnPreview->click();
    EXPECT_FALSE(r.dlg.previewShown());
    EXPECT_EQ(r.dlg.btnPreview->text(), messageText(158));
    EXPECT_EQ(snap(r.doc.mainLayer()), before);
    // closing with a preview restores the layer and ends the protection
    r.dlg.btnPreview->click();
    r.dlg.btnCancel->click();
    EXPECT_EQ(snap(r.doc.mainLayer()), before);
    // Cancel has to do three things here: restore the layer, lift the protection and mark the
    // dialog inactive, all without leaving an undo record.
    EXPECT_FALSE(r.doc.protectLayer());
    EXPECT_FALSE(r.dlg.isActive());
    EXPECT_TRUE(r.undo.undoStack().empty());
}

TEST(ReduceColorDlg, MarksFromThePalettePageAndColourPreview)
{
    Reduce r;
    r.dlg.showDialog();
    ColorPalette *view = r.dlg.paletteView();
    EXPECT_EQ(view->colorCount(), 7);
    // The view knows all seven colours of the layer but shows the marked ones, so a fresh dialog
    // shows none.
    EXPECT_EQ(view->shownCount(), 0) << "no entry marked";
    // Preview with no mark does nothing
    r.dlg.btnPreview->click();
    EXPECT_FALSE(r.dlg.previewShown());
    r.dlg.showColor(0);
    // Entries 0 and 5 are pure black and pure white, the two target colours of the following
    // preview.
    r.dlg.showColor(5);
    EXPECT_EQ(view->shownCount(), 2);
    const Snapshot before = snap(r.doc.mainLayer());
    r.dlg.btnPreview->click();
    ASSERT_TRUE(r.dlg.previewShown());
    // every colour goes to the nearer of black and white
    const Layer *l = r.doc.mainLayer();
    // In row 0 pixel x carries entry x, so these three pixels are entries 0, 1 and 4.
    EXPECT_EQ(l->image().pixel(0, 0) | 0xff000000, qRgb(0, 0, 0));
    EXPECT_EQ(l->image().pixel(1, 0) | 0xff000000, qRgb(255, 255, 255));  // 128,128,127: 48642 against 48897
    EXPECT_EQ(l->image().pixel(4, 0) | 0xff000000, qRgb(255, 255, 255));
    // The marks are frozen while the preview is on; accepting a new one would leave the picture
    // out of step with the list.
    r.dlg.showColor(2);
    EXPECT_EQ(view->shownCount(), 2) << "no marks while a preview is shown";
    r.dlg.btnPreview->click();
    EXPECT_EQ(snap(r.doc.mainLayer()), before);
    r.dlg.rbBW->click();
    r.dlg.showColor(2);
    EXPECT_EQ(view->shownCount(), 2) << "no marks in black-and-white mode";
    r.dlg.rbColor->click();
    // the Delete key unmarks the selected entry
    view->setColorPos(0);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Delivered straight to the view, so the test needs no keyboard focus. Two marks were left,
    // and deleting the selected one leaves one.
    QCoreApplication::sendEvent(view, &del);
    EXPECT_EQ(view->shownCount(), 1);
    // Clear unmarks all
    r.dlg.btnClear->click();
    EXPECT_EQ(view->shownCount(), 0);
}

TEST(ReduceColorDlg, TrueColourLayerLeavesBlackAndWhiteMode)
{
    Reduce r;
    r.dlg.showDialog();
    EXPECT_TRUE(r.dlg.rbBW->isEnabled());
    EXPECT_TRUE(r.dlg.gbDither->isHidden());
    r.dlg.rbBW->click();
    EXPECT_EQ(r.dlg.mode(), 1);
    // The layer is exchanged while black-and-white mode is active. That mode is not offered for
    // true colour, so the dialog must fall back to mode 0 by itself.
    trueColourDocument(r.doc);
    emit r.doc.layerChanged(r.doc.mainLayer());
    EXPECT_EQ(r.dlg.mode(), 0);
    EXPECT_TRUE(r.dlg.rbColor->isChecked());
    EXPECT_FALSE(r.dlg.rbBW->isEnabled());
    // The dither choice appears for true-colour layers and was hidden for the indexed one above.
    EXPECT_FALSE(r.dlg.gbDither->isHidden());
    EXPECT_TRUE(r.dlg.gbColTab->isVisibleTo(&r.dlg));
}

TEST(ReduceColorDlg, PaletteFilesAndTheBell)
{
    Reduce r;
    qtest::TempDir tmp;
    // a palette picture of three colours, and a true-colour picture
    const QString pal = QString::fromStdString(tmp.file("palette.png"));
    const QString rgb = QString::fromStdString(tmp.file("rgb.png"));
    {
        // One pixel for each palette entry, so all three colours are in use in the saved picture.
        QImage p(3, 1, QImage::Format_Indexed8);
        p.setColorTable({qRgb(250, 0, 0), qRgb(0, 240, 0), qRgb(0, 0, 230)});
        for (int i = 0; i < 3; ++i) p.setPixel(i, 0, uint(i));
        ASSERT_TRUE(p.save(pal));
        QImage t(4, 4, QImage::Format_RGB32);
        t.fill(qRgb(20, 40, 60));
        ASSERT_TRUE(t.save(rgb));
    }
    r.dlg.showDialog();
    r.dlg.showColor(1);
    r.dlg.btnPreview->click();
    // Taken with the preview on: a file that cannot serve as a palette must leave even the
    // previewed pixels as they are.
    const Snapshot preview = snap(r.doc.mainLayer());
    // An empty name, a file that does not exist and a picture without a colour table. After each,
    // the palette still comes from the layer and the one mark is kept.
    for (QString bad : {QString(), QString::fromStdString(tmp.file("missing.png")), rgb}) {
        r.dlg.loadPalette(bad);
        EXPECT_TRUE(r.dlg.paletteFromLayer()) << bad.toStdString();
        EXPECT_EQ(r.dlg.paletteView()->shownCount(), 1);
        EXPECT_EQ(snap(r.doc.mainLayer()), preview);
    }
    // a palette loaded during the preview re-previews with its colours
    QString path = pal;
    r.dlg.loadPalette(path);
    EXPECT_FALSE(r.dlg.paletteFromLayer());
    // All entries of a loaded palette count as marked at once, in contrast to the layer's own
    // palette, which starts with none.
    EXPECT_EQ(r.dlg.paletteView()->shownCount(), 3);
    EXPECT_TRUE(r.dlg.previewShown());
    // Compared as sets, because the order of the entries in the resulting table does not matter
    // here.
    const std::vector<QRgb> t = table(r.doc.mainLayer());
    EXPECT_EQ(std::set<QRgb>(t.begin(), t.end()),
              (std::set<QRgb>{qRgb(250, 0, 0), qRgb(0, 240, 0), qRgb(0, 0, 230)}));
    // a loaded palette takes no marks from the palette page
    r.dlg.btnClear->click();
    r.dlg.showColor(0);
    EXPECT_EQ(r.dlg.paletteView()->shownCount(), 0);
    // the browser's colour map applies at once, with one undo record
    r.dlg.loadPaletteOK(path);
    EXPECT_FALSE(r.dlg.cbDithering->isChecked());
    // This call needs no OK button: the change is final, with its undo record made and no preview
    // left pending.
    EXPECT_EQ(r.undo.undoStack().size(), 1u);
    EXPECT_FALSE(r.doc.mainLayer()->previewPending());
}

TEST(ReduceColorDlg, PaletteFromTheFileDialogAndTheBrowser)
{
    qtest::TempDir tmp;
    const QString folder = QString::fromStdString(tmp.path());
    QDir(folder).mkdir("palettes");
    const QString pal = folder + "/palettes/two.png";
    QImage p(2, 1, QImage::Format_Indexed8);
    p.setColorTable({qRgb(250, 10, 0), qRgb(0, 10, 250)});
    p.setPixel(0, 0, 0);
    p.setPixel(1, 0, 1);
    ASSERT_TRUE(p.save(pal));
    PictolDoc doc(nullptr);
    sixColourDocument(doc);
    QFileDialog files(nullptr, "fileDialog");
    // Qt's own file dialog is required, as a native one could not be driven by selectFile and
    // accept from the test.
    files.setOption(QFileDialog::DontUseNativeDialog);
    IconViewDlg browser(nullptr, "browser", &doc);
    ReduceColorDlg dlg(nullptr, "reduce color dialog", &doc, &files, &browser);
    dlg.showDialog();
    // the file dialog: its title, then the chosen file is loaded and its
    // folder offered next time
    QString title;
    // The click on Load blocks in the file dialog's own event loop. A timer set beforehand fires
    // inside that loop, where it reads the title, chooses the file and closes the dialog.
    QTimer::singleShot(0, &files, [&] {
        title = files.windowTitle();
        files.selectFile(pal);
        // accept is protected in QFileDialog but public in QDialog. Calling it through the base
        // class compiles, and as it is virtual the file dialog's version still runs.
        static_cast<QDialog &>(files).accept();
    });
    dlg.btnLoad->click();
    EXPECT_EQ(title, messageText(61));
    EXPECT_EQ(dlg.paletteFile(), pal);
    // Compared as directories and not as strings, so a trailing slash makes no difference.
    EXPECT_EQ(QDir(dlg.paletteDirectory()), QDir(folder + "/palettes"));
    EXPECT_EQ(dlg.paletteView()->shownCount(), 2);
    EXPECT_FALSE(dlg.paletteFromLayer());
    // the browser's three answers
    dlg.btnClear->click();
    QString path = pal;
    // The browser's signals are emitted by hand, which tests the connections the dialog makes
    // without opening the browser.
    emit browser.loadColorPImage(path);
    EXPECT_EQ(dlg.paletteView()->shownCount(), 2);
    EXPECT_EQ(doc.mainLayer()->image().colorTableCount(), 6) << "only loaded";
    // This answer loads the palette, switches dithering on and applies the result at once, whereas
    // the one before left the layer with its six colours.
    emit browser.loadColormapDitherImage(path);
    EXPECT_TRUE(dlg.cbDithering->isChecked());
    const std::vector<QRgb> t = table(doc.mainLayer());
    EXPECT_EQ(std::set<QRgb>(t.begin(), t.end()), (std::set<QRgb>{qRgb(250, 10, 0), qRgb(0, 10, 250)}));
}

TEST(ReduceColorDlg, RoseToTheNetscapePalette)
{
    if (!haveConvert()) GTEST_SKIP() << "no convert";
    qtest::TempDir tmp;
    const std::string rose = tmp.file("rose.png"), net = tmp.file("netscape.png");
    ASSERT_EQ(qtest::run({"convert", "rose:", "-type", "TrueColor", "PNG24:" + rose}), 0);
    ASSERT_EQ(qtest::run({"convert", "netscape:", "-type", "Palette", "PNG8:" + net}), 0);
    const std::string magickPlain = tmp.file("plain.png");
    // The reference without dithering maps each pixel to its nearest palette colour, so the set of
    // colours used can be compared exactly.
    ASSERT_EQ(qtest::run({"convert", "rose:", "-dither", "None", "-remap", "netscape:", magickPlain}), 0);
    std::set<QRgb> expected;
    for (const auto &e : magickHistogram(magickPlain)) expected.insert(e.first);
    // Catches a histogram that came back empty or nearly so, with which the later comparison would
    // be worthless.
    ASSERT_GT(expected.size(), 5u);
    const std::map<QRgb, long> source = magickHistogram(rose);
    // Channel sums weighted by the pixel counts; they are divided by the total further down to
    // give the mean colour of the source.
    double mean[3] = {0, 0, 0};
    long total = 0;
    for (const auto &e : source) {
        mean[0] += double(qRed(e.first)) * e.second, mean[1] += double(qGreen(e.first)) * e.second;
        mean[2] += double(qBlue(e.first)) * e.second;
        total += e.second;
    }
    // The picture has 70 x 46 pixels, so a histogram line that was not understood would show up as
    // a missing count.
    ASSERT_EQ(total, 70 * 46);
    // Programs spread the dithering error differently, so the dithered run cannot be compared
    // colour by colour. It is held to the mean of the source instead, within 2 levels per channel.
    for (bool dither : {false, true}) {
        Reduce r;
        ASSERT_TRUE(openDocument(r.doc, QString::fromStdString(rose)));
        ASSERT_EQ(r.doc.mainLayer()->image().type(), 2);
        r.dlg.showDialog();
        QString path = QString::fromStdString(net);
        r.dlg.loadPalette(path);
        // Confirms that the whole palette was loaded and marked before the reduction is judged.
        ASSERT_EQ(r.dlg.paletteView()->shownCount(), 216);
        r.dlg.cbDithering->setChecked(dither);
        r.dlg.btnOk->click();
        const Layer *l = r.doc.mainLayer();
        ASSERT_EQ(l->image().type(), 1);
        const std::vector<QRgb> px = pixels(l);
        if (!dither) {
            EXPECT_EQ(std::set<QRgb>(px.begin(), px.end()), expected) << "the colours ImageMagick's remap uses";
        } else {
            double m[3] = {0, 0, 0};
            for (QRgb p : px) m[0] += qRed(p), m[1] += qGreen(p), m[2] += qBlue(p);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[k] / double(px.size()), mean[k] / total, 2.0) << "channel " << k;
        }
    }
}

// --- the colour remap ---

TEST(ShowColorRemap, IndexMapAndRows)
{
    struct Case {
        const char *what;
        // Each row names the main colour and then the colours mapped to it, in the order in which
        // the test enters them.
        std::vector<std::pair<int, std::vector<int>>> rows;  // main colour, colours
        // Just the entries that differ from the identity; the loop below expects any index missing
        // here to map to itself.
        std::map<int, int> changed;                         // entries off the identity
    } cases[] = {
        {"no row: identity", {}, {}},
        {"two rows", {{3, {0, 7}}, {200, {255, 1}}}, {{0, 3}, {7, 3}, {255, 200}, {1, 200}}},
        {"a colour in two rows takes the last", {{4, {9}}, {5, {9, 6}}}, {{9, 5}, {6, 5}}},
    };
    for (const Case &c : cases) {
        ShowColorRemap t(nullptr, "colRemap");
        for (const auto &row : c.rows) {
            // A new main colour becomes the current row, and the colours inserted next go to that
            // row.
            t.insertMainColor(row.first);
            for (int n : row.second) t.insertNodeColor(n);
        }
        unsigned char map[256];
        // Fills all 256 entries even when the table is empty, which is why the untouched array can
        // be passed in.
        t.buildRemap(map);
        for (int i = 0; i < 256; ++i) {
            const auto it = c.changed.find(i);
            EXPECT_EQ(map[i], it == c.changed.end() ? i : it->second) << c.what << " entry " << i;
        }
    }
    ShowColorRemap t(nullptr, "colRemap");
    t.insertNodeColor(4);
    EXPECT_EQ(t.rowCount(), 0) << "no row to add to";
    t.insertMainColor(3);
    t.insertMainColor(8);
    t.insertMainColor(3);
    EXPECT_EQ(t.rowCount(), 2) << "a main colour picked twice";
    // Picking 3 a second time makes no new row but selects the existing one, so the colours that
    // follow go there.
    EXPECT_EQ(t.currentRow(), 0);
    t.insertNodeColor(5);
    t.insertNodeColor(5);
    EXPECT_EQ(t.rows().at(0)->count, 1) << "a colour added twice";
    // Offers all 256 indices, including 5, which is already there, and the row's own main colour
    // 3. The count ends at 256, so duplicates are dropped and the row is not overrun.
    for (int i = 0; i < 256; ++i) t.insertNodeColor(i);
    EXPECT_EQ(t.rows().at(0)->count, 256);
    // A row is 60 pixels for the main colour and the arrow plus 30 for each mapped colour, 27
    // high, and rows start 32 pixels apart. Two rows make the contents 2 * 32 = 64 high.
    EXPECT_EQ(t.rowRect(0), QRect(0, 0, 30 * 256 + 60, 27));
    EXPECT_EQ(t.rowRect(1), QRect(0, 32, 60, 27));
    EXPECT_EQ(t.contentsSize(), QSize(30 * 256 + 60, 64));
    t.removeMainColorPos(0);
    EXPECT_EQ(t.contentsSize(), QSize(30 * 256 + 60, 64)) << "the contents only grow";
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.rows().at(0)->mainColor, 8);
    t.reset();
    // Unlike removing a row, a reset also takes the contents size back to nothing.
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_EQ(t.contentsSize(), QSize(0, 0));
}

TEST(ShowColorRemap, PressesAndTheRowMenu)
{
    // Two rows are set up: 4 and 6 mapped to 2, then 7 mapped to 3. The row entered last is the
    // current one.
    ShowColorRemap t(nullptr, "colRemap");
    QRgb colours[8];
    for (int i = 0; i < 8; ++i) colours[i] = qRgb(30 * i, 255 - 30 * i, 15 * i);
    t.setColors(colours, 8);
    t.insertMainColor(2);
    t.insertNodeColor(4);
    t.insertNodeColor(6);
    t.insertMainColor(3);
    t.insertNodeColor(7);
    EXPECT_EQ(t.rowMenu()->objectName(), "rMenu");
    ASSERT_EQ(t.rowMenu()->actions().size(), 1);
    EXPECT_EQ(t.rowMenu()->actions().front()->text(), messageText(624));
    QSignalSpy node(&t, &ShowColorRemap::nodeColorSig), removed(&t, &ShowColorRemap::colorRemoved);
    const auto press = [&](int x, int y, Qt::MouseButton b = Qt::LeftButton) {
        // The event goes directly to the contents handler, so x and y are contents coordinates and
        // no scrolling comes into play.
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, y), QPointF(x, y), b, b, Qt::NoModifier);
        t.contentsMousePressEvent(&e);
    };
    press(5, 5);  // main colour of row 0
    EXPECT_EQ(t.currentRow(), 0);
    press(35, 5);   // the arrow
    press(125, 5);  // right of the last colour
    press(5, 70);   // below the rows
    // None of these presses hits a mapped colour. The colours of row 0 start at x = 60 in steps of
    // 30, so x = 125 is already behind the second, and y = 70 is below the two rows of 32.
    EXPECT_EQ(node.count(), 0);
    // (95 - 60) / 30 = 1, the second colour. Removing it gives its index back through nodeColorSig
    // and announces the change once through colorRemoved.
    press(95, 5, Qt::RightButton);  // the second mapped colour, 6, with any button
    ASSERT_EQ(node.count(), 1);
    EXPECT_EQ(node.at(0).at(0).toInt(), 6);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(t.rows().at(0)->count, 1);
    // the row menu removes the current row, giving its colours back in order
    press(5, 40);
    EXPECT_EQ(t.currentRow(), 1);
    // Works on the row made current by the press before it. The row's one colour, 7, is given
    // back, and the selection moves to the row that is left.
    t.rMenuClicked(0);
    EXPECT_EQ(node.count(), 2);
    EXPECT_EQ(node.at(1).at(0).toInt(), 7);
    EXPECT_EQ(t.currentRow(), 0);
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_EQ(removed.count(), 2);
}

TEST(ShowColorRemap, NumbersFollowTheFirstPaletteColour)
{
    ShowColorRemap t(nullptr, "colRemap");
    QRgb colours[2] = {qRgb(20, 20, 30), qRgb(230, 220, 210)};
    t.setColors(colours, 2);
    t.insertMainColor(0);
    t.insertNodeColor(1);
    // Draws the table into an image of its own, so the cells can be compared pixel by pixel
    // without a window.
    const auto draw = [&] {
        QImage img(120, 32, QImage::Format_RGB32);
        QPainter p(&img);
        t.drawContents(&p, img.rect());
        return img;
    };
    // The expected cell is drawn with the same font and alignment as the number in the table, so
    // the comparison does not depend on which font is installed.
    const auto text = [](const QString &s, QRgb ground, QColor pen) {
        QImage img(27, 27, QImage::Format_RGB32);
        img.fill(ground);
        QPainter p(&img);
        p.setPen(pen);
        p.drawText(img.rect(), Qt::AlignCenter, s);
        return img;
    };
    for (int first : {0, 1}) {
        // The number shown is the table index plus this setting. It belongs to the whole program,
        // so it is put back to 0 after the loop for the tests that follow.
        settingsStore().v[SK_FIRST_PALETTE_COLOR].i = first;
        const QImage img = draw();
        // the mapped colour's plain cell at x = 60 shows "1 + first" in black
        EXPECT_EQ(img.copy(60, 0, 27, 27), text(QString::number(1 + first), colours[1], Qt::black)) << first;
    }
    settingsStore().v[SK_FIRST_PALETTE_COLOR].i = 0;
}

namespace {

// Six colours; the pixels use 0 .. 4 (entry 5 unused).
struct Remap {
    Remap()
    {
        indexedDocument(doc, 10, 6, std::vector<QRgb>(kSix, kSix + 6), [](int x, int y) { return (x + y) % 5; });
        undo.newDocSlot();
    }
    // Reads the layer as it is now, a preview included, so the tests can follow a remap while the
    // dialog is open.
    int count(int index) const
    {
        int n = 0;
        const PictolImage &img = doc.mainLayer()->image();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += img.pixelIndex(x, y) == index;
        return n;
    }
    PictolDoc doc{nullptr};
    PictolUnRedo undo{&doc, nullptr, nullptr};
    ColorRemapDialog dlg{nullptr, "color remap dialog", &doc};
};

}  // namespace

TEST(ColorRemapDialog, PreviewOkAndTheUnchangedTable)
{
    Remap m;
    m.dlg.showDialog();
    EXPECT_TRUE(m.dlg.isActive());
    EXPECT_TRUE(m.doc.protectLayer());
    ColorPalette *sel = m.dlg.selectionPalette();
    EXPECT_EQ(sel->colorCount(), 6);
    // The palette holds six entries but offers the five that pixels use; entry 5 has nothing to
    // remap.
    EXPECT_EQ(sel->shownCount(), 5) << "the used colours";
    const Snapshot before = snap(m.doc.mainLayer());
    // a pick in the selection palette without a row is ignored
    m.dlg.insertNodeColor(0, 3);
    EXPECT_EQ(sel->shownCount(), 5);
    m.dlg.insertMainColor(1);
    m.dlg.insertNodeColor(kSix[3], 3);
    // A colour given to a row is no longer offered, so through the palette it cannot be assigned
    // to two rows.
    EXPECT_EQ(sel->shownCount(), 4) << "3 is taken";
    m.dlg.btnPreview->click();
    EXPECT_EQ(m.dlg.btnPreview->text(), messageText(26));
    EXPECT_EQ(m.count(3), 0);
    // The 12 pixels of colour 3 have joined the 12 of colour 1.
    EXPECT_EQ(m.count(1), 24);
    // a colour added during the preview re-previews
    m.dlg.insertNodeColor(kSix[4], 4);
    // Adding the second colour updates the shown preview without another click: 12 + 12 + 12 = 36
    // pixels of colour 1.
    EXPECT_EQ(m.count(4), 0);
    EXPECT_EQ(m.count(1), 36);
    m.dlg.btnOk->click();
    EXPECT_FALSE(m.dlg.isVisible());
    EXPECT_FALSE(m.doc.protectLayer());
    EXPECT_EQ(m.count(1), 36) << "OK keeps the previewed pixels";
    // A remap changes pixel indices alone. Colours 3 and 4 stay in the table although no pixel
    // uses them any more.
    EXPECT_EQ(table(m.doc.mainLayer()), before.table) << "the colour table stays";
    EXPECT_FALSE(m.doc.mainLayer()->previewPending());
    EXPECT_EQ(m.undo.undoStack().size(), 1u);
    m.undo.undoStep();
    // The record must hold the layer from before the preview, since the remapped pixels were
    // already on the layer when OK was pressed.
    EXPECT_EQ(snap(m.doc.mainLayer()), before);
}

TEST(ColorRemapDialog, RemovedRowGivesItsColoursBackAndCloseRestores)
{
    Remap m;
    m.dlg.showDialog();
    ColorPalette *sel = m.dlg.selectionPalette();
    const Snapshot before = snap(m.doc.mainLayer());
    m.dlg.insertMainColor(0);
    m.dlg.insertNodeColor(kSix[2], 2);
    m.dlg.insertMainColor(4);
    m.dlg.insertNodeColor(kSix[3], 3);
    m.dlg.btnPreview->click();
    EXPECT_EQ(m.count(2), 0);
    EXPECT_EQ(m.count(3), 0);
    // Five used colours less the two that are taken by the rows.
    EXPECT_EQ(sel->shownCount(), 3);
    // Removing the first row gives colour 2 back to the palette and redraws the preview, while 3
    // stays mapped to 4 by the remaining row.
    m.dlg.remapTable()->removeMainColorPos(0);
    EXPECT_EQ(sel->shownCount(), 4) << "2 is available again";
    EXPECT_EQ(m.count(2), 12) << "re-previewed without the row";
    EXPECT_EQ(m.count(3), 0);
    // closing the window instead of OK restores the layer
    m.dlg.close();
    EXPECT_EQ(snap(m.doc.mainLayer()), before);
    EXPECT_FALSE(m.doc.protectLayer());
    // Closing the window counts as a cancel, so no record may be left behind.
    EXPECT_TRUE(m.undo.undoStack().empty());
    // a new opening starts with an empty table
    m.dlg.showDialog();
    // Rows from the closed session are not carried over, and with them gone all five used colours
    // are offered again.
    EXPECT_EQ(m.dlg.remapTable()->rowCount(), 0);
    EXPECT_EQ(sel->shownCount(), 5);
}

TEST(ColorRemapDialog, TrueColourLayerIsNotRemapped)
{
    Remap m;
    trueColourDocument(m.doc);
    m.dlg.showDialog();
    const Snapshot before = snap(m.doc.mainLayer());
    m.dlg.insertMainColor(1);
    // Entered in the table directly, so there is a real remap pending. The value 20 occurs as a
    // red byte at x = 1, so a remap applied to the bytes would show in the snapshot.
    m.dlg.remapTable()->insertNodeColor(20);
    m.dlg.btnOk->click();
    EXPECT_EQ(snap(m.doc.mainLayer()), before) << "RGB bytes are no palette indices";
}

// --- the histograms ---

TEST(Histogram, LabelsTruncateTheShare)
{
    // The first palette colour is added to the index. The share is cut to one decimal, not
    // rounded: 2 of 3 gives 66.6, and 1 of 1999, about 0.05 percent, gives 0. A share without a
    // fraction is written without a decimal.
    struct Case {
        int index, first;
        std::int64_t count, total;
        const char *label;
    } cases[] = {
        {0, 0, 60, 60, "0(100%)\n60"},  {2, 0, 1, 3, "2(33.3%)\n1"},   {2, 0, 2, 3, "2(66.6%)\n2"},
        {0, 1, 1, 3, "1(33.3%)\n1"},    {255, 1, 1, 8, "256(12.5%)\n1"}, {7, 0, 1, 1999, "7(0%)\n1"},
    };
    for (const Case &c : cases) {
        settingsStore().v[SK_FIRST_PALETTE_COLOR].i = c.first;
        EXPECT_EQ(histogramLabel(c.index, c.count, c.total).toStdString(), c.label);
    }
    // The setting is shared by the whole program, so it goes back to 0 for the tests that follow.
    settingsStore().v[SK_FIRST_PALETTE_COLOR].i = 0;
}

TEST(Histogram, CountsAgainstImageMagick)
{
    if (!haveConvert()) GTEST_SKIP() << "no convert";
    std::vector<QRgb> colours;
    // Red alone makes the nine colours distinct, so a count found by colour belongs to exactly one
    // table entry.
    for (int i = 0; i < 9; ++i) colours.push_back(qRgb(25 * i + 3, 250 - 27 * i, (i * 71) % 256));
    std::mt19937 rng(76);
    std::vector<int> px(size_t(37 * 23));
    // A third of the draws give 0 outright and the others give it once in nine, about 41 percent
    // in all against 7 for each other entry. Entry 0 is thus clearly the most frequent.
    for (int &v : px) v = int(rng() % 9) < 3 ? 0 : int(rng() % 9);  // entry 0 most used
    PictolDoc doc(nullptr);
    indexedDocument(doc, 37, 23, colours, [&](int x, int y) { return px[size_t(y * 37 + x)]; });
    qtest::TempDir tmp;
    const std::string file = tmp.file("random.png");
    ASSERT_TRUE(doc.mainLayer()->image().save(QString::fromStdString(file)));
    const std::map<QRgb, long> magick = magickHistogram(file);
    HistogramDlg dlg(nullptr, "HistoDlg", &doc);
    dlg.showDialog();
    ASSERT_TRUE(dlg.isActive());
    const Histogram *bars = dlg.barView();
    ASSERT_TRUE(bars->isValid());
    EXPECT_EQ(bars->total(), 37 * 23);
    // An index that no pixel used would make this larger than the number of colours ImageMagick
    // found.
    EXPECT_EQ(size_t(bars->used()), magick.size());
    for (int i = 0; i < bars->used(); ++i) {
        // order(i) is the table index at rank i and count(i) the count at that same rank. Looking
        // the colour up by index leaves the order of equal counts open.
        const auto it = magick.find(colours[size_t(bars->order(i))]);
        ASSERT_NE(it, magick.end()) << i;
        EXPECT_EQ(bars->count(i), it->second) << "rank " << i;
        if (i > 0) {
            EXPECT_LE(bars->count(i), bars->count(i - 1)) << "sorted";
        }
    }
    EXPECT_EQ(bars->order(0), 0);
    const QTabWidget *tabs = dlg.tabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), messageText(770));
    EXPECT_EQ(tabs->tabText(2), messageText(772));
    EXPECT_EQ(tabs->widget(1)->objectName(), "Histogram");
}

TEST(Histogram, ColumnAndRowSampling)
{
    PictolDoc doc(nullptr);
    // 100 x 10: row y of colour y, column 99 all colour 9
    indexedDocument(doc, 100, 10, std::vector<QRgb>(10, qRgb(1, 2, 3)),
                    [](int x, int y) { return x == 99 ? 9 : y; });
    // All ten table entries hold the same colour, so the sampling has to count by index; counting
    // by colour would throw the rows together.
    const PictolImage &img = doc.mainLayer()->image();
    // One set of counts per image column, each built from 200 samples spread over the height, so
    // the counts of a column add up to 200.
    const auto columns = sampleLineCounts(img, true, 1.0, 200);
    ASSERT_EQ(columns.size(), 100u);
    for (int k : {0, 50, 99}) {
        int sum = 0;
        for (int n : columns[size_t(k)]) sum += n;
        EXPECT_EQ(sum, 200) << k;
    }
    // 200 samples on 10 rows take each row 20 times, and in column 0 index 3 occurs in row 3
    // alone.
    EXPECT_EQ(columns[0][3], 20) << "every image row 20 times";
    EXPECT_EQ(columns[99][9], 200);
    // a drawing height lower than the image: 4 samples of 10 rows
    const auto low = sampleLineCounts(img, true, 1.0, 4);
    ASSERT_EQ(low.size(), 100u);
    // The four samples fall on rows 0, 2, 5 and 7 (2.5 and 7.5 cut down), so just those indices
    // are counted in column 0.
    EXPECT_EQ(low[0][0] + low[0][2] + low[0][5] + low[0][7], 4) << "rows trunc(r x 10 / 4)";
    // A drawing area without height gives an empty result, which also keeps the sampling from
    // dividing by zero.
    EXPECT_TRUE(sampleLineCounts(img, true, 1.0, 0).empty());
    EXPECT_TRUE(sampleLineCounts(img, true, 1.0, -3).empty());
    // zoom 0.5: half the columns, each from every second image column
    const auto half = sampleLineCounts(img, true, 0.5, 10);
    ASSERT_EQ(half.size(), 50u);
    EXPECT_EQ(half[49][9], 1) << "column 98, not 99";
    // rows: 10 rows across a width of 50 samples, every second column
    const auto rows = sampleLineCounts(img, false, 1.0, 50);
    ASSERT_EQ(rows.size(), 10u);
    // 50 samples over 100 columns hit the even ones, 0 to 98, where row 4 has index 4 throughout.
    EXPECT_EQ(rows[4][4], 50);
    EXPECT_EQ(rows[4][9], 0) << "column 99 is not sampled";
    const auto wide = sampleLineCounts(img, false, 1.0, 200);
    // With 200 samples each column is taken twice, the last one included.
    EXPECT_EQ(wide[4][9], 2) << "column 99 twice";
    // the views clamp the zoom to 1: zoom 2 keeps one line per image column
    Histogram2 view(nullptr);
    // The size is set by hand because the number of samples per line follows the view's extent, as
    // the sum at the end checks.
    view.resize(300, 150);
    view.setImage(img, 2.0, 2.0);
    EXPECT_EQ(view.zoomX(), 1.0);
    EXPECT_EQ(view.lines(), 100);
    view.setZoom(0.5, 1.0);
    EXPECT_EQ(view.lines(), 50);
    int sum = 0;
    for (int n : view.counts(10)) sum += n;
    // Whatever the zoom, the samples of one line add up to the extent it is drawn over.
    EXPECT_EQ(sum, view.extent());
}

TEST(HistogramDlg, OnlyForIndexedLayers)
{
    PictolDoc doc(nullptr);
    trueColourDocument(doc);
    HistogramDlg dlg(nullptr, "HistoDlg", &doc);
    // The test makes this connection itself, so that layerChanged reaches the dialog when it is
    // emitted further down.
    QObject::connect(&doc, &PictolDoc::layerChanged, &dlg, &HistogramDlg::layerChanged);
    dlg.showDialog();
    // On a true-colour layer the request to open is turned down without a window, and the dialog
    // does not count as active.
    EXPECT_FALSE(dlg.isActive());
    EXPECT_FALSE(dlg.isVisible());
    sixColourDocument(doc);
    dlg.showDialog();
    EXPECT_TRUE(dlg.isVisible());
    // one colour: one bar of 100 %
    indexedDocument(doc, 5, 4, {qRgb(9, 99, 199)}, [](int, int) { return 0; });
    // The new picture was put in without a signal, so the open dialog is told to read it again.
    dlg.refreshDlg();
    EXPECT_EQ(dlg.barView()->used(), 1);
    // All 5 x 4 pixels have the one colour.
    EXPECT_EQ(dlg.barView()->count(0), 20);
    dlg.zoomChanged(0.5, 0.25);
    EXPECT_EQ(dlg.columnView()->zoomX(), 0.5);
    // Four image rows at zoom 0.25 leave a single line in the row view; the column view takes the
    // first of the two factors.
    EXPECT_EQ(dlg.rowView()->lines(), 1);
    trueColourDocument(doc);
    // The open dialog has to close itself here, as the new layer has no indices to count.
    emit doc.layerChanged(doc.mainLayer());
    EXPECT_FALSE(dlg.isVisible()) << "closed on a true-colour layer";
    EXPECT_FALSE(dlg.isActive());
}

TEST(HistogramDlg, ButtonRowOpensWithAStretchOf180ThatGivesWay)
{
    // the stretch before Refresh and Close starts 180 pixels wide and
    // shrinks with the window, so the dialog can be made narrower than it
    // opens
    PictolDoc doc(nullptr);
    sixColourDocument(doc);
    HistogramDlg dlg(nullptr, "HistoDlg", &doc);
    auto *row = dlg.findChild<QHBoxLayout *>("Layout2");
    ASSERT_NE(row, nullptr);
    // The stretch is the first item of the row, and spacerItem gives null if a widget stands there
    // instead.
    QSpacerItem *stretch = row->itemAt(0)->spacerItem();
    ASSERT_NE(stretch, nullptr);
    EXPECT_EQ(stretch->sizeHint().width(), 180);
    EXPECT_TRUE(stretch->expandingDirections() & Qt::Horizontal);
    // A preferred width of 180 with a minimum of 0 is what lets the stretch give way; a fixed
    // spacer would add its 180 to the dialog's minimum width.
    EXPECT_EQ(stretch->minimumSize().width(), 0);
    EXPECT_EQ(row->indexOf(dlg.findChild<QPushButton *>("btnRefresh")), 1);
    EXPECT_EQ(row->indexOf(dlg.findChild<QPushButton *>("btnClose")), 2);
    dlg.show();
    EXPECT_EQ(dlg.size(), QSize(390, 228));
    // The dialog can shrink by more than 150 pixels from its opening width of 390, which shows
    // that the stretch does not hold it open.
    EXPECT_LT(dlg.minimumSizeHint().width(), 390 - 150);
}
