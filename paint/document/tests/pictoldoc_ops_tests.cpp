// The operations on the current layer: the forwarding table walked row by
// row (a refused condition sends nothing; the undo record comes before the
// change; the ending's signals follow), then the cases with rules of their
// own.
#include "doc_fixture.h"

#include "docops.h"

#include <QtTest/QSignalSpy>

#include <functional>
#include <map>

using doctest::addFloating;
using doctest::docWith;
using doctest::refreshOf;
using doctest::SignalLog;
using layertest::indexed;
using layertest::numbered;

namespace {

// Registered during static initialisation, so the environment is in place before a test builds a
// document.
const auto *pictoldocOpsEnv = ::testing::AddGlobalTestEnvironment(new doctest::AppEnvironment);

using Call = std::function<void(PictolDoc *)>;

// Zero until EveryRowWalked fills it. The remap call used earlier would send each index to entry
// 0.
uint8 identityMap[256];
const char noFlags[256] = {};
// Flags entries 1 and 2; the remaining ones are zero.
const unsigned char someFlags[256] = {0, 1, 1};
QRgb twoColours[2] = {qRgb(0, 0, 0), qRgb(255, 255, 255)};

// One call per row, with arguments the layer accepts.
const std::map<int, Call> &calls()
{
    using namespace docops;
    // Built once, on the first use, and keyed by row number. The tests fetch a call with at(),
    // which throws for a missing key, so a new operation needs an entry here as well as its row.
    // The arguments must be ones that really start the operation, because EveryRowWalked expects
    // signals from it.
    static const std::map<int, Call> c = {
        {kSetColorCount, [](PictolDoc *d) { d->setColorCount(3, 0, false, false); }},
        {kTrimColorCount, [](PictolDoc *d) { d->trimCurrentColorCount(3); }},
        {kConvertLayer, [](PictolDoc *d) { d->convertCurrentLayer(1, false); }},
        {kApplyPalette, [](PictolDoc *d) { d->applyPalette(twoColours, 2, false, false); }},
        {kAcceptPreview, [](PictolDoc *d) { d->acceptPreview(); }},
        {kRevertPreview, [](PictolDoc *d) { d->revertPreview(false, true); }},
        {kRemapColors, [](PictolDoc *d) { d->remapCurrentColors(identityMap, false); }},
        {kThresholdColors, [](PictolDoc *d) { d->thresholdColors(100, false); }},
        {kCompactColors, [](PictolDoc *d) { d->compactColors(); }},
        {kMergeDuplicateColors, [](PictolDoc *d) { d->mergeDuplicateColors(); }},
        {kSortColors, [](PictolDoc *d) { d->sortColors(1); }},
        {kInvertColors, [](PictolDoc *d) { d->invertColors(0); }},
        {kSwapColors, [](PictolDoc *d) { d->swapColors(0, 1); }},
        {kContrastStretch, [](PictolDoc *d) { d->contrastStretch(); }},
        {kColourGradient, [](PictolDoc *d) { d->colourGradient(0, 3); }},
        {kInvertProtected, [](PictolDoc *d) { d->invertProtectedColors(); }},
        {kClearProtected, [](PictolDoc *d) { d->clearProtectedColors(); }},
        {kInvertTransparent, [](PictolDoc *d) { d->invertTransparentColors(); }},
        {kClearTransparent, [](PictolDoc *d) { d->clearTransparentColors(); }},
        {kSetTransparent, [](PictolDoc *d) { d->setTransparentColor(2, true); }},
        {kSetProtected, [](PictolDoc *d) { d->setProtectedColor(2, true); }},
        {kSetTransparentTable, [](PictolDoc *d) { d->setTransparentTable(noFlags); }},
        {kSetProtectedTable, [](PictolDoc *d) { d->setProtectedTable(someFlags); }},
        {kApplyFilter, [](PictolDoc *d) { d->applyFilter(0, 1, 0, 1, 1, 0, false, false, false); }},
        {kSmoothContours, [](PictolDoc *d) { d->smoothContours(1, 1); }},
        {kDespeckle, [](PictolDoc *d) { d->despeckle(-1, 1); }},
        {kThickenContours, [](PictolDoc *d) { d->thickenContours(1, 15, 1, 1, 0, false, false, false, false, false); }},
        {kRemoveContours, [](PictolDoc *d) { d->removeContours(1); }},
        {kPruneContours, [](PictolDoc *d) { d->pruneContours(1); }},
        {kThinContours, [](PictolDoc *d) { d->thinContours(1); }},
        {kAddContours, [](PictolDoc *d) { d->addContours(1, 2, 0, false, 15, false, false, 1, 1); }},
        {kRepeat, [](PictolDoc *d) { d->repeat(100); }},
        {kScale2X, [](PictolDoc *d) { d->scale2X(); }},
        {kScale3X, [](PictolDoc *d) { d->scale3X(); }},
        {kScale4X, [](PictolDoc *d) { d->scale4X(); }},
        {kShrink2X, [](PictolDoc *d) { d->shrink2X(); }},
        {kShrink3X, [](PictolDoc *d) { d->shrink3X(); }},
        {kShrink4X, [](PictolDoc *d) { d->shrink4X(); }},
        {kHalve, [](PictolDoc *d) { d->halve(112); }},
        {kShrinkAxis, [](PictolDoc *d) { d->shrinkAxis(116); }},
        {kMultiplyX, [](PictolDoc *d) { d->multiplyX(2); }},
        {kMultiplyY, [](PictolDoc *d) { d->multiplyY(2); }},
        {kFlipHorizontal, [](PictolDoc *d) { d->flipHorizontal(); }},
        {kFlipVertical, [](PictolDoc *d) { d->flipVertical(); }},
        {kFlipBoth, [](PictolDoc *d) { d->flipBoth(); }},
        {kOffsetHalf, [](PictolDoc *d) { d->offsetHalf(); }},
        {kRotate90, [](PictolDoc *d) { d->rotate90(); }},
        {kSetMainLayerTiled, [](PictolDoc *d) { d->setMainLayerTiled(true); }},
        {kSetMainLayerRepeat, [](PictolDoc *d) { d->setMainLayerRepeat(2, 1, 0, 0, false); }},
        {kResetMainLayerRepeat, [](PictolDoc *d) { d->resetMainLayerRepeat(); }},
    };
    return c;
}

// A document with an indexed main layer and, unless `mainOnly`, an indexed
// floating layer (current) of 8 colours.
std::unique_ptr<PictolDoc> indexedDoc(bool mainOnly, int mainDepth = 8)
{
    // A depth other than 8 gives the numbered 24-bit picture instead of an indexed one.
    auto doc = docWith(mainDepth == 8 ? indexed(24, 20, 8) : numbered(24, 20));
    if (!mainOnly) {
        // The floating layer covers (3, 2) with 6 x 4 pixels and is layer 1; several tests below
        // count on these numbers.
        PictolImage img = indexed(6, 4, 8);
        doc->addLayer(&img, nullptr, 3, 2);
    }
    return doc;
}

// The lines the ending gives for the layer now current, its rectangle
// before the change being `old`.
QStringList endingLines(PictolDoc *doc, int ending, const QRect &old)
{
    using namespace docops;
    // The index and the new rectangle are read from the document as it is now, so this has to be
    // called after the operation, with the old rectangle saved before it.
    const QString cur = QString("layerChanged L%1").arg(doc->currentIndex());
    const bool floating = doc->currentIndex() != 0;
    const QRect now = doc->currentLayer()->rect();
    switch (ending) {
    case kEndLR:
    // On the main layer the refresh line drops out and layerChanged stands alone.
    case kEndLRNotify: return floating ? QStringList{cur, refreshOf(now)} : QStringList{cur};
    case kEndL: return {cur};
    case kEndR: return {refreshOf(now)};
    case kEndG:
    case kEndGTurn:
        // A floating layer refreshes the old area first and then the new one, so that what it no
        // longer covers is redrawn; the main layer sends mainLayerChanged instead of both.
        return floating ? QStringList{refreshOf(old), refreshOf(now), cur} : QStringList{"mainLayerChanged", cur};
    // Names layer 0 whatever layer is current, unlike the endings above.
    case kEndM: return {"layerChanged L0", "mainLayerChanged"};
    case kEndTransProt: return {"transProtColorsChanged", refreshOf(now)};
    default: return {};
    }
}

TEST(DocOps, TableHasOneNamedRowPerOperation)
{
    for (int op = 0; op < docops::kOpCount; ++op) {
        // Stops the test on a null name, since the next check prints it.
        ASSERT_NE(docops::row(op).operation, nullptr);
        EXPECT_EQ(calls().count(op), 1u) << docops::row(op).operation;
    }
    // Sample rows that tie the row constants to the table: a row put in at the wrong place would
    // move a neighbour's name, undo number or ending to another constant.
    EXPECT_STREQ(docops::row(docops::kSwapColors).operation, "swapColors");
    EXPECT_EQ(docops::row(docops::kSwapColors).undo, 26);
    EXPECT_EQ(docops::row(docops::kSortColors).undo, 2);
    EXPECT_EQ(docops::row(docops::kScale4X).ending, docops::kEndG);
    EXPECT_EQ(docops::row(docops::kApplyFilter).undo, docops::kUndoNone);
}

// Every row: without a current layer nothing; on a layer that passes, the
// undo record first (before the layer changed), then the ending.
TEST(DocOps, EveryRowWalked)
{
    using namespace docops;
    // Filled before the walk, so that the remap row gets a map that leaves the indexes alone.
    for (int i = 0; i < 256; ++i) identityMap[i] = uint8(i);
    for (int op = 0; op < kOpCount; ++op) {
        SCOPED_TRACE(row(op).operation);
        const Row &r = row(op);
        // A document without layers: the call has to return without touching a current layer and
        // without a signal.
        PictolDoc empty(nullptr);
        SignalLog none(&empty);
        calls().at(op)(&empty);
        EXPECT_TRUE(none.lines.isEmpty());

        // Main-layer rows run with the main layer current; the others on the
        // floating indexed layer.
        const bool onMain = r.condition == kMainLayer;
        auto doc = indexedDoc(onMain);
        // Without a repeat there is nothing to reset and the row would send no signals.
        if (op == kResetMainLayerRepeat) doc->mainLayer()->setRepeat(2, 2, 0, 0);
        SignalLog log(doc.get());
        Layer *l = doc->currentLayer();
        const PictolImage before = l->image().copy();
        // Starts true because some rows send no undo record, and for them the handler below does
        // not run.
        bool unchangedAtUndo = true;
        QObject::connect(doc.get(), &PictolDoc::putUndoStackSig, [&] {
            // Runs while the signal is being sent. If the operation had already changed pixels or
            // size, a listener saving the layer here would store the wrong state.
            unchangedAtUndo = layertest::samePixels(l->image(), before) && l->rect().size() == before.rect().size();
        });
        // Saved before the call, because the ending of a size change names the old rectangle as
        // well.
        const QRect old = l->rect();
        calls().at(op)(doc.get());
        QStringList expected;
        // A row with a fixed number expects that number. Where the operation chooses it, 14 is
        // right because the call in the table is invertColors(0). The remaining rows expect no
        // undo line.
        if (r.undo >= 0 || r.undo == kUndoByOperation)
            expected << QString("putUndo L%1 %2").arg(doc->currentIndex()).arg(r.undo >= 0 ? r.undo : 14);
        expected << endingLines(doc.get(), r.ending, old);
        EXPECT_EQ(log.take(), expected);
        EXPECT_TRUE(unchangedAtUndo);
    }
}

// Each condition refused on a layer that fails it: no undo, no signal.
TEST(DocOps, RefusedConditionsSendNothing)
{
    using namespace docops;
    struct Case {
        int op;
        bool mainIndexed;  // the main layer current, indexed (else 24-bit)
        Call call;         // null: the row's own call
    };
    // Three kinds of refusal: palette operations on a 24-bit picture, transparent colours on the
    // main layer even when it is indexed, and arguments that cannot be used, here a null palette
    // and a count of 0.
    const Case cases[] = {
        {kSortColors, false, nullptr},
        {kInvertProtected, false, nullptr},
        {kClearProtected, false, nullptr},
        {kInvertTransparent, true, nullptr},
        {kClearTransparent, true, nullptr},
        {kSetTransparent, true, nullptr},
        {kSetTransparentTable, true, nullptr},
        {kSwapColors, false, nullptr},
        {kInvertColors, false, [](PictolDoc *d) { d->invertColors(15); }},
        {kApplyPalette, true, [](PictolDoc *d) { d->applyPalette(nullptr, 2, false, false); }},
        {kApplyPalette, true, [](PictolDoc *d) { d->applyPalette(twoColours, 0, false, false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(row(c.op).operation);
        auto doc = indexedDoc(true, c.mainIndexed ? 8 : 24);
        const PictolImage before = doc->mainLayer()->image().copy();
        // The first table entry is compared beside the pixels, as a refused palette operation must
        // leave the colour table alone too.
        const QRgb table0 = doc->mainLayer()->image().color(0);
        SignalLog log(doc.get());
        (c.call ? c.call : calls().at(c.op))(doc.get());
        EXPECT_TRUE(log.lines.isEmpty());
        EXPECT_TRUE(layertest::samePixels(doc->mainLayer()->image(), before));
        EXPECT_EQ(doc->mainLayer()->image().color(0), table0);
        // Entry 2 is the one that the setTransparentColor call in the table would have flagged.
        EXPECT_EQ(doc->mainLayer()->transparentColors()[2], 0);
    }
}

TEST(DocOps, InvertColorsUndoNumbers)
{
    // Numbers 0 and 6 record 14 + n. 7 and 8 share the general number 2 and take none of their
    // own, so from 9 to 13 it is 12 + n: 13 gives 25. 14 and 15 use 2 again.
    const std::pair<int, int> cases[] = {{0, 14}, {6, 20}, {9, 21}, {10, 22}, {13, 25}, {7, 2}, {8, 2}, {14, 2}, {15, 2}};
    for (auto [n, undo] : cases) {
        auto doc = indexedDoc(false);
        SignalLog log(doc.get());
        doc->invertColors(n);
        // Must hold before first() is called, which is not allowed on an empty list.
        ASSERT_FALSE(log.lines.isEmpty()) << n;
        EXPECT_EQ(log.lines.first(), QString("putUndo L1 %1").arg(undo)) << n;
    }
    // 15 on a 24-bit layer only beeps; other numbers run there.
    auto doc = indexedDoc(true, 24);
    SignalLog log(doc.get());
    doc->invertColors(15);
    EXPECT_TRUE(log.lines.isEmpty());
    doc->invertColors(0);
    EXPECT_EQ(log.take(), QStringList({"putUndo L0 14", "layerChanged L0"}));
    // The numbered picture holds (x, y, 7), so pixel (3, 2) turns from (3, 2, 7) into (252, 253,
    // 248).
    EXPECT_EQ(doc->mainLayer()->image().pixel(3, 2), qRgb(255 - 3, 255 - 2, 255 - 7));
}

TEST(DocOps, SwapColorsStoresThePairBeforeTheRecord)
{
    auto doc = indexedDoc(false);
    Layer *l = doc->currentLayer();
    // Read before the swap, to compare the exchanged entries afterwards.
    const QRgb c3 = l->image().color(3), c5 = l->image().color(5);
    std::pair<int, int> atUndo;
    // The pair is read inside the signal, because a listener that records the swap needs it at
    // that moment. It starts as (0, 0), so the check below also fails if the signal is not sent.
    QObject::connect(doc.get(), &PictolDoc::putUndoStackSig, [&](Layer *u, LayerChangeType t) {
        EXPECT_EQ(t, kChangeSwapColors);
        atUndo = {u->swapFrom(), u->swapTo()};
    });
    doc->swapColors(3, 5);
    EXPECT_EQ(atUndo, std::make_pair(3, 5));
    EXPECT_EQ(l->image().color(3), c5);
    EXPECT_EQ(l->image().color(5), c3);

    auto rgb = indexedDoc(true, 24);
    SignalLog log(rgb.get());
    rgb->swapColors(3, 5);
    EXPECT_TRUE(log.lines.isEmpty());
    // The refused swap must not leave 3 and 5 behind in the layer.
    EXPECT_EQ(rgb->mainLayer()->swapFrom(), 0);
    EXPECT_EQ(rgb->mainLayer()->swapTo(), 0);
}

TEST(DocOps, SortColorsBySimilarityMakesTheForegroundEntryZero)
{
    auto doc = indexedDoc(false);
    // Sorting by similarity starts from the foreground colour, so entry 5 moves to the front and
    // the index has to follow it to 0.
    doc->currentLayer()->setFgIndex(5);
    doc->sortColors(4);
    EXPECT_EQ(doc->currentLayer()->fgIndex(), 0);
    auto rgb = indexedDoc(true, 24);
    SignalLog log(rgb.get());
    rgb->sortColors(4);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(DocOps, Scale4XIsOneRecordAndTwoDoublings)
{
    auto doc = indexedDoc(false);
    SignalLog log(doc.get());
    const QRect old = doc->currentLayer()->rect();
    doc->scale4X();
    const QRect now = doc->currentLayer()->rect();
    // The layer grows from 6 x 4 to 24 x 16.
    EXPECT_EQ(now.size(), old.size() * 4);
    // One undo record stands for the whole enlargement, and the refreshes go from the first
    // rectangle straight to the last. The 12 x 8 step in between must not show in the signals.
    EXPECT_EQ(log.take(), QStringList({"putUndo L1 2", refreshOf(old), refreshOf(now), "layerChanged L1"}));

    doc->selectLayer(0);
    log.take();
    doc->scale4X();
    // Four times the main picture's width of 24.
    EXPECT_EQ(doc->mainLayer()->image().width(), 96);
    EXPECT_EQ(log.take(), QStringList({"putUndo L0 2", "mainLayerChanged", "layerChanged L0"}));
}

TEST(DocOps, Rotate90ExchangesTheMainLayersResolutions)
{
    auto doc = indexedDoc(false);
    // The two resolutions differ, so that an exchange can be seen; with equal values the test
    // would prove nothing.
    doc->mainLayer()->image().setDpi(300000, 100000);
    doc->currentLayer()->image().setDpi(300000, 100000);
    doc->rotate90();
    // The floating layer turns from 6 x 4 to 4 x 6 but keeps its resolutions; they are exchanged
    // for the main layer alone.
    EXPECT_EQ(doc->currentLayer()->image().dpiX(), 300000);
    EXPECT_EQ(doc->currentLayer()->rect().size(), QSize(4, 6));
    doc->selectLayer(0);
    SignalLog log(doc.get());
    int dpiAtSignal = 0;
    // Read inside the signal: the exchange must be finished before mainLayerChanged goes out, or a
    // listener would take over the old resolution.
    QObject::connect(doc.get(), &PictolDoc::mainLayerChanged, [&] { dpiAtSignal = doc->mainLayer()->image().dpiX(); });
    doc->rotate90();
    EXPECT_EQ(doc->mainLayer()->image().dpiX(), 100000);
    EXPECT_EQ(doc->mainLayer()->image().dpiY(), 300000);
    EXPECT_EQ(dpiAtSignal, 100000);
    EXPECT_EQ(log.take(), QStringList({"mainLayerChanged", "layerChanged L0"}));
}

TEST(DocOps, MainLayerRepeatSelectsTheMainLayerFirst)
{
    auto doc = indexedDoc(false);
    SignalLog log(doc.get());
    doc->setMainLayerRepeat(3, 2, 0, 0, false);
    // The first three lines come from selecting layer 0 in place of the floating layer, the last
    // two from the repeat itself.
    EXPECT_EQ(log.take(), QStringList({"layerSelected 0", "layerChanged L0", refreshOf(doc->layer(1)->rect()),
                                       "layerChanged L0", "mainLayerChanged"}));
    EXPECT_TRUE(doc->mainLayer()->isTiled());
    // Three tiles of 24 across and two of 20 down.
    EXPECT_EQ(doc->mainLayer()->rect().size(), QSize(72, 40));

    doc->setMainLayerRepeat(1, 1, 0, 0, true);  // signals only
    // The 1 x 1 repeat was not applied: with the last argument true the size stays as it was.
    EXPECT_EQ(doc->mainLayer()->rect().size(), QSize(72, 40));
    doc->setMainLayerTiled(false);
    EXPECT_FALSE(doc->mainLayer()->isTiled());
    // Switched on again, because the reset below needs a tiled layer.
    doc->setMainLayerTiled(true);

    // Reset: the tiled composition becomes the picture, without selecting.
    doc->selectLayer(1);
    log.take();
    doc->resetMainLayerRepeat();
    EXPECT_EQ(log.take(), QStringList({"layerChanged L0", "mainLayerChanged"}));
    EXPECT_FALSE(doc->mainLayer()->isTiled());
    // The three tiles are now real pixels: the picture is 72 wide and no longer 24.
    EXPECT_EQ(doc->mainLayer()->image().width(), 72);
    EXPECT_EQ(doc->currentIndex(), 1);
    doc->resetMainLayerRepeat();  // not tiled: nothing
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(DocOps, InteractiveTransform)
{
    auto doc = indexedDoc(false);
    SignalLog log(doc.get());
    Layer *l = doc->currentLayer();
    // No transform has been started, so neither the step nor the end may change the layer or send
    // a signal.
    doc->transformCurrentLayer(QTransform(), 0, 12, 8, false, 0, false, false, 0);
    doc->endTransform();
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(l->rect().size(), QSize(6, 4));

    // The polygon is the closed outline of the layer's rectangle. From here until endTransform the
    // steps take effect.
    doc->beginTransform(QPolygon(l->rect(), true));
    EXPECT_TRUE(doc->transformInProgress());
    int widthSeen = 0;
    // With resample and method 8 the picture is enlarged three times first,
    // transformed at three times the size and shrunk again.
    doc->transformCurrentLayer(QTransform::fromScale(2, 2), 0, 12, 8, true, 0, false, false, 8);
    widthSeen = l->image().width();
    // Twice the original 6 x 4, so nothing of the threefold working size may remain in the result.
    EXPECT_EQ(widthSeen, 12);
    EXPECT_EQ(l->image().height(), 8);
    // On a floating layer the steps send nothing; layerChanged follows once, when the transform
    // ends.
    EXPECT_TRUE(log.lines.isEmpty());
    doc->endTransform();
    EXPECT_FALSE(doc->transformInProgress());
    EXPECT_EQ(log.take(), QStringList({"layerChanged L1"}));

    doc->setTransformOption(false);
    EXPECT_FALSE(l->outlineShown());
    EXPECT_TRUE(log.lines.isEmpty());

    // On the main layer the step announces the main layer.
    doc->selectLayer(0);
    log.take();
    doc->beginTransform(QPolygon(doc->mainLayer()->rect(), true));
    // An identity transform at the picture's own size of 24 x 20: the signal comes from the step
    // itself and not from a change of size.
    doc->transformCurrentLayer(QTransform(), 0, 24, 20, false, 0, false, false, 0);
    EXPECT_EQ(log.take(), QStringList({"mainLayerChanged"}));
    doc->endTransform();
}

TEST(DocOps, TrimCutsAUniformFrame)
{
    // A floating indexed layer with a two-pixel frame of colour 0.
    auto make = [](bool fullFrame) {
        PictolImage img;
        img.create(10, 8, 8);
        img.setColorCount(3);
        img.setColor(0, qRgb(255, 255, 255));
        img.setColor(1, qRgb(0, 0, 0));
        img.setColor(2, qRgb(255, 0, 0));
        img.fill(0);
        img.fillRect(2, 2, 6, 4, 1);
        // The second variant paints rows 1 to 7 red and then draws the black block again, since
        // the red has covered it.
        if (!fullFrame) {
            img.fillRect(0, 1, 10, 7, 2);  // only the top row keeps colour 0
            img.fillRect(2, 2, 6, 4, 1);
        }
        return img;
    };
    auto doc = docWith(numbered(40, 30));
    PictolImage framed = make(true);
    doc->addLayer(&framed, nullptr, 5, 5);
    // The layer was added with a null mask and must have one all the same; without it the trim
    // would run on a different kind of layer.
    ASSERT_TRUE(doc->currentLayer()->hasMask());
    SignalLog log(doc.get());
    doc->trimCurrentLayer();
    EXPECT_EQ(doc->currentLayer()->image().width(), 6);
    EXPECT_EQ(doc->currentLayer()->image().height(), 4);
    // Two pixels go on each side, so 10 x 8 becomes 6 x 4. The corner stays at (5, 5): the layer
    // is not moved by the width of the frame.
    EXPECT_EQ(log.take(), QStringList({"layerChanged L1", "refreshLayerSig 5 5 10 8 > 5 5 6 4 mode 3"}));

    PictolImage partly = make(false);
    doc->addLayer(&partly, nullptr, 5, 5);
    log.take();
    doc->trimCurrentLayer();
    // One uniform row is not enough. Unless the whole frame has one colour nothing is cut, not
    // even that row.
    EXPECT_EQ(doc->currentLayer()->image().width(), 10);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(DocOps, ImagesOutlineAndHitTest)
{
    auto doc = indexedDoc(false);
    SignalLog log(doc.get());
    PictolImage img = indexed(5, 5, 4);
    doc->updateCurrentLayerImage(&img, nullptr);
    EXPECT_EQ(log.take(), QStringList({"layerChanged L1"}));
    // The new picture brings its own size but the layer keeps its position (3, 2).
    EXPECT_EQ(doc->currentLayer()->rect(), QRect(3, 2, 5, 5));
    doc->setCurrentLayerImageAt(&img, 7, 8, nullptr);
    EXPECT_EQ(doc->currentLayer()->rect(), QRect(7, 8, 5, 5));
    // The layer covers x 7 to 11 and y 8 to 12, so (8, 9) is inside and (1, 1) is not.
    EXPECT_TRUE(doc->hitCurrentSelection(8, 9));
    EXPECT_FALSE(doc->hitCurrentSelection(1, 1));
    doc->selectLayer(0);
    log.take();
    // With the main layer current there is no selection to hit, although (1, 1) lies inside the
    // main picture.
    EXPECT_FALSE(doc->hitCurrentSelection(1, 1));
    doc->setCurrentLayerImageAt(&img, 0, 0, nullptr);
    EXPECT_EQ(log.take(), QStringList({"layerChanged L0", "mainLayerChanged"}));
    // Setting the outline is silent, unlike the picture changes above.
    doc->setCurrentOutline(QPolygon({QPoint(0, 0), QPoint(2, 2)}));
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(DocOps, DistortTakesTheRegionOfTheMainLayer)
{
    auto doc = indexedDoc(false);
    SignalLog log(doc.get());
    // The 3 x 3 identity matrix, so the distortion itself moves nothing.
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    doc->distortCurrentLayer(2, 2, 5, 4, identity);
    // Read after the call, since the refresh must name the rectangle the layer ends up with. It
    // comes before layerChanged, and no undo record is sent.
    const QRect r = doc->currentLayer()->rect();
    EXPECT_EQ(log.take(), QStringList({refreshOf(r), "layerChanged L1"}));
}

}  // namespace
