// Merging floating layers into the main layer: the mixed palette of two
// indexed images, the four modes against colours computed here from the
// pixel pairs alone, folding into a tiled main layer, flatten and the two
// exchanges of the main layer.
#include "doc_fixture.h"

#include <algorithm>
#include <random>

using doctest::addFloating;
using doctest::docWith;
using doctest::SignalLog;
using layertest::indexed;
using layertest::numbered;

namespace {

// The call in the initialiser is what counts, not the pointer. It runs with the static objects,
// before the tests start, and Google Test takes ownership of the environment, so nothing here may
// delete it.
const auto *pictoldocMergeEnv = ::testing::AddGlobalTestEnvironment(new doctest::AppEnvironment);

// The picture starts filled with index 0, so a test sets just the pixels that differ from the
// first colour.
PictolImage palettePicture(int w, int h, const std::vector<QRgb> &colours)
{
    PictolImage img;
    img.create(w, h, 8);
    img.setColorCount(int(colours.size()));
    for (size_t i = 0; i < colours.size(); ++i) img.setColor(int(i), colours[i]);
    img.fill(0);
    return img;
}

PictolImage rgbPicture(int w, int h, QRgb c)
{
    PictolImage img;
    img.create(w, h, 24);
    img.fill(c);
    return img;
}

TEST(DocMerge, MixedPaletteOfFourAndTwoColours)
{
    // Main: columns 0 .. 3 and 4 .. 7 use colours 0 .. 3; the layer (rows
    // of its colours 0 and 1) covers columns 0 .. 3, so all eight mixed
    // pairs are used and the four main colours stay used beside them.
    const std::vector<QRgb> mainColours = {qRgb(0, 0, 0), qRgb(100, 0, 0), qRgb(0, 100, 0), qRgb(0, 0, 100)};
    PictolImage main = palettePicture(8, 2, mainColours);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) main.setPixelIndex(x, y, x % 4);
    PictolImage piece = palettePicture(4, 2, {qRgb(50, 50, 50), qRgb(200, 220, 240)});
    // Row 0 keeps the index 0 of the fill, so it mixes with grey 50, and row 1 mixes with (200,
    // 220, 240).
    for (int x = 0; x < 4; ++x) piece.setPixelIndex(x, 1, 1);
    auto doc = docWith(main);
    doc->addLayer(&piece, nullptr, 0, 0);
    doc->mergeCurrentLayer(PictolDoc::kMergeAverage);
    const PictolImage &out = doc->mainLayer()->image();
    EXPECT_EQ(out.type(), int(kIndexed));
    // Four main colours times two layer colours give 8 mixed entries, and the 4 unmixed ones bring
    // the table to 12. A smaller count would mean that two pairs shared an entry or a used colour
    // was lost.
    EXPECT_EQ(out.colorTableCount(), 12);
    for (int x = 0; x < 4; ++x) {
        const QRgb m = mainColours[size_t(x)];
        // Halving before adding equals (m + 50) / 2 here, since the main channels are 0 or 100: a
        // channel of 100 gives 50 + 25 = 75.
        EXPECT_EQ(out.pixel(x, 0), qRgb(qRed(m) / 2 + 25, qGreen(m) / 2 + 25, qBlue(m) / 2 + 25)) << x;
        // Column 1 has m = (100, 0, 0), so the sums 300, 220 and 240 give (150, 110, 120).
        EXPECT_EQ(out.pixel(x, 1), qRgb((qRed(m) + 200) / 2, (qGreen(m) + 220) / 2, (qBlue(m) + 240) / 2)) << x;
        // The layer is 4 columns wide, so x + 4 lies beside it and must keep the main colour.
        EXPECT_EQ(out.pixel(x + 4, 0), m);
    }
    // The backup followed the image.
    EXPECT_EQ(doc->mainLayer()->backup().pixel(1, 1), out.pixel(1, 1));
}

TEST(DocMerge, TooManyColoursBlendWithFactorOne)
{
    // 16 and 16 colours: (16 + 1) x 16 > 255, so no mixed palette; the
    // kernel writes index t + 1 x (s + 1), a colour of the main palette.
    std::vector<QRgb> colours;
    // Entry i is (10i, 255 - 10i, i), different for each of the 16 values, so a wrong index in the
    // result shows up as a wrong colour.
    for (int i = 0; i < 16; ++i) colours.push_back(qRgb(i * 10, 255 - i * 10, i));
    PictolImage main = palettePicture(32, 1, colours);
    PictolImage piece = palettePicture(32, 1, colours);
    for (int x = 0; x < 32; ++x) {
        main.setPixelIndex(x, 0, x % 16);
        piece.setPixelIndex(x, 0, x % 16);
    }
    auto doc = docWith(main);
    doc->addLayer(&piece, nullptr, 0, 0);
    doc->mergeCurrentLayer(PictolDoc::kMergeAverage);
    const PictolImage &out = doc->mainLayer()->image();
    // The merge may drop entries that went unused, but it may not add mixed ones.
    EXPECT_LE(out.colorTableCount(), 16);
    // Both pictures hold index x in column x, so the formula becomes 2x + 1: column 0 gives entry
    // 1 and column 7 gives entry 15, the last one. Column 8 would give 17, past the 16 entries, so
    // the check stops before it.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out.pixel(x, 0), colours[size_t(2 * x + 1)]) << x;
}

TEST(DocMerge, AddWrapsOnIndexedAndCapsOnTrueColour)
{
    auto indexedDoc = docWith(palettePicture(4, 4, {qRgb(200, 10, 10)}));
    PictolImage piece = palettePicture(2, 2, {qRgb(100, 20, 20)});
    indexedDoc->addLayer(&piece, nullptr, 1, 1);
    indexedDoc->mergeCurrentLayer(PictolDoc::kMergeAdd);
    // Red is 200 + 100 = 300, and with both pictures indexed the sum wraps to 300 - 256 = 44.
    // Green and blue, 10 + 20, come out the same under either rule.
    EXPECT_EQ(indexedDoc->mainLayer()->image().pixel(1, 1), qRgb(44, 30, 30));
    EXPECT_EQ(indexedDoc->mainLayer()->image().pixel(0, 0), qRgb(200, 10, 10));

    auto rgbDoc = docWith(rgbPicture(4, 4, qRgb(200, 10, 10)));
    PictolImage rgbPiece = rgbPicture(2, 2, qRgb(100, 20, 20));
    rgbDoc->addLayer(&rgbPiece, nullptr, 1, 1);
    rgbDoc->mergeCurrentLayer(PictolDoc::kMergeAdd);
    // The same colours in 24-bit: red 300 is held at 255 instead of wrapping. Pixel (2, 2) is the
    // far corner of the 2 x 2 piece at (1, 1).
    EXPECT_EQ(rgbDoc->mainLayer()->image().pixel(2, 2), qRgb(255, 30, 30));
}

// A 2 x 2 numbered layer dropped on a tiled main layer of 4 x 3 units.
struct TiledCase {
    const char *name;
    // Tile counts across and down and the sideways shift, as setRepeat takes them; its fourth
    // argument stays 0 in these cases.
    int repeatX, repeatY, shiftX;
    int mirrorTile;  // -1: none
    // Given in the composed tiles, not in the unit, so x 5 is valid although the unit is 4 wide.
    QPoint at;
    QPoint unitOfFirstPixel;  // where layer pixel (0, 0) lands in the unit
};

TEST(DocMerge, FoldsIntoTheRepeatUnit)
{
    // The expected places follow from the 4 x 3 unit. Second copy: x 5 - 4 = 1. Mirrored copy: the
    // same 1 counted from the other side, 4 - 1 - 1 = 2. Brick: y 4 - 3 = 1, and x 0 of the
    // wrapped part lies at 0 + (4 - 2) = 2.
    const TiledCase cases[] = {
        {"second copy", 2, 1, 0, -1, QPoint(5, 1), QPoint(1, 1)},
        {"mirrored copy", 2, 1, 0, 1, QPoint(5, 1), QPoint(2, 1)},
        // Row 1 of a brick layout shifted by 2: the second tile wraps to
        // x 0 .. 1, written at the unit's x W - 2.
        {"brick-wrapped part", 2, 2, 2, -1, QPoint(0, 4), QPoint(2, 1)},
    };
    for (const TiledCase &c : cases) {
        SCOPED_TRACE(c.name);
        PictolImage unit = rgbPicture(4, 3, qRgb(1, 2, 3));
        auto doc = docWith(unit);
        Layer *main = doc->mainLayer();
        // The repeat comes before the mirror flag, because tile 1 belongs to the layout that this
        // call sets up.
        main->setRepeat(c.repeatX, c.repeatY, c.shiftX, 0);
        if (c.mirrorTile >= 0) main->tile(c.mirrorTile)->mirrorX = true;
        PictolImage piece = numbered(1, 1);
        // The colour has to differ from the unit's (1, 2, 3), or the checks would pass without a
        // merge.
        piece.setRgbPixel(0, 0, 90, 91, 92);
        doc->addLayer(&piece, nullptr, c.at.x(), c.at.y());
        doc->mergeCurrentLayer(PictolDoc::kMergePaste);
        EXPECT_EQ(main->image().pixel(c.unitOfFirstPixel.x(), c.unitOfFirstPixel.y()), qRgb(90, 91, 92));
        // The composed repeat shows it where it was dropped.
        const PictolImage shown = main->renderTiles(main->rect(), true);
        EXPECT_EQ(shown.pixel(c.at.x(), c.at.y()), qRgb(90, 91, 92));
    }
    // A wider piece over a mirrored tile keeps its pixels in view order.
    auto doc = docWith(rgbPicture(4, 3, qRgb(1, 2, 3)));
    doc->mainLayer()->setRepeat(2, 1, 0, 0);
    doc->mainLayer()->tile(1)->mirrorX = true;
    PictolImage piece = numbered(3, 2);
    // View columns 4 to 6 lie in the mirrored second tile, so the piece is stored in unit columns
    // 3, 2 and 1. Folding without the mirror would make the view show it in the wrong columns.
    doc->addLayer(&piece, nullptr, 4, 0);
    doc->mergeCurrentLayer(PictolDoc::kMergePaste);
    const PictolImage shown = doc->mainLayer()->renderTiles(doc->mainLayer()->rect(), true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(shown.pixel(4 + x, y), piece.pixel(x, y)) << x << "," << y;
}

TEST(DocMerge, FlattenMergesBottomToTop)
{
    auto doc = docWith(rgbPicture(20, 20, qRgb(0, 0, 0)));
    for (int i = 1; i <= 3; ++i) {
        // Layer i is a 5 x 5 square at (i, i), so the three cover 1 to 5, 2 to 6 and 3 to 7 in
        // both directions, and the red value tells which layer a pixel came from.
        PictolImage img = rgbPicture(5, 5, qRgb(i * 50, 0, 0));
        doc->addLayer(&img, nullptr, i, i);
    }
    // The log starts after the layers are in, so that the signals of adding them are left out.
    SignalLog log(doc.get());
    doc->flatten();
    // The removals name the places the layers had before the call, 1, 2 and 3, and the main layer
    // is announced once, after the last of them.
    EXPECT_EQ(log.take(), QStringList({"removeLayer 1", "removeLayer 2", "removeLayer 3", "layerChanged L0"}));
    EXPECT_EQ(doc->layerCount(), 1);
    EXPECT_EQ(doc->currentIndex(), 0);
    EXPECT_EQ(doc->layer(1), nullptr);
    const PictolImage &out = doc->mainLayer()->image();
    // Point (1, 1) lies in layer 1 alone, (2, 2) in layers 1 and 2, and (5, 5) in all three, so
    // the topmost layer present must show. Merging from the top down would leave 50 at all three
    // points.
    EXPECT_EQ(out.pixel(1, 1), qRgb(50, 0, 0));
    EXPECT_EQ(out.pixel(2, 2), qRgb(100, 0, 0));
    EXPECT_EQ(out.pixel(5, 5), qRgb(150, 0, 0));
    EXPECT_EQ(out.pixel(10, 10), qRgb(0, 0, 0));
}

TEST(DocMerge, MergeCurrentLayer)
{
    auto doc = docWith(rgbPicture(20, 20, qRgb(0, 0, 0)));
    addFloating(doc.get(), 2);
    doc->selectLayer(0);
    SignalLog log(doc.get());
    doc->mergeCurrentLayer(PictolDoc::kMergePaste);
    // With the main layer current the call does nothing: no signal, and the main layer and both
    // floating ones are still there.
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(doc->layerCount(), 3);

    // As deleteLayer; the layer now current is committed.
    doc->selectLayer(2);
    log.take();
    // Changes layer 1 through its picture while layer 2 is current. Merging layer 2 away makes
    // layer 1 current, and the commit must carry this pixel into the backup read below.
    doc->layer(1)->image().setRgbPixel(0, 0, 9, 9, 9);
    doc->mergeCurrentLayer(PictolDoc::kMergePaste);
    EXPECT_EQ(log.take(), QStringList({"removeLayer 2", "layerChanged L1", doctest::refreshOf(doc->layer(1)->rect())}));
    EXPECT_EQ(doc->layer(1)->backup().pixel(0, 0), qRgb(9, 9, 9));
}

TEST(DocMerge, CurrentLayerToDocument)
{
    auto doc = docWith(rgbPicture(20, 20, qRgb(0, 0, 0)));
    doc->mainLayer()->setFilePath("/designs/rose.png");
    addFloating(doc.get(), 3);
    // The pointers are taken first because the places change: crop goes from 2 to 0 and the layer
    // above it from 3 to 2.
    Layer *crop = doc->layer(2), *above = doc->layer(3);
    // Set so that its clearing can be seen: once the crop is the main layer, neither this flag nor
    // its mask may remain.
    crop->setTransparent(1, true);
    // Different multipliers on the two pictures show which one the result took its values from.
    doc->mainLayer()->image().setMultipliers(3, 2);
    crop->image().setMultipliers(1, 1);

    // Layer 0 current: nothing.
    doc->selectLayer(0);
    SignalLog log(doc.get());
    doc->currentLayerToDocument();
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(doc->layerCount(), 4);

    doc->selectLayer(2);
    log.take();
    doc->currentLayerToDocument();
    EXPECT_EQ(log.take(), QStringList({"layerChanged L0", "mainLayerChanged", "newLayerSig L0"}));
    // The same Layer object is promoted, not a copy, so a pointer to it still holds while its
    // kind, position and mask change.
    EXPECT_EQ(doc->mainLayer(), crop);
    EXPECT_EQ(doc->layer(0), crop);
    EXPECT_EQ(crop->kind(), Layer::kMain);
    EXPECT_EQ(crop->rect().topLeft(), QPoint(0, 0));
    EXPECT_FALSE(crop->hasMask());
    EXPECT_EQ(crop->transparentColors()[1], 0);
    EXPECT_EQ(crop->filePath(), "/designs/rose.png");
    // the cropped picture's repeat multipliers are its own, not the old picture's
    EXPECT_EQ(crop->image().mulX(), 1);
    EXPECT_EQ(crop->image().mulY(), 1);
    EXPECT_EQ(doc->layer(2), above);
    // Four layers become three: the old main layer gives up its place and does not turn into a
    // floating one, as it does with insertMainLayer.
    EXPECT_EQ(doc->layerCount(), 3);
    EXPECT_EQ(doc->currentIndex(), 0);
}

TEST(DocMerge, InsertMainLayerUnderneath)
{
    auto doc = docWith(rgbPicture(20, 20, qRgb(0, 0, 0)));
    addFloating(doc.get(), 2);
    Layer *oldMain = doc->layer(0), *f1 = doc->layer(1), *f2 = doc->layer(2);
    SignalLog log(doc.get());
    // Made with new and not deleted here, because the document takes the layer over when it is
    // inserted.
    Layer *fresh = new Layer(rgbPicture(20, 20, qRgb(5, 5, 5)), Layer::kMain);
    doc->insertMainLayer(fresh);
    EXPECT_EQ(log.take(), QStringList({"mainLayerChanged", "layerChanged L1", "newLayerSig L1"}));
    // The stack oldMain, f1, f2 becomes fresh, oldMain, f1, f2. The old main layer turns into a
    // region and is current at index 1, and the floating layers keep their order above it.
    EXPECT_EQ(doc->layerCount(), 4);
    EXPECT_EQ(doc->layer(0), fresh);
    EXPECT_EQ(doc->mainLayer(), fresh);
    EXPECT_EQ(doc->layer(1), oldMain);
    EXPECT_EQ(oldMain->kind(), Layer::kRegion);
    EXPECT_EQ(doc->currentIndex(), 1);
    EXPECT_EQ(doc->layer(2), f1);
    EXPECT_EQ(doc->layer(3), f2);

    // A layer of another kind and a null pointer are both refused. For this one the refusal
    // matters twice, as it lives on the stack and must not end up in the document's list.
    Layer floating(rgbPicture(2, 2, 0), Layer::kRegion);
    doc->insertMainLayer(&floating);
    doc->insertMainLayer(nullptr);
    EXPECT_EQ(doc->layerCount(), 4);
    EXPECT_TRUE(log.lines.isEmpty());
}

// --- against colours computed from the pairs alone ---

int channelMix(int d, int s, int mode, bool wrap)
{
    // The random test hands the same mode number to mergeCurrentLayer, so these cases have to
    // follow its numbering; 0 falls to the default and takes the layer's channel. The average
    // rounds down: 5 and 8 give 6.
    switch (mode) {
    case 1: return (d + s) / 2;
    // 250 and 100 add up to 350, which is 94 when wrapped and 255 when capped.
    case 2: return wrap ? (d + s) & 255 : std::min(255, d + s);
    case 3: return std::abs(d - s);
    default: return s;
    }
}

QRgb expectedColour(QRgb d, QRgb s, int mode, bool bothIndexed)
{
    return qRgb(channelMix(qRed(d), qRed(s), mode, bothIndexed), channelMix(qGreen(d), qGreen(s), mode, bothIndexed),
                channelMix(qBlue(d), qBlue(s), mode, bothIndexed));
}

PictolImage randomPicture(std::mt19937 &rng, int w, int h, int colours)
{
    PictolImage img;
    // A count of 0 asks for a 24-bit picture, which has no palette to fill.
    if (colours == 0) {
        img.create(w, h, 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setRgbPixel(x, y, int(rng() & 255), int(rng() & 255), int(rng() & 255));
        return img;
    }
    img.create(w, h, 8);
    img.setColorCount(colours);
    for (int i = 0; i < colours; ++i) img.setColor(i, qRgb(int(rng() & 255), int(rng() & 255), int(rng() & 255)));
    // Entry 1 stays unused, so that compacting the palette renumbers it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = int(rng() % unsigned(colours));
            // Pixels that drew entry 1 move to entry 2. With two colours there is no entry 2, so
            // they stay.
            img.setPixelIndex(x, y, i == 1 && colours > 2 ? 2 : i);
        }
    return img;
}

TEST(DocMerge, EveryPixelAsTheModeGives)
{
    // Main and layer colour counts (0: 24-bit): two small palettes mix,
    // true colour on either side blends per channel with a cap.
    const std::pair<int, int> kinds[] = {{5, 3}, {6, 5}, {0, 0}, {0, 4}, {5, 0}};
    std::mt19937 rng(4812);
    for (int round = 0; round < 40; ++round) {
        // The kind changes with each round and the mode after five, so 40 rounds run each of the 5
        // x 4 pairs twice; round 23 is kind 3 with mode 0. Both indexed pairs stay far below the
        // limit for a mixed palette: (6 + 1) x 5 = 35.
        const auto [mainColours, layerColours] = kinds[round % 5];
        const int mode = round / 5 % 4;
        SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode);
        const PictolImage main = randomPicture(rng, 23, 17, mainColours);
        const PictolImage piece = randomPicture(rng, 9 + int(rng() % 8), 7 + int(rng() % 6), layerColours);
        // x runs from -6 to 23 and y from -5 to 18 on a picture of 23 x 17, so a piece can hang
        // over any edge or miss the picture altogether.
        const QPoint at(int(rng() % 30) - 6, int(rng() % 24) - 5);
        QImage mask = newMaskImage(piece.width(), piece.height());
        // About three mask pixels in four are set; under the others the main picture must stay as
        // it was.
        for (int y = 0; y < piece.height(); ++y)
            for (int x = 0; x < piece.width(); ++x)
                if (rng() % 4) mask.setPixel(x, y, 1);
        uint8 skip[256] = {}, protect[256] = {};
        // The flag falls on entry 2 or higher, because entry 1 colours no pixel. With 3 colours it
        // is 2 + r % 1 = 2. The counts in the table must stay above 2, or the remainder would
        // divide by zero.
        if (layerColours) skip[2 + rng() % unsigned(layerColours - 2)] = 1;
        if (mainColours) protect[2 + rng() % unsigned(mainColours - 2)] = 1;

        // The document gets a copy, since main and piece are read again below to work out the
        // expected colours.
        auto doc = docWith(main.copy());
        doc->mainLayer()->setProtectedTable(protect);
        PictolImage layerImage = piece.copy();
        doc->addLayer(&layerImage, &mask, at.x(), at.y());
        doc->currentLayer()->setTransparentTable(reinterpret_cast<const char *>(skip));
        doc->mergeCurrentLayer(mode);

        const PictolImage &out = doc->mainLayer()->image();
        // The sum wraps just when both pictures are indexed; with 24-bit on either side it is
        // capped.
        const bool bothIndexed = mainColours && layerColours;
        int mismatches = 0;
        for (int y = 0; y < main.height(); ++y)
            for (int x = 0; x < main.width(); ++x) {
                const QPoint p(x - at.x(), y - at.y());
                QRgb want = main.pixel(x, y);
                // The order of the tests matters: the rectangle comes first so that mask and piece
                // are not read outside their bounds, and the index is looked up just for pictures
                // with a palette. A pixel that fails one test keeps the main colour.
                const bool reaches = piece.rect().contains(p) && maskBitAt(mask, p.x(), p.y()) &&
                                     !(layerColours && skip[piece.pixelIndex(p.x(), p.y())]) &&
                                     !(mainColours && protect[main.pixelIndex(x, y)]);
                if (reaches) want = expectedColour(want, piece.pixel(p.x(), p.y()), mode, bothIndexed);
                // The counter goes up at each mismatch, but just the first three of a round are
                // printed.
                if (out.pixel(x, y) != want && ++mismatches < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << " " << std::hex << out.pixel(x, y) << " != " << want;
            }
        EXPECT_EQ(mismatches, 0);
        // The main layer's protected flags still name the same colour.
        if (mainColours && out.type() == kIndexed) {
            // The merge can renumber the palette, so the flag is followed by colour and not by
            // index: the one protected entry of the input gives the colour, and an entry of the
            // result must be flagged exactly when it has that colour.
            const QRgb kept = main.color(int(std::find(protect, protect + 256, 1) - protect));
            for (int i = 0; i < out.colorTableCount(); ++i)
                EXPECT_EQ(doc->mainLayer()->protectedColors()[i] != 0, out.color(i) == kept) << i;
        }
    }
}

TEST(DocMerge, ProtectedFlagsOfAnUnchangedPaletteStayByEntry)
{
    // Entries 0 and 1 are both red; only entry 0 is protected. A paste that
    // leaves the palette as it was protects the pixels of entry 0 alone and
    // leaves the flags as they were set, on the picture and its backup.
    const std::vector<QRgb> colours = {qRgb(255, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0)};
    PictolImage main = palettePicture(8, 4, colours);
    // The right half uses entry 1, which looks the same as entry 0 but is not protected.
    main.fillRect(4, 0, 4, 4, 1);
    uint8 protect[256] = {};
    protect[0] = 1;
    auto doc = docWith(main);
    doc->mainLayer()->setProtectedTable(protect);
    PictolImage green = palettePicture(8, 4, colours);
    green.fill(2);
    doc->addLayer(&green, nullptr, 0, 0);
    doc->mergeCurrentLayer(PictolDoc::kMergePaste);

    for (const PictolImage *out : {&doc->mainLayer()->image(), &doc->mainLayer()->backup()}) {
        // Entry 1 colours no pixel after the paste, yet the table must keep its 3 entries.
        ASSERT_EQ(out->colorTableCount(), 3);
        // Columns 0 to 3 stay at entry 0 and columns 4 to 7 turn to 2. Protection matched by
        // colour would have kept the right half red as well.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) EXPECT_EQ(out->pixelIndex(x, y), x < 4 ? 0 : 2) << x << "," << y;
    }
    const uint8 *flags = doc->mainLayer()->protectedColors();
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(flags[2], 0);
}

TEST(DocMerge, EveryTileFoldsItsPixelsLaterTilesWinning)
{
    std::mt19937 rng(4813);
    struct Layout { int nx, ny, sx, sy; };
    // A plain grid, one with a sideways shift of 3 and one with a downward shift of 2, so both
    // kinds of wrapped tile occur.
    const Layout layouts[] = {{3, 2, 0, 0}, {2, 3, 3, 0}, {3, 3, 0, 2}};
    for (int round = 0; round < 9; ++round) {
        const Layout &lay = layouts[round % 3];
        SCOPED_TRACE(testing::Message() << "round " << round);
        const PictolImage unit = randomPicture(rng, 7, 5, 0);
        auto doc = docWith(unit.copy());
        Layer *main = doc->mainLayer();
        main->setRepeat(lay.nx, lay.ny, lay.sx, lay.sy);
        for (int t = 0; t < main->tileCount(); ++t) {
            main->tile(t)->mirrorX = rng() % 2;
            main->tile(t)->mirrorY = rng() % 3 == 0;
        }
        const PictolImage piece = randomPicture(rng, 6 + int(rng() % 10), 4 + int(rng() % 8), 0);
        // Starts 3 pixels before the left and top edges at the earliest, so the layer can overlap
        // the border as well as several tiles at once.
        const QPoint at(int(rng() % unsigned(main->rect().width())) - 3, int(rng() % unsigned(main->rect().height())) - 3);
        PictolImage layerImage = piece.copy();
        doc->addLayer(&layerImage, nullptr, at.x(), at.y());
        doc->mergeCurrentLayer(PictolDoc::kMergePaste);

        // The unit as the tiles fold the layer's pixels, in tile order.
        PictolImage want = unit.copy();
        const int W = unit.width(), H = unit.height();
        const QRect layerRect(at, piece.rect().size());
        for (int t = 0; t < main->tileCount(); ++t) {
            const Tile &tile = *main->tile(t);
            // Copies the layer pixels lying in one part of a tile. The base is where that part
            // starts in the unit, and the mirror is applied after adding it, since it turns the
            // whole unit and not the part. Several tiles can write the same unit pixel, and the
            // last write stays.
            auto fold = [&](const QRect &area, QPoint base) {
                const QRect in = area.intersected(layerRect);
                // QRect's bottom and right are inclusive, and for an empty intersection they lie
                // before top and left, so the loops do not run.
                for (int y = in.top(); y <= in.bottom(); ++y)
                    for (int x = in.left(); x <= in.right(); ++x) {
                        int ux = x - area.left() + base.x(), uy = y - area.top() + base.y();
                        if (tile.mirrorX) ux = W - 1 - ux;
                        if (tile.mirrorY) uy = H - 1 - uy;
                        want.setPixel(ux, uy, piece.pixel(x - at.x(), y - at.y()));
                    }
            };
            fold(tile.rect, QPoint(0, 0));
            // A wrapped brick part holds the last columns of the unit, otherwise the part holds
            // its last rows. In the 7 x 5 unit a part 3 wide starts at unit column 4, and a part 2
            // high at row 3.
            if (tile.wrapRect.isValid())
                fold(tile.wrapRect, tile.brick ? QPoint(W - tile.wrapRect.width(), 0) : QPoint(0, H - tile.wrapRect.height()));
        }
        EXPECT_TRUE(layertest::samePixels(main->image(), want));
    }
}

}  // namespace
