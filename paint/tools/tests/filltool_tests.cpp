// The fill tool and the magic wand on real layers: the scan-line seed fill
// against ImageMagick's flood fill and connected components on generated
// pictures, the fill options through the tool's own press, and the wand's
// selection layers.
#include "filltool.h"
#include "seedfill.h"
#include "tools_fixture.h"
#include "toolpanels.h"
#include "wandtool.h"

#include <QtGui/QBitmap>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QSpinBox>

#include <cstdlib>
#include <deque>
#include <map>
#include <random>

using namespace tooltest;

namespace {

// Registered before main() runs; GoogleTest owns the object from here on and deletes it.
const ::testing::Environment *const filltoolEnv = ::testing::AddGlobalTestEnvironment(new Environment);

// One brush folder of the test's own for the whole run: the tools keep the
// brush library they were made with.
struct BrushFolder : ::testing::Environment {
    // Made at the start of the run rather than when the object is constructed, which happens
    // during static initialisation.
    void SetUp() override { brushes = std::make_unique<BrushEnv>(); }
    void TearDown() override { brushes.reset(); }
    std::unique_ptr<BrushEnv> brushes;
};
// Environments are set up in the order of registration and torn down in reverse, so the brush
// folder goes away before the general environment above.
const ::testing::Environment *const brushEnv = ::testing::AddGlobalTestEnvironment(new BrushFolder);

// A picture from text rows: each character a colour of `colours`.
QImage textPicture(const std::vector<std::string> &rowsText, const std::map<char, QRgb> &colours)
{
    // The width is taken from the first row, so there must be at least one row and the others must
    // be as long. An unknown character makes at() throw instead of painting some default colour.
    const int h = int(rowsText.size()), w = int(rowsText[0].size());
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, colours.at(rowsText[size_t(y)][size_t(x)]));
    return img;
}

// D differs from A by 2 + 2 + 3 = 7 over the three channels, near enough to fall within a
// tolerance; F serves as the fill colour in the text tests.
const std::map<char, QRgb> kColours = {{'.', qRgb(250, 240, 230)}, {'A', qRgb(10, 20, 30)},
                                       {'B', qRgb(200, 30, 90)},   {'C', qRgb(40, 180, 60)},
                                       {'D', qRgb(12, 22, 33)},    {'F', qRgb(90, 60, 220)}};

// The picture as a layer image: true colour, or indexed with the colours in
// order of first appearance (an extra table entry may be appended).
PictolImage toPictol(const QImage &q, bool indexed, std::vector<QRgb> extra = {})
{
    // For the row "..A.." the table starts with '.' as 0 and A as 1, and the extra colours follow.
    // Tests rely on this numbering when they name an index, and on the last entry being the last
    // extra colour.
    PictolImage img;
    if (!indexed) {
        img.create(q.width(), q.height(), 24);
        for (int y = 0; y < q.height(); ++y)
            for (int x = 0; x < q.width(); ++x) {
                const QRgb c = q.pixel(x, y);
                img.setRgbPixel(x, y, qRed(c), qGreen(c), qBlue(c));
            }
        return img;
    }
    std::vector<QRgb> table;
    std::map<QRgb, int> index;
    // The alpha byte is forced on in the key, so the lookup in the second pass finds the same
    // entry. The index is the table's size before the colour is added.
    for (int y = 0; y < q.height(); ++y)
        for (int x = 0; x < q.width(); ++x)
            if (!index.count(q.pixel(x, y) | 0xff000000u)) {
                index[q.pixel(x, y) | 0xff000000u] = int(table.size());
                table.push_back(q.pixel(x, y));
            }
    // The extra colours are not entered in the map, so a repeated colour becomes a second entry
    // that no pixel uses until a test sets it.
    for (QRgb c : extra) table.push_back(c);
    img.create(q.width(), q.height(), 8);
    img.setColorCount(int(table.size()));
    for (size_t i = 0; i < table.size(); ++i) img.setColor(int(i), table[i]);
    for (int y = 0; y < q.height(); ++y)
        for (int x = 0; x < q.width(); ++x) img.setPixelIndex(x, y, index[q.pixel(x, y) | 0xff000000u]);
    return img;
}

QImage toQImage(const PictolImage &img)
{
    // Alpha is set on each pixel so the result can be compared directly with RGB32 pictures.
    QImage q(img.width(), img.height(), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) q.setPixel(x, y, img.pixel(x, y) | 0xff000000u);
    return q;
}

// The reverse of textPicture(). A colour outside the table becomes '?', so an unexpected colour
// fails the comparison and can be seen in the message.
std::vector<std::string> asText(const QImage &q)
{
    std::vector<std::string> out;
    for (int y = 0; y < q.height(); ++y) {
        std::string r;
        for (int x = 0; x < q.width(); ++x) {
            char ch = '?';
            for (const auto &[k, v] : kColours)
                if ((v & 0xffffff) == (q.pixel(x, y) & 0xffffff)) ch = k;
            r += ch;
        }
        out.push_back(r);
    }
    return out;
}

// Flat rectangles of four colours over a background: regions of every
// shape, some touching only at a corner.
QImage randomRegions(int w, int h, unsigned seed)
{
    // The standard fixes the output of mt19937, and the numbers are reduced with % instead of a
    // distribution, whose results may differ between libraries. One seed therefore gives the same
    // picture everywhere.
    std::mt19937 rng(seed);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kColours.at('.'));
    const QRgb cs[4] = {kColours.at('A'), kColours.at('B'), kColours.at('C'), kColours.at('F')};
    for (int i = 0; i < 60; ++i) {
        const int x = int(rng() % unsigned(w)), y = int(rng() % unsigned(h));
        const int rw = 1 + int(rng() % 12), rh = 1 + int(rng() % 9);
        const QRgb c = cs[rng() % 4];
        // Rectangles are cut off at the right and bottom edges, so regions also touch the border.
        for (int yy = y; yy < std::min(h, y + rh); ++yy)
            for (int xx = x; xx < std::min(w, x + rw); ++xx) img.setPixel(xx, yy, c);
    }
    // single pixels touching diagonally
    for (int i = 0; i < 40; ++i) {
        // The range stops one short of each edge, which leaves room for the partner at (x + 1, y +
        // 1); the picture must be at least 2 x 2. These pairs are what makes the 4-way and 8-way
        // results differ.
        const int x = int(rng() % unsigned(w - 1)), y = int(rng() % unsigned(h - 1));
        img.setPixel(x, y, cs[0]);
        img.setPixel(x + 1, y + 1, cs[0]);
    }
    return img;
}

// The document, draw engine, helper and the two tools with their panels.
struct Tools {
    // Each member takes pointers to earlier ones: fixture, helper, panels, their wrappers, then
    // the tools. The order of the declarations below is what makes this valid and must be kept.
    explicit Tools(const PictolImage &img)
        : fx(img), helper(fx.doc.get(), fx.draw.get()), fillPanel(nullptr, "fillProp"),
          wandPanel(nullptr, "magicWandProp", nullptr), fillPO(&fillPanel), wandPO(&wandPanel),
          fill(&helper, fx.doc.get(), 0, &fillPO), wand(&helper, fx.doc.get(), 1, &wandPO)
    {
    }
    Layer *layer() const { return fx.layer(); }
    // Calls the fill directly, past the buttons and the panel, over the whole layer with no
    // painter and no pattern. t3 is the tolerance already multiplied by three. The border colour
    // is a fixed filler, as the callers here leave border off. An invalid rectangle comes back
    // when nothing was filled.
    QRect flood(int x, int y, QRgb c, int index, bool eightWay = false, bool border = false, int t3 = 0)
    {
        return fill.floodFill(x, y, layer()->rect(), c, index, qRgb(1, 2, 3), 1, eightWay, border, t3, nullptr,
                              layer(), false, PictolImage());
    }
    // A press of the fill tool at layer pixel (x, y).
    void click(int x, int y, Qt::MouseButton b = Qt::LeftButton)
    {
        // The painter is local and ends when the function returns, so a caller may read the layer
        // straight away. The event carries the centre of the pixel as its local position.
        MaskPainter mp(layer(), 1);
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(x + 0.5, y + 0.5), QPointF(x, y), b, b, Qt::NoModifier);
        fill.mousePress(&e, &mp.p);
    }
    DocFixture fx;
    DrawHelper helper;
    FillToolProp fillPanel;
    MagicToolProp wandPanel;
    PropObject fillPO, wandPO;
    FillTool fill;
    MagicWandTool wand;
};

// Must match the rgb(1,250,7) given to ImageMagick in magickFill(). It is not among kColours, so a
// filled pixel can be told from an original one by its colour alone.
QRgb fillColour() { return qRgb(1, 250, 7); }

// ImageMagick's flood fill of the picture from (x, y) in the fill colour.
QImage magickFill(const QImage &in, int x, int y, const std::string &dir)
{
    // The files are overwritten at each call, so the result has to be loaded before the next one.
    const std::string src = dir + "/in.png", dst = dir + "/out.png";
    in.save(QString::fromStdString(src));
    const std::string draw = "color " + std::to_string(x) + "," + std::to_string(y) + " floodfill";
    // A failed run is reported but does not stop the test. The image loaded afterwards may be
    // null, and then firstDifference() answers "sizes differ".
    EXPECT_EQ(qtest::run({"convert", src, "-fuzz", "0", "-fill", "rgb(1,250,7)", "-draw", draw, dst}), 0);
    return QImage(QString::fromStdString(dst)).convertToFormat(QImage::Format_RGB32);
}

// ImageMagick's 8-connected labels: the pixels with the label of (x, y).
std::set<std::pair<int, int>> magickComponent8(const QImage &in, int x, int y, const std::string &dir)
{
    // The components come back as a grey picture whose value is the label. It is written with 16
    // bits because 8 would not hold more than 256 labels, and the threshold of 0 asks for no
    // region to be merged away for being small.
    const std::string src = dir + "/cc.png", dst = dir + "/labels.pgm";
    in.save(QString::fromStdString(src));
    EXPECT_EQ(qtest::run({"convert", src, "-define", "connected-components:area-threshold=0",
                          "-connected-components", "8", "-depth", "16", dst}),
              0);
    qtest::Raster r;
    EXPECT_TRUE(qtest::parsePnm(qtest::readFile(dst), r));
    std::set<std::pair<int, int>> out;
    // A missing or unreadable label picture ends in an empty set, which fails the caller's
    // comparison, instead of a lookup beyond the samples.
    if (r.width != in.width()) return out;
    // Samples are stored row by row with the channels together; the first channel holds the label.
    auto label = [&](int px, int py) { return r.samples[size_t(py * r.width + px) * size_t(r.channels)]; };
    const int seed = label(x, y);
    for (int py = 0; py < r.height; ++py)
        for (int px = 0; px < r.width; ++px)
            if (label(px, py) == seed) out.insert({px, py});
    return out;
}

// Turns a mask into a set of points, so it can be compared with the sets built from ImageMagick's
// output.
std::set<std::pair<int, int>> maskBits(const QImage &m)
{
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            if (maskBitAt(m, x, y)) out.insert({x, y});
    return out;
}

// The table entry of a colour on an indexed layer (0 on true colour).
int indexOf(const PictolImage &img, QRgb c)
{
    // The first entry wins when a colour occurs twice. A colour that is not there also gives 0, so
    // a caller has to know that it exists.
    for (int i = 0; i < img.colorTableCount(); ++i)
        if ((img.color(i) & 0xffffff) == (c & 0xffffff)) return i;
    return 0;
}

bool haveMagick() { return qtest::haveTool("convert"); }

// "" when the pictures agree, else the first pixel that differs.
std::string firstDifference(const QImage &a, const QImage &b)
{
    // The sizes are compared first, since the loop reads both pictures with the first one's
    // bounds. Alpha is ignored.
    if (a.size() != b.size()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff))
                return std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.pixel(x, y) & 0xffffff) +
                       " vs " + std::to_string(b.pixel(x, y) & 0xffffff);
    return "";
}

}  // namespace

// --- against ImageMagick ---

TEST(FillTool, FloodFillEqualsMagickOnTrueColourAndIndexedLayers)
{
    // Without the reference program there is nothing to compare with, so the test is skipped
    // rather than passed.
    if (!haveMagick()) GTEST_SKIP() << "no convert";
    qtest::TempDir tmp;
    for (unsigned seed : {1u, 2u, 3u}) {
        const QImage picture = randomRegions(61, 43, seed);
        // corners, edges and inner points
        const std::pair<int, int> seeds[] = {{0, 0}, {60, 0}, {0, 42}, {60, 42}, {30, 0}, {0, 21}, {17, 29}, {44, 11}};
        for (const auto &[sx, sy] : seeds) {
            // The reference depends on the picture and the seed alone, so it is made once and used
            // for both depths.
            const QImage expected = magickFill(picture, sx, sy, tmp.path());
            for (bool indexed : {false, true}) {
                SCOPED_TRACE(std::to_string(seed) + " seed " + std::to_string(sx) + "," + std::to_string(sy) +
                             (indexed ? " indexed" : " rgb"));
                // the fill colour is the table's last entry on the indexed layer
                Tools t(toPictol(picture, indexed, {fillColour()}));
                // The fill colour was appended as an extra entry, so its index is the last one. On
                // true colour the colour itself is used and the index stays 0.
                const int fillIndex = indexed ? t.layer()->image().colorTableCount() - 1 : 0;
                t.flood(sx, sy, fillColour(), fillIndex);
                EXPECT_EQ(firstDifference(toQImage(t.layer()->image()), expected), "");
            }
        }
    }
}

TEST(MagicWand, SelectionEqualsMagickRegions)
{
    if (!haveMagick()) GTEST_SKIP() << "no convert";
    qtest::TempDir tmp;
    const QImage picture = randomRegions(57, 39, 7);
    for (const auto &[sx, sy] : std::vector<std::pair<int, int>>{{0, 0}, {56, 38}, {20, 15}, {33, 30}}) {
        SCOPED_TRACE(std::to_string(sx) + "," + std::to_string(sy));
        // 4-way: the pixels ImageMagick's flood fill changes
        const QImage filled = magickFill(picture, sx, sy, tmp.path());
        std::set<std::pair<int, int>> four;
        // The fill colour does not occur in the picture, so a changed pixel is a filled one. The
        // seed is added outright, as it belongs to its own region in any case.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (filled.pixel(x, y) != picture.pixel(x, y) || (x == sx && y == sy)) four.insert({x, y});
        const auto eight = magickComponent8(picture, sx, sy, tmp.path());
        for (bool indexed : {false, true}) {
            Tools t(toPictol(picture, indexed));
            t.wandPanel.cb8way->setChecked(false);
            // The selection is collected in the tool's mask. Each run needs a new one, or the
            // 4-way pixels would still be set when the 8-way region is read.
            t.wand.newMask(picture.width(), picture.height());
            t.wand.selectContinuous(sx, sy, t.layer()->rect(), t.layer());
            EXPECT_EQ(maskBits(t.wand.mask()), four) << indexed;
            t.wandPanel.cb8way->setChecked(true);
            t.wand.newMask(picture.width(), picture.height());
            // The returned rectangle must be the tight box around the selection, which is built
            // below by joining one 1 x 1 rectangle per pixel.
            const QRect r = t.wand.selectContinuous(sx, sy, t.layer()->rect(), t.layer());
            EXPECT_EQ(maskBits(t.wand.mask()), eight) << indexed;
            QRect box;
            for (const auto &[x, y] : eight) box |= QRect(x, y, 1, 1);
            EXPECT_EQ(r, box);
        }
    }
}

// --- the fill's walk ---

TEST(FillTool, EightWayCrossesDiagonalTouchesOnEitherSide)
{
    // Each picture holds a chain of pixels that touch only at their corners, with the seed at one
    // end, so each direction of a diagonal step gets its own row. In "run ends" the step starts
    // from a run of three: from its right end at (2, 0) to (3, 1), then to (4, 2).
    struct Case {
        const char *what;
        std::vector<std::string> in;
        int x, y;
        std::vector<std::string> eightWay;
    } const cases[] = {
        {"down right", {"A...", ".A..", "..A."}, 0, 0, {"F...", ".F..", "..F."}},
        {"down left", {"...A", "..A.", ".A.."}, 3, 0, {"...F", "..F.", ".F.."}},
        {"up right", {"..A.", ".A..", "A..."}, 0, 2, {"..F.", ".F..", "F..."}},
        {"up left", {".A...", "..A..", "...A."}, 3, 2, {".F...", "..F..", "...F."}},
        // no extra push reaches a diagonal at column 0
        {"up left to column 0", {"A...", ".A..", "..A."}, 2, 2, {"A...", ".F..", "..F."}},
        {"run ends", {"AAA..", "...A.", "AAA.A"}, 1, 0, {"FFF..", "...F.", "AAA.F"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool indexed : {false, true}) {
            Tools t(toPictol(textPicture(c.in, kColours), indexed, {kColours.at('F')}));
            // The index also holds for the second document below, because the same picture gives
            // the same colour table.
            const int fi = indexed ? t.layer()->image().colorTableCount() - 1 : 0;
            t.flood(c.x, c.y, kColours.at('F'), fi, true);
            EXPECT_EQ(asText(toQImage(t.layer()->image())), c.eightWay);
            // without 8-way only the seed's 4-connected pixels
            Tools four(toPictol(textPicture(c.in, kColours), indexed, {kColours.at('F')}));
            // The fill runs on a second document, since the first has already been changed by the
            // 8-way run.
            four.flood(c.x, c.y, kColours.at('F'), fi, false);
            int changed = 0;
            const QImage after = toQImage(four.layer()->image());
            for (int y = 0; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x) changed += after.pixel(x, y) == (kColours.at('F') | 0xff000000u);
            // Without diagonals the fill stays in the seed's own run, three pixels long in "run
            // ends" and a single pixel in the other cases.
            EXPECT_EQ(changed, c.what == std::string("run ends") ? 3 : 1);
        }
    }
}

TEST(FillTool, EdgeCases)
{
    // The spiral sends the walk through all four directions: from the seed at (2, 4) it goes
    // right, up, left, down, right along the bottom, up the last column and left along the top.
    // The last three cases must change nothing: a seed that has the fill colour, and seeds one
    // step past the right or bottom edge.
    struct Case {
        const char *what;
        std::vector<std::string> in;
        int x, y;
        std::vector<std::string> out;  // empty: nothing committed
    } const cases[] = {
        {"one pixel wide", {".", ".", "A", "."}, 0, 1, {"F", "F", "A", "."}},
        {"region touching every border", {"....", ".AA.", "...."}, 3, 2, {"FFFF", "FAAF", "FFFF"}},
        {"spiral",
         {".......", "AAAAAA.", ".....A.", ".AAA.A.", ".A...A.", ".AAAAA.", "......."},
         2, 4,
         {"FFFFFFF", "AAAAAAF", "FFFFFAF", "FAAAFAF", "FAFFFAF", "FAAAAAF", "FFFFFFF"}},
        {"seed already the fill colour", {"FF.", "..."}, 0, 0, {}},
        {"seed outside the layer", {"...", "..."}, 3, 0, {}},
        {"seed below the layer", {"...", "..."}, 0, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool indexed : {false, true}) {
            Tools t(toPictol(textPicture(c.in, kColours), indexed, {kColours.at('F')}));
            const PictolImage &img = t.layer()->image();
            int fi = indexed ? img.colorTableCount() - 1 : 0;
            // When the picture itself holds F, toPictol() has numbered it at its first appearance
            // and the appended F is a second entry. The seed's own index has to be used, or the
            // fill would have a different index to write.
            if (indexed && c.in[0][0] == 'F') fi = img.pixelIndex(0, 0);
            const QRect r = t.flood(c.x, c.y, kColours.at('F'), fi);
            if (c.out.empty()) {
                // An invalid rectangle is how the fill reports that nothing was done, and the
                // pixels must agree with that.
                EXPECT_FALSE(r.isValid());
                EXPECT_EQ(asText(toQImage(img)), c.in);
            } else {
                EXPECT_EQ(asText(toQImage(img)), c.out);
            }
        }
    }
}

TEST(FillTool, PaletteRulesOnIndexedLayers)
{
    // index 0 and 3 share one colour; index 2 is protected
    PictolImage img = toPictol(textPicture({"..AB.", "..A..", "BBBBB"}, kColours), true,
                               {kColours.at('.'), kColours.at('F')});
    // The table is '.' 0, A 1, B 2, then the extra '.' 3 and F 4, which is where the index 4
    // passed to flood() comes from.
    img.setPixelIndex(4, 1, 3);  // the second entry of the background colour
    img.setPixelIndex(0, 0, 3);
    Tools t(img.copy());
    // The seed has index 0 and the corner (0, 0) index 3. Both show the same colour, and the
    // corner is filled, so matching goes by colour and not by index.
    t.flood(1, 0, kColours.at('F'), 4);
    EXPECT_EQ(asText(toQImage(t.layer()->image())), (std::vector<std::string>{"FFAB.", "FFA..", "BBBBB"}));

    Tools p(img.copy());
    p.layer()->setProtected(2, true);  // B
    p.layer()->setProtected(3, true);
    // From (3, 1) the way right leads to entry 3 and the ways up and down to B, all protected, and
    // A on the left does not match. Only the seed changes.
    p.flood(3, 1, kColours.at('F'), 4);
    // the protected entry 3 keeps its pixels; B (protected) is never crossed
    EXPECT_EQ(asText(toQImage(p.layer()->image())), (std::vector<std::string>{"..AB.", "..AF.", "BBBBB"}));
}

TEST(FillTool, ToleranceMatchesSumOfChannelDifferences)
{
    // 3t = 30: a sum of 30 matches, 31 does not
    QImage q(3, 1, QImage::Format_RGB32);
    // The differences are absolute, so the green that falls by 10 counts like the red and blue
    // that rise by 10. The third pixel differs from the second by only 1 + 20 + 0 = 21; that it
    // stays unfilled shows that pixels are compared with the seed and not with their neighbour.
    q.setPixel(0, 0, qRgb(100, 100, 100));
    q.setPixel(1, 0, qRgb(110, 90, 110));   // 30
    q.setPixel(2, 0, qRgb(111, 110, 110));  // 31 from the seed
    for (bool indexed : {false, true}) {
        Tools t(toPictol(q, indexed, {fillColour()}));
        // Three different colours take the entries 0 to 2, so the appended fill colour is entry 3.
        const int fi = indexed ? 3 : 0;
        t.flood(0, 0, fillColour(), fi, false, false, 30);
        const PictolImage &img = t.layer()->image();
        EXPECT_EQ(img.pixel(0, 0) & 0xffffff, fillColour() & 0xffffff);
        EXPECT_EQ(img.pixel(1, 0) & 0xffffff, fillColour() & 0xffffff);
        EXPECT_EQ(img.pixel(2, 0) & 0xffffff, qRgb(111, 110, 110) & 0xffffff) << indexed;
    }
}

TEST(FillTool, ButtonsFillToBorderAndWholeImage)
{
    const std::vector<std::string> in = {"...B..", ".A.B.A", "...B..", "BBBB.."};
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed);
        // Each part needs an untouched picture, so a new set of tools is made every time, with F
        // as the foreground and B as the background colour, in index and RGB form alike.
        auto make = [&] {
            auto t = std::make_unique<Tools>(toPictol(textPicture(in, kColours), indexed, {kColours.at('F')}));
            Layer *l = t->layer();
            const int fi = indexed ? l->image().colorTableCount() - 1 : 0;
            l->setFgIndex(fi);
            l->setFgRgb(kColours.at('F'));
            l->setBgIndex(indexOf(l->image(), kColours.at('B')));
            l->setBgRgb(kColours.at('B'));
            return t;
        };
        // the left button fills in the foreground colour
        auto t = make();
        // The two single A pixels differ from the seed and stay. The column and row of B close off
        // the left part, so nothing on the right is reached.
        t->click(0, 0);
        EXPECT_EQ(asText(toQImage(t->layer()->image())),
                  (std::vector<std::string>{"FFFB..", "FAFB.A", "FFFB..", "BBBB.."}));
        // fill to border: everything up to the other colour, also A
        t = make();
        t->fillPanel.cbBorder->setChecked(true);
        // Filling to a border and filling the whole image exclude each other, so checking one
        // disables the other's box.
        EXPECT_FALSE(t->fillPanel.cbWholeImage->isEnabled());
        t->click(0, 0);
        // The A at (1, 1) is filled as well, since only the border colour B stops this mode.
        EXPECT_EQ(asText(toQImage(t->layer()->image())),
                  (std::vector<std::string>{"FFFB..", "FFFB.A", "FFFB..", "BBBB.."}));
        // the right button fills in the background colour; fill to border stops at the foreground
        PictolImage img = toPictol(textPicture({"..F..", ".A.A.", "..F.."}, kColours), indexed,
                                   {kColours.at('B'), kColours.at('C')});
        Tools r(img);
        r.layer()->setFgRgb(kColours.at('F'));
        r.layer()->setFgIndex(indexOf(img, kColours.at('F')));
        r.layer()->setBgRgb(kColours.at('C'));
        r.layer()->setBgIndex(indexOf(img, kColours.at('C')));
        // The fill is closed in by A and F, so the pixel (2, 1) between the two As is not reached
        // yet.
        r.click(0, 1, Qt::RightButton);
        EXPECT_EQ(asText(toQImage(r.layer()->image())), (std::vector<std::string>{"CCF..", "CA.A.", "CCF.."}));
        r.fillPanel.cbBorder->setChecked(true);
        // With F as the only border, the fill from the right crosses both As and the middle pixel
        // and runs on to column 0. The two F pixels are all that remains.
        r.click(4, 1, Qt::RightButton);
        EXPECT_EQ(asText(toQImage(r.layer()->image())), (std::vector<std::string>{"CCFCC", "CCCCC", "CCFCC"}));
        // a border colour absent from the layer: the whole connected layer
        t = make();
        t->layer()->setBgRgb(qRgb(3, 3, 3));
        // The index lies beyond the layer's colour table and the RGB value is not in the picture,
        // so no pixel can act as a border at either depth.
        t->layer()->setBgIndex(200);
        t->fillPanel.cbBorder->setChecked(true);
        t->click(4, 0);
        for (const std::string &row : asText(toQImage(t->layer()->image())))
            EXPECT_EQ(row.find_first_not_of('F'), std::string::npos) << row;
        // whole image: every matching pixel, connected or not, within the tolerance
        t = make();
        // 8-way and border are about how a region is connected, which has no meaning when matching
        // pixels are taken from everywhere; both boxes are disabled.
        t->fillPanel.cbWholeImage->setChecked(true);
        EXPECT_FALSE(t->fillPanel.cb8way->isEnabled());
        EXPECT_FALSE(t->fillPanel.cbBorder->isEnabled());
        t->fillPanel.sbTolerance->setValue(10);
        // The A at (5, 1) is cut off from the pressed one by the column of B, and is filled all
        // the same.
        t->click(1, 1);  // A
        EXPECT_EQ(asText(toQImage(t->layer()->image())),
                  (std::vector<std::string>{"...B..", ".F.B.F", "...B..", "BBBB.."}));
    }
}

TEST(FillTool, WholeImageToleranceReachesNearColours)
{
    // D is within 3 x 10 of A (2 + 2 + 3); it is filled too
    const QImage q = textPicture({"A..D", "..A."}, kColours);
    for (bool indexed : {false, true}) {
        Tools t(toPictol(q, indexed, {kColours.at('F')}));
        t.fillPanel.sbTolerance->setValue(10);
        const int fi = indexed ? t.layer()->image().colorTableCount() - 1 : 0;
        // The function is called directly here, so the tolerance goes in already tripled as 30. D
        // differs from A by 7 and is taken, while the background differs by hundreds and is not.
        t.fill.fillAllMatching(0, 0, t.layer()->rect(), kColours.at('F'), fi, 0, 0, 30, nullptr, t.layer(), false,
                               PictolImage(), 100);
        EXPECT_EQ(asText(toQImage(t.layer()->image())), (std::vector<std::string>{"F..F", "..F."}));
    }
}

TEST(FillTool, DensityOnIndexedAndTrueColourLayers)
{
    // 100 x 100 of one colour on a layer with 10 table entries
    PictolImage img = indexedBlank(100, 100);
    // The table is widened to ten entries and the six new ones get colours of their own, none used
    // by a pixel.
    img.setColorCount(10);
    for (int i = 4; i < 10; ++i) img.setColor(i, qRgb(20 * i, 255 - 20 * i, 7 * i));
    // Presses once in the middle of a copy of the picture and returns how many pixels have each
    // index, 0 to 255.
    auto run = [](PictolImage base, Qt::MouseButton b, int density) {
        const int cx = base.width() / 2, cy = base.height() / 2;
        Tools t(base);
        t.layer()->setFgIndex(2);
        t.layer()->setBgIndex(3);
        t.layer()->setFgRgb(qRgb(200, 30, 90));
        t.layer()->setBgRgb(qRgb(40, 180, 60));
        t.fillPanel.sbDensity->setValue(density);
        ::srandom(12345);
        // The random generator is given a fixed seed just before the press, so a split drawn from
        // it comes out the same in each run.
        t.click(cx, cy, b);
        int counts[256] = {};
        const PictolImage &out = t.layer()->image();
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) ++counts[out.pixelIndex(x, y)];
        return std::vector<int>(counts, counts + 256);
    };
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
        const std::vector<int> c = run(img, b, 50);
        // The two counts add up to 100 x 100, so each pixel has been given one of the two colours.
        EXPECT_EQ(c[2] + c[3], 10000) << "no pixel keeps the marker or its old index";
        // For 10000 independent even choices the standard deviation is 50, so a margin of 300 is
        // six of them.
        EXPECT_NEAR(c[2], 5000, 300) << "the foreground gets about half, whatever the button";
        EXPECT_EQ(c[255], 0);
    }
    // 255 and 256 table entries: density acts as 100
    for (int n : {255, 256}) {
        // The size is 30 x 30, so all 900 pixels must get the foreground index although 50 is
        // asked for.
        PictolImage full = indexedBlank(30, 30);
        full.setColorCount(n);
        const std::vector<int> c = run(full, Qt::LeftButton, 50);
        EXPECT_EQ(c[2], 900) << n;
    }
    // a true-colour layer is filled completely
    Tools t(rgbBlank(40, 25, qRgb(9, 8, 7)));
    t.layer()->setFgRgb(qRgb(200, 30, 90));
    t.fillPanel.sbDensity->setValue(50);
    t.click(3, 3);
    // ASSERT stops at the first wrong pixel, where EXPECT could report a thousand of them.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(t.layer()->image().rgbPixel(x, y), qRgb(200, 30, 90));
}

TEST(FillTool, ClickCommitsThroughTheDrawEngineWithUndo)
{
    EngineFixture f(toPictol(textPicture({"..A..", "..A..", "..A.."}, kColours), true, {kColours.at('F')}));
    FillToolProp panel(nullptr, "fillProp");
    PropObject po(&panel);
    FillTool tool(&f.helper, f.doc.get(), 0, &po);
    // '.' is entry 0 and A entry 1, so the appended F is entry 2.
    f.layer()->setFgIndex(2);
    f.layer()->setFgRgb(kColours.at('F'));
    {
        // The painter must be finished before the pixels are read and the step is undone, hence
        // the inner block.
        MaskPainter mp(f.layer(), 1);
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(4.5, 1.5), QPointF(4, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        tool.mousePress(&e, &mp.p);
    }
    EXPECT_EQ(asText(toQImage(f.layer()->image())), (std::vector<std::string>{"..AFF", "..AFF", "..AFF"}));
    // One step back restores the whole picture, so the press is a single undo entry.
    f.undo.undoStep();
    EXPECT_EQ(asText(toQImage(f.layer()->image())), (std::vector<std::string>{"..A..", "..A..", "..A.."}));
}

// The layer painter (the draw mask the undo step is cut from) gets exactly
// the pixels the fill changed, with 4 and 8 neighbours and a tolerance, on
// a picture larger than one batch of points.
TEST(FillTool, DrawMaskHoldsExactlyTheFilledPixels)
{
    struct Case {
        int x, y;
        bool eightWay, border;
        int t3;
    };
    // The cases run from a corner and from an inner point, with and without diagonals, and once
    // with a tolerance of 30 so that more than one colour may be replaced.
    const Case cases[] = {{0, 0, false, false, 0}, {0, 0, true, false, 0}, {50, 40, false, false, 30},
                          {50, 40, true, false, 0}};
    const QImage picture = randomRegions(160, 90, 11);
    for (const Case &c : cases) {
        Tools t(toPictol(picture, false));
        QBitmap *mask = t.layer()->drawMask();
        ASSERT_NE(mask, nullptr);
        // Cleared first, so bits that are set afterwards come from this fill.
        mask->fill(Qt::color0);
        {
            MaskPainter mp(t.layer(), 1);
            t.fill.floodFill(c.x, c.y, t.layer()->rect(), fillColour(), 0, kColours.at('A'), 0, c.eightWay, c.border,
                             c.t3, &mp.p, t.layer(), false, PictolImage());
        }
        // Set bits of a bitmap turn black in the conversion, which is why a dark pixel counts as
        // set below.
        const QImage bits = mask->toImage().convertToFormat(QImage::Format_RGB32);
        const QImage after = toQImage(t.layer()->image());
        int changed = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                // A pixel was filled if its colour changed. This holds because the fill colour
                // does not occur in the generated picture.
                const bool filled = (after.pixel(x, y) & 0xffffff) != (picture.pixel(x, y) & 0xffffff);
                changed += filled;
                ASSERT_EQ(qGray(bits.pixel(x, y)) < 128, filled)
                    << "pixel " << x << "," << y << " of the fill from " << c.x << "," << c.y;
            }
        // Without this the loop would also pass for a fill that did nothing and left the mask
        // empty.
        EXPECT_GT(changed, 0);
    }
}

// --- layers beyond the old limits ---

TEST(SeedFill, WideLayersAndRaggedRegionsAreFilledCompletely)
{
    // 40000 x 3: columns beyond 32767
    {
        Tools t(rgbBlank(40000, 3, qRgb(5, 6, 7)));
        // One pixel of another colour beyond column 32767, the largest value of a signed 16-bit
        // number. It must survive, hence the count of 3 * 40000 - 1. A coordinate that wrapped
        // round would miss it or leave columns unfilled.
        t.layer()->image().setRgbPixel(39990, 1, 9, 9, 9);
        t.flood(39999, 2, fillColour(), 0);
        int changed = 0;
        const PictolImage &img = t.layer()->image();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 40000; ++x) changed += img.rgbPixel(x, y) == (fillColour() | 0xff000000u);
        EXPECT_EQ(changed, 3 * 40000 - 1);
        t.wand.newMask(40000, 3);
        // The layer is already filled here, but the region is the same, again without the odd
        // pixel. The box still spans the full width.
        const QRect r = t.wand.selectContinuous(0, 0, t.layer()->rect(), t.layer());
        EXPECT_EQ(r, QRect(0, 0, 40000, 3));
        EXPECT_EQ(maskBits(t.wand.mask()).size(), size_t(3 * 40000 - 1));
    }
    // a maze whose walk keeps more than 90000 segments pending
    const int n = 2000;
    std::vector<char> open(size_t(n) * n);
    long long region = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Even rows are open throughout. Odd rows are open in every second column, shifted by
            // one at each odd row: even columns in row 1, odd columns in row 3. Each long run
            // therefore has about a thousand separate openings to the next row, and the whole is
            // one connected region.
            const bool o = y % 2 == 0 || (x + (y / 2) % 2) % 2 == 0;
            open[size_t(y) * n + size_t(x)] = o;
            region += o;
        }
    SeedFillRules rules;
    std::vector<char> done(open.size());
    long long painted = 0;
    // The match function must turn false for a painted pixel, which done takes care of; the walk
    // relies on it to come to an end. It tests the upper bounds itself before it indexes the
    // arrays.
    const SeedFillResult res = seedFill(
        0, 0, n, n, rules,
        [&](int x, int y) { return x < n && y < n && open[size_t(y) * n + size_t(x)] && !done[size_t(y) * n + size_t(x)]; },
        [&](int x, int y) {
            // The counter goes up at each call, so being equal to region afterwards means that no
            // open pixel was painted twice or missed.
            done[size_t(y) * n + size_t(x)] = 1;
            ++painted;
        });
    // Confirms that the maze really is the hard case it is meant to be; a gentler pattern would
    // make the count below prove little.
    EXPECT_GT(res.peakStack, 90000u);
    EXPECT_EQ(painted, region);

    // The same maze as a layer: walls get index 1, open pixels keep the blank picture's index, and
    // the fill writes index 2.
    PictolImage maze = indexedBlank(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (!open[size_t(y) * n + size_t(x)]) maze.setPixelIndex(x, y, 1);
    Tools t(maze);
    t.flood(0, 0, 0, 2);
    long long filled = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) filled += t.layer()->image().pixelIndex(x, y) == 2;
    EXPECT_EQ(filled, region);
    t.wand.newMask(n, n);
    // The wand starts from the filled maze, whose open pixels now share index 2, so it has to find
    // the same region as the fill.
    t.wand.selectContinuous(0, 0, t.layer()->rect(), t.layer());
    EXPECT_EQ((long long)maskBits(t.wand.mask()).size(), region);
}

// --- the magic wand ---

TEST(MagicWand, ToleranceStopAtBackgroundAndWholeImage)
{
    const std::vector<std::string> in = {"AAB.A", "A.B.A", "AABBA"};
    // indexed, with D's colour equal to A's in a second entry
    PictolImage idx = toPictol(textPicture(in, kColours), true, {kColours.at('A')});
    // The entries are A 0, B 1 and '.' 2, so the repeated A is 3. The pixel at (1, 2) looks like
    // its neighbours but has another index, and the first case expects it to be selected.
    idx.setPixelIndex(1, 2, 3);
    struct Case {
        const char *what;
        bool indexed, stop, whole;
        int tolerance;
        std::vector<std::string> selected;
    } const cases[] = {
        {"tolerance 0, equal palette colours", true, false, false, 0, {"##...", "#....", "##..."}},
        {"stop at background", true, true, false, 0, {"###.#", "#.#.#", "#####"}},
        {"stop at background ignored on true colour", false, true, false, 0, {"##...", "#....", "##..."}},
        {"whole image", true, false, true, 0, {"##..#", "#...#", "##..#"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tools t(c.indexed ? idx : toPictol(textPicture(in, kColours), false));
        // Pixel (3, 0) is a '.', which makes that the background. Stopping there means that the
        // selection runs over A and B alike and joins the A column on the right through the bottom
        // row.
        t.layer()->setBgIndex(c.indexed ? idx.pixelIndex(3, 0) : 0);
        t.wandPanel.cbStopAtBackground->setChecked(c.stop);
        t.wandPanel.cbWholeImage->setChecked(c.whole);
        t.wandPanel.sbTolerance->setValue(c.tolerance);
        t.wand.select(0, 0);
        // The selection is a layer of its own on top of the main one, and it is the current layer
        // afterwards.
        ASSERT_EQ(t.fx.doc->layerCount(), 2);
        Layer *sel = t.fx.doc->currentLayer();
        // The mask starts at the selection layer's own corner, so picture coordinates have to be
        // moved by that corner and checked against its rectangle first.
        std::vector<std::string> got(3, std::string(5, '.'));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                if (sel->rect().contains(x, y) && maskBitAt(sel->mask(), x - sel->rect().x(), y - sel->rect().y()))
                    got[size_t(y)][size_t(x)] = '#';
        EXPECT_EQ(got, c.selected);
    }
}

TEST(MagicWand, LiftDragNudgeAndCommit)
{
    ServicesScope services;
    Tools t(toPictol(textPicture({"......", ".AA...", ".AA...", "......"}, kColours), false));
    PictolDoc *doc = t.fx.doc.get();
    // Events go straight to the tool with a null painter.
    auto mouse = [&](QEvent::Type type, int x, int y, Qt::MouseButton b = Qt::LeftButton) {
        QMouseEvent e(type, QPointF(x + 0.5, y + 0.5), QPointF(x, y), b, b, Qt::NoModifier);
        if (type == QEvent::MouseButtonPress)
            t.wand.mousePress(&e, nullptr);
        else if (type == QEvent::MouseMove)
            t.wand.mouseMove(&e, nullptr);
        else
            t.wand.mouseRelease(&e, nullptr);
    };
    t.wand.activate();
    // A press and release on the block select it: two layers, the new one exactly as large as the
    // 2 x 2 block.
    mouse(QEvent::MouseButtonPress, 1, 1);
    mouse(QEvent::MouseButtonRelease, 1, 1);
    ASSERT_EQ(doc->layerCount(), 2);
    EXPECT_EQ(doc->currentLayer()->rect(), QRect(1, 1, 2, 2));
    // a left drag on the new selection lifts it at the first move, then
    // moves it with the pointer from the press
    EXPECT_FALSE(t.wand.floatingSelection());
    mouse(QEvent::MouseButtonPress, 1, 1);
    // The first move lifts the selection, and the second takes the pointer to x = 3. The distance
    // counts from the press at x = 1, so the corner goes from (1, 1) to (3, 1) with nothing lost
    // on the lifting move.
    mouse(QEvent::MouseMove, 2, 1);
    mouse(QEvent::MouseMove, 3, 1);
    mouse(QEvent::MouseButtonRelease, 3, 1);
    EXPECT_TRUE(t.wand.floatingSelection());
    EXPECT_EQ(doc->currentLayer()->rect().topLeft(), QPoint(3, 1));
    // Shift + Left moves by ten, Right by one back
    QKeyEvent shiftLeft(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
    t.wand.keyPress(&shiftLeft, nullptr);
    // 3 - 10 = -7: the selection may lie wholly outside the picture and can be brought back from
    // there.
    EXPECT_EQ(doc->currentLayer()->rect().topLeft(), QPoint(-7, 1));
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // Ten single steps undo the one of ten, so both step sizes are checked against each other.
    for (int i = 0; i < 10; ++i) t.wand.keyPress(&right, nullptr);
    EXPECT_EQ(doc->currentLayer()->rect().topLeft(), QPoint(3, 1));
    // the keypad arrows step as the cursor keys do
    QKeyEvent shiftPadRight(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier | Qt::KeypadModifier);
    t.wand.keyPress(&shiftPadRight, nullptr);
    EXPECT_EQ(doc->currentLayer()->rect().topLeft(), QPoint(13, 1));
    QKeyEvent shiftPadLeft(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier | Qt::KeypadModifier);
    t.wand.keyPress(&shiftPadLeft, nullptr);
    EXPECT_EQ(doc->currentLayer()->rect().topLeft(), QPoint(3, 1));
    // a left click outside the lifted selection makes nothing
    mouse(QEvent::MouseButtonPress, 0, 3);
    mouse(QEvent::MouseButtonRelease, 0, 3);
    // The count is still two, so the lifted selection was neither committed nor joined by a new
    // one.
    EXPECT_EQ(doc->layerCount(), 2);
    // a right click outside commits it into the main layer
    mouse(QEvent::MouseButtonPress, 0, 3, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, 0, 3, Qt::RightButton);
    EXPECT_EQ(doc->layerCount(), 1);
    // The block stands in columns 3 and 4 and also still in columns 1 and 2: lifting took a copy
    // and did not clear the place it came from.
    EXPECT_EQ(asText(toQImage(doc->mainLayer()->image())),
              (std::vector<std::string>{"......", ".AAAA.", ".AAAA.", "......"}));
}

TEST(MagicWand, MoveCursorShownAgainAfterTheToolComesBack)
{
    ServicesScope services;
    Tools t(toPictol(textPicture({"......", ".AA...", ".AA...", "......"}, kColours), false));
    int shown = 0, unset = 0;
    // The signals are counted, since the test is about how often the view is asked to change its
    // cursor.
    QObject::connect(&t.wand, &MagicWandTool::setCursor, [&](QCursor &) { ++shown; });
    QObject::connect(&t.wand, &MagicWandTool::unsetCursor, [&] { ++unset; });
    auto move = [&](int x, int y) {
        QMouseEvent e(QEvent::MouseMove, QPointF(x + 0.5, y + 0.5), QPointF(x, y), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        t.wand.mouseMove(&e, nullptr);
    };
    t.wand.activate();
    t.wand.select(1, 1);
    ASSERT_EQ(t.fx.doc->layerCount(), 2);
    move(1, 1);
    move(2, 1);
    // The second move stays on the selection and must not ask again; the tool remembers that the
    // move cursor is shown.
    EXPECT_EQ(shown, 1);
    // another tool takes the view's cursor back; on return over the
    // selection the move cursor is asked for again
    t.wand.deactivate();
    // Leaving the tool gives the cursor back and has to clear that memory too, or the move after
    // activate() would not ask for it again.
    EXPECT_EQ(unset, 1);
    t.wand.activate();
    move(1, 1);
    EXPECT_EQ(shown, 2);
    // (5, 3) is off the selection, so the cursor is given back a second time.
    move(5, 3);
    EXPECT_EQ(unset, 2);
}

TEST(MagicWand, ArrowKeysScrollWithoutSelection)
{
    Tools t(rgbBlank(5, 5, qRgb(1, 2, 3)));
    std::vector<std::pair<int, int>> scrolls;
    QObject::connect(&t.wand, &MagicWandTool::scrollBySig, [&](int dx, int dy) { scrolls.push_back({dx, dy}); });
    for (int k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_A}) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        t.wand.keyPress(&e, nullptr);
    }
    // Five keys give four scrolls: A is not an arrow and scrolls nothing. Left and up are
    // negative, with 20 for a step.
    EXPECT_EQ(scrolls, (std::vector<std::pair<int, int>>{{-20, 0}, {20, 0}, {0, -20}, {0, 20}}));
}

TEST(MagicWand, TwentyLayersBeepAndRecordNothing)
{
    // Counts the beeps, the only sign the user gets when no layer can be added.
    struct Beeper : Services {
        void beep() override { ++beeps; }
        int beeps = 0;
    } services;
    setWindowServices(&services);
    Tools t(rgbBlank(8, 8, qRgb(1, 2, 3)));
    PictolDoc *doc = t.fx.doc.get();
    std::vector<int> undo;
    QObject::connect(doc, &PictolDoc::putUndoStackSig, [&](Layer *, LayerChangeType ty) { undo.push_back(ty); });
    // 19 floating layers, with the main layer current again
    for (int i = 1; i < PictolDoc::kMaxLayers; ++i) {
        // The loop starts at 1 because the main layer counts towards the limit.
        PictolImage img = rgbBlank(2, 2, qRgb(9, 9, 9));
        doc->addLayer(&img, nullptr, 0, 0);
        doc->setCurrentLayerKind(true);
    }
    ASSERT_EQ(doc->layerCount(), PictolDoc::kMaxLayers);
    // The wand is to select on the main layer, not on the floating layer that was added last.
    doc->setCurrentIndex(0);
    // Adding the layers may have recorded steps of its own. The list is emptied so that it shows
    // what select() alone records.
    undo.clear();
    t.wand.select(4, 4);
    EXPECT_EQ(doc->layerCount(), PictolDoc::kMaxLayers);
    EXPECT_TRUE(undo.empty());
    EXPECT_EQ(services.beeps, 1);
    // services is a local object, so the window services must not point to it after the test.
    setWindowServices(nullptr);
}

TEST(FillTool, TiledLayerIsFilledAtTheMappedPosition)
{
    Tools t(toPictol(textPicture({"......", ".AA...", ".AA...", "......"}, kColours), true, {kColours.at('F')}));
    // Two copies side by side, each 6 wide. Column 6 + 1 = 7 of the second copy is column 1 of the
    // layer, so the press lands on the block.
    t.fx.tile(2, 1, 0, 0);
    t.layer()->setFgIndex(2);
    t.layer()->setFgRgb(kColours.at('F'));
    // a click on the second copy of the block
    t.click(6 + 1, 2);
    EXPECT_EQ(asText(toQImage(t.layer()->image())),
              (std::vector<std::string>{"......", ".FF...", ".FF...", "......"}));
}

TEST(FillTool, BrushPatternWithAndWithoutAbsoluteOffset)
{
    // a 3 x 2 brush of six colours
    QImage bq(3, 2, QImage::Format_RGB32);
    // The six colours all differ, so a pixel shows exactly which brush pixel it came from.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) bq.setPixel(x, y, qRgb(30 + 60 * x, 40 + 100 * y, 7 * x + 11 * y));
    // The library is shared by all tests in the run, so the settings made here are put back at the
    // end.
    PictolBrushList *brushes = PictolBrushList::instance();
    {
        Layer piece(toPictol(bq, false));
        brushes->addBrushFromLayer(&piece);
        brushes->loadIcons(0, false, false);
    }
    ASSERT_TRUE(brushes->brushAvailable());
    const PictolImage brush = brushes->currentBrushImage();
    ASSERT_EQ(brush.width(), 3);
    struct Case {
        bool absolute;
        int ox, oy;
    } const cases[] = {{false, 0, 0}, {false, 1, 2}, {true, 0, 0}, {true, 2, 1}};
    // The sizes are not multiples of the 3 x 2 brush, so the pattern is cut at the edges and a
    // wrong phase cannot hide.
    const int W = 11, H = 7, cx = 4, cy = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.absolute) + " " + std::to_string(c.ox) + "," + std::to_string(c.oy));
        brushes->setCustomBrushOn(true);
        brushes->setAbsoluteOffset(c.absolute);
        brushes->setOffsetX(c.ox);
        brushes->setOffsetY(c.oy);
        Tools t(rgbBlank(W, H, qRgb(9, 8, 7)));
        t.click(cx, cy);
        const PictolImage &img = t.layer()->image();
        // The C++ remainder takes the sign of the dividend; adding m brings it into 0 to m - 1 for
        // negative values too.
        auto mod = [](long long a, long long m) { return int(((a % m) + m) % m); };
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int bx, by;
                // Absolute patterns start from the layer and ignore the press, the others move
                // with it. The large products are multiples of the brush size and do not change
                // the remainder. Relative with no offset, the pressed pixel (4, 3) gets bx = 4 - 1
                // = 3, so 0, and by = 3 - 1 - 1 - 1 = 0: the corner of the brush. The X offset is
                // subtracted and the Y offset added.
                if (c.absolute) {
                    bx = mod(x - c.ox + 65520LL * 3, 3);
                    by = mod(y + c.oy + 2 - (H % 2), 2);
                } else {
                    bx = mod(x - c.ox + 65520LL * 3 - (cx % 3), 3);
                    by = mod(y + c.oy + 65520LL * 2 - (H % 2) - (cy % 2) - 1, 2);
                }
                ASSERT_EQ(img.rgbPixel(x, y), bq.pixel(bx, by) | 0xff000000u) << x << "," << y;
            }
    }
    // whole image with the pattern on an indexed layer whose seed already has
    // the fill index: the next index counts as the fill colour, so the
    // pixels of the seed's index are patterned
    {
        brushes->setCustomBrushOn(true);
        brushes->setAbsoluteOffset(true);
        brushes->setOffsetX(0);
        brushes->setOffsetY(0);
        // The folder is emptied first, so the indexed brush is the only one left to become
        // current. The file name is appended directly, so directory() has to end in a separator.
        for (const QString &f : QDir(brushes->directory()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(brushes->directory() + f);
        Layer piece(toPictol(bq, true));
        brushes->addBrushFromLayer(&piece);
        brushes->loadIcons(0, false, false);
        ASSERT_EQ(brushes->currentBrushImage().depth(), 8);
        // A gets entry 0 and '.' entry 1, so the two entries the picture starts with are 0 and 1.
        PictolImage idx = toPictol(textPicture({"A.A", "..A"}, kColours), true);
        Tools t(idx);
        t.layer()->setFgIndex(0);  // A, the seed's index
        t.layer()->setFgRgb(kColours.at('A'));
        t.fillPanel.cbWholeImage->setChecked(true);
        t.click(0, 0);
        const PictolImage &img = t.layer()->image();
        int patterned = 0;
        // An index above 1 can only be an entry added after the picture's own two, so it shows a
        // pixel painted from the brush.
        for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {2, 1}}) patterned += img.pixelIndex(x, y) > 1;
        EXPECT_EQ(patterned, 3) << "the brush's colours merged into the table and painted";
        EXPECT_EQ(img.pixelIndex(1, 0), 1);
        EXPECT_EQ(img.pixelIndex(0, 1), 1);
    }
    // The library lives on after this test, and a pattern left switched on would change the later
    // fills.
    brushes->setCustomBrushOn(false);
    brushes->setAbsoluteOffset(false);
    brushes->setOffsetX(0);
    brushes->setOffsetY(0);
}

TEST(MagicWand, ANewClickCommitsTheSelectionNotLifted)
{
    ServicesScope services;
    Tools t(toPictol(textPicture({"AA..B", "AA..B"}, kColours), false));
    PictolDoc *doc = t.fx.doc.get();
    // The main layer is given an inverted mask on purpose, to show that the new selection does not
    // take the flag over.
    doc->mainLayer()->setMaskInverted(true);
    t.wand.select(0, 0);
    ASSERT_EQ(doc->layerCount(), 2);
    EXPECT_EQ(doc->currentLayer()->rect(), QRect(0, 0, 2, 2));
    EXPECT_FALSE(doc->currentLayer()->maskExportInverted()) << "the selection's mask is exported as it stands";
    // A second selection cannot start from the floating one, so the first is put back. It was not
    // moved, which is why the picture reads the same afterwards.
    t.wand.select(4, 1);
    // the first selection went back into the main layer; the new one is current
    EXPECT_EQ(doc->layerCount(), 2);
    // B fills column 4 in both rows, so the selection is 1 wide and 2 high.
    EXPECT_EQ(doc->currentLayer()->rect(), QRect(4, 0, 1, 2));
    EXPECT_EQ(asText(toQImage(doc->mainLayer()->image())), (std::vector<std::string>{"AA..B", "AA..B"}));
    // a click outside the layer makes no selection
    t.wand.select(9, 9);
    // The old selection is committed even though the click selects nothing new, and the main layer
    // alone remains.
    EXPECT_EQ(doc->layerCount(), 1);
}
