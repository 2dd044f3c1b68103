// The document's layer stack: adding, deleting, selecting and reordering
// layers, the order of the signals each operation sends, the refresh
// announcements and the marching-ants clock.
#include "doc_fixture.h"

#include "brushlist.h"

#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QWidget>

using doctest::addFloating;
using doctest::docWith;
using doctest::refreshOf;
using doctest::SignalLog;
using layertest::indexed;
using layertest::numbered;

namespace {

// Drives a PictolDoc through its public calls and compares the signals it sends, in exact order,
// with expected text lines. docWith builds a document whose layer 0 is the main layer, addFloating
// stacks layers above it, and SignalLog records signals from the moment it is attached. log.take()
// hands over the recorded lines and empties the log, so each comparison covers just the calls
// since the previous take. Signals arrive synchronously, and no test but the last part of the
// clock test needs an event loop.
const auto *pictoldocEnv = ::testing::AddGlobalTestEnvironment(new doctest::AppEnvironment);

// A window with the slot the document connects to.
class WindowWithLayerOp : public QWidget {
    Q_OBJECT
public:
    // Counts slot calls, so a test can tell how many signals reached the window.
    int calls = 0;
public slots:
    // The document takes a plain QWidget pointer and finds this slot at run time, so its name and
    // the public slots section matter: after a rename the code still compiles but the count stays
    // 0.
    void layerOp() { ++calls; }
};

TEST(DocStack, StartsEmptyAndConnectsTheWindowByItsSlot)
{
    // Declared before the document so that it is destroyed after it. The window is not the
    // document's parent and does not own it.
    WindowWithLayerOp window;
    PictolDoc doc(&window);
    EXPECT_EQ(doc.parent(), nullptr);
    EXPECT_EQ(doc.layerCount(), 0);
    // Index 0 does not prove that a layer exists. On an empty stack it comes together with a null
    // currentLayer(), so callers have to test the pointer.
    EXPECT_EQ(doc.currentIndex(), 0);
    EXPECT_EQ(doc.mainLayer(), nullptr);
    EXPECT_EQ(doc.currentLayer(), nullptr);
    EXPECT_EQ(doc.hasSelection(), 0);
    EXPECT_EQ(doc.currentColorTable(), nullptr);
    EXPECT_EQ(doc.currentColorCount(), 0);
    EXPECT_DOUBLE_EQ(doc.currentLayerDpiRatio(), 1.0);
    EXPECT_EQ(doc.brushList(), PictolBrushList::instance());
    ASSERT_NE(doc.antsTimer(), nullptr);
    EXPECT_EQ(doc.antsTimer()->parent(), &doc);
    // The constructor has already started the clock as a repeating timer, one tick per 500 ms. As
    // a child of the document it is destroyed with it.
    EXPECT_EQ(doc.antsTimer()->interval(), 500);
    EXPECT_FALSE(doc.antsTimer()->isSingleShot());
    EXPECT_TRUE(doc.antsTimer()->isActive());

    // Queries and operations on the current layer do nothing without one.
    SignalLog log(&doc);
    doc.refreshRect(QRect(10, 20, 30, 40));
    doc.emitLayerChanged(true, true);
    doc.putUndo(kChangeImage);
    doc.emitRefreshLayer(QRect(), QRect(), 3);
    doc.setFgIndx(3);
    EXPECT_TRUE(log.lines.isEmpty());

    // newLayerSig, removeLayer and layerSelected reach the window's layerOp().
    doc.appendLayer(new Layer(numbered(8, 6), Layer::kMain));
    addFloating(&doc, 2);
    doc.deleteLayer(2);
    doc.selectLayer(0);
    // The removal and the selection give one call each, so the three layers added before them
    // account for just two.
    EXPECT_EQ(window.calls, 4);

    // A window without the slot is simply not connected.
    QWidget plain;
    PictolDoc other(&plain);
    EXPECT_EQ(other.layerCount(), 0);
}

TEST(DocStack, AddOperationsAppendAndAnnounce)
{
    auto doc = docWith(numbered(40, 30));
    SignalLog log(doc.get());
    PictolImage img = numbered(4, 3);
    doc->addLayer(&img, nullptr, 5, 6);
    EXPECT_EQ(log.take(), QStringList({"newLayerSig L1", "layerChanged L1"}));
    EXPECT_EQ(doc->currentIndex(), 1);
    EXPECT_EQ(doc->layer(1)->kind(), Layer::kRegion);
    // The position comes from the last two arguments and the size from the 4 x 3 image.
    EXPECT_EQ(doc->layer(1)->rect(), QRect(5, 6, 4, 3));
    EXPECT_EQ(doc->hasSelection(), 1);

    doc->addEmptyLayer(2, 3, 6, 5, Layer::kRegion, Layer::kShapeEllipse, false);
    EXPECT_EQ(log.take(), QStringList({"newLayerSig L2", "layerChanged L2"}));
    Layer *e = doc->layer(2);
    EXPECT_EQ(e->rect(), QRect(2, 3, 6, 5));
    EXPECT_EQ(e->transformMode(), Layer::kShapeEllipse);
    EXPECT_TRUE(e->atSourcePosition());
    EXPECT_TRUE(doc->currentLayerKind());
    // The new layer is not blank: its pixels are cut from the main layer at its own position, so
    // its (0, 0) is the main layer's (2, 3). That is also why atSourcePosition() holds.
    EXPECT_EQ(e->image().pixel(0, 0), numbered(40, 30).pixel(2, 3));

    const QPolygon poly({QPoint(10, 10), QPoint(4, 12), QPoint(8, 20)});
    doc->addPolygonLayer(poly, Layer::kRegion, Layer::kShapePolygon);
    EXPECT_EQ(log.take(), QStringList({"newLayerSig L3", "layerChanged L3"}));
    // The points span x 4 to 10 and y 10 to 20. Both ends count in a QRect, so the layer is 7 wide
    // and 11 high at (4, 10).
    EXPECT_EQ(doc->layer(3)->rect(), poly.boundingRect());
    EXPECT_TRUE(doc->layer(3)->atSourcePosition());

    // A piece of the main layer, placed at the piece's own position, and a
    // piece of a floating layer placed at its layer's position.
    doc->mainLayer()->image().setDpi(300000, 100000);
    doc->duplicateMainToLayer(nullptr, QRect(7, 8, 5, 4));
    EXPECT_EQ(log.take(), QStringList({"newLayerSig L4", "layerChanged L4"}));
    Layer *d = doc->layer(4);
    EXPECT_EQ(d->rect(), QRect(7, 8, 5, 4));
    EXPECT_EQ(d->transformMode(), Layer::kShapeBoundary);
    EXPECT_TRUE(d->atSourcePosition());
    EXPECT_EQ(d->image().pixel(0, 0), numbered(40, 30).pixel(7, 8));
    // The ratio is horizontal over vertical resolution, 300000 / 100000 = 3. The current layer is
    // now the copy, so the main layer's resolution, set before the call, holds for the piece as
    // well.
    EXPECT_DOUBLE_EQ(doc->currentLayerDpiRatio(), 3.0);
    doc->duplicateToLayer(doc->layer(1), nullptr, QRect(1, 1, 2, 2), true);
    // The piece's offset inside its layer is not added: the result lies at (5, 6), not at (6, 7).
    EXPECT_EQ(doc->layer(5)->rect(), QRect(5, 6, 2, 2));
}

TEST(DocStack, TwentyLayersAtMost)
{
    auto doc = docWith(numbered(40, 30));
    addFloating(doc.get(), 18);
    // The limit counts the main layer too: 18 floating layers and the main one make 19, which
    // leaves room for exactly one more.
    ASSERT_EQ(doc->layerCount(), 19);
    SignalLog log(doc.get());
    PictolImage img = numbered(4, 3);
    doc->addLayer(&img, nullptr, 0, 0);
    EXPECT_EQ(doc->layerCount(), 20);
    EXPECT_EQ(doc->currentIndex(), 19);
    EXPECT_EQ(log.take(), QStringList({"newLayerSig L19", "layerChanged L19"}));

    // Moves the selection away from the top, so that a refused add that still changed the current
    // index would show up below.
    doc->selectLayer(3);
    log.take();
    doc->addLayer(&img, nullptr, 0, 0);
    doc->addEmptyLayer(0, 0, 4, 4, Layer::kRegion, Layer::kShapeRect, false);
    doc->addPolygonLayer(QPolygon({QPoint(1, 1), QPoint(5, 5), QPoint(1, 5)}), 1, 2);
    doc->duplicateToLayer(doc->mainLayer(), nullptr, QRect(0, 0, 4, 4), false);
    doc->duplicateMainToLayer(nullptr, QRect(0, 0, 4, 4));
    EXPECT_EQ(doc->layerCount(), 20);
    EXPECT_EQ(doc->currentIndex(), 3);
    EXPECT_TRUE(log.lines.isEmpty());
    Layer extra(img, Layer::kRegion);
    // appendLayer reports the refusal by its return value and leaves the layer with the caller,
    // which is why a local object can be passed here.
    EXPECT_FALSE(doc->appendLayer(&extra));
}

TEST(DocStack, DuplicateOnAnEmptyStackDoesNothing)
{
    PictolDoc doc(nullptr);
    SignalLog log(&doc);
    // A valid layer that does not belong to the document. The first call is thus turned down
    // because the stack is empty, the second also has no source.
    Layer source(numbered(8, 8), Layer::kMain);
    doc.duplicateToLayer(&source, nullptr, QRect(0, 0, 4, 4), false);
    doc.duplicateToLayer(nullptr, nullptr, QRect(0, 0, 4, 4), false);
    EXPECT_EQ(doc.layerCount(), 0);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(DocStack, DeleteLayer)
{
    auto doc = docWith(numbered(40, 30));
    addFloating(doc.get(), 3);
    SignalLog log(doc.get());
    // With four layers the indices that can be deleted are 1 to 3. The main layer at 0 is refused,
    // and so are the index just past the top and a negative one, all without a signal.
    doc->deleteLayer(0);
    doc->deleteLayer(4);
    doc->deleteLayer(-1);
    EXPECT_EQ(doc->layerCount(), 4);
    EXPECT_TRUE(log.lines.isEmpty());

    // The current top layer: the layer below becomes current, then one
    // refresh per remaining floating layer.
    const QRect r1 = doc->layer(1)->rect(), r2 = doc->layer(2)->rect();
    doc->deleteLayer(3);
    // removeLayer carries the index the layer had, while layerChanged already names the new
    // current layer. Receivers therefore learn of the removal before the change of selection.
    EXPECT_EQ(log.take(), QStringList({"removeLayer 3", "layerChanged L2", refreshOf(r1), refreshOf(r2)}));
    EXPECT_EQ(doc->currentIndex(), 2);
    EXPECT_EQ(doc->layer(3), nullptr);

    // Another layer: only removeLayer; the current layer keeps its place in
    // the stack, one slot lower.
    Layer *cur = doc->currentLayer();
    doc->deleteLayer(1);
    EXPECT_EQ(log.take(), QStringList({"removeLayer 1"}));
    EXPECT_EQ(doc->currentIndex(), 1);
    // Comparing the pointer as well as the index shows that the selection follows the layer
    // object: it was at 2 and is at 1 after the slot below it closed up.
    EXPECT_EQ(doc->currentLayer(), cur);
    EXPECT_EQ(doc->layerCount(), 2);

    // A rectangle without area is removed by deleteCurrentIfEmpty.
    EXPECT_FALSE(doc->deleteCurrentIfEmpty());
    // The call above returned false because the layer still had an area. Dropping its pixels and
    // setting an image without any leaves it empty, and the next call removes it and falls back to
    // the main layer.
    doc->currentLayer()->image().freePixels();
    PictolImage none;
    doc->currentLayer()->setImage(none, nullptr);
    EXPECT_TRUE(doc->deleteCurrentIfEmpty());
    EXPECT_EQ(doc->layerCount(), 1);
    EXPECT_EQ(doc->currentIndex(), 0);
}

TEST(DocStack, SelectLayerRevertsAPendingPreviewFirst)
{
    auto doc = docWith(numbered(40, 30));
    addFloating(doc.get(), 2, 8);
    Layer *l1 = doc->layer(1);
    doc->selectLayer(1);
    const QRgb before = l1->image().color(0);
    l1->thresholdColors(128, true);
    // Puts a recognisable colour on top of the pending preview, so the check below can tell a real
    // revert from a threshold that happened to leave colour 0 alone.
    l1->image().setColor(0, qRgb(1, 2, 3));
    ASSERT_TRUE(l1->previewPending());

    SignalLog log(doc.get());
    QRgb seen = 0;
    // Reads the colour while the signal is being delivered. Checking it after selectLayer()
    // returns would not show whether the revert came before or after the receivers were told.
    QObject::connect(doc.get(), &PictolDoc::layerSelected, [&] { seen = l1->image().color(0); });
    doc->selectLayer(2);
    EXPECT_EQ(seen, before);
    EXPECT_FALSE(l1->previewPending());
    EXPECT_EQ(log.take(), QStringList({"layerSelected 2", "layerChanged L2", refreshOf(doc->layer(1)->rect()),
                                       refreshOf(doc->layer(2)->rect())}));
    // Valid indices are 0 to 2 here. One past the top and a negative index leave both the
    // selection and the log untouched.
    doc->selectLayer(3);
    doc->selectLayer(-1);
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(doc->currentIndex(), 2);
}

TEST(DocStack, RaiseAndLower)
{
    auto doc = docWith(numbered(40, 30));
    addFloating(doc.get(), 3);
    SignalLog log(doc.get());
    Layer *top = doc->layer(3);
    EXPECT_FALSE(doc->raiseCurrentLayer());
    EXPECT_TRUE(doc->lowerCurrentLayer());
    EXPECT_EQ(doc->layer(2), top);
    EXPECT_EQ(doc->currentIndex(), 2);
    // Moving a layer refreshes its own rectangle and nothing else. No layerChanged is sent, since
    // the same layer stays current although its index went from 3 to 2.
    EXPECT_EQ(log.take(), QStringList({refreshOf(top->rect())}));
    EXPECT_TRUE(doc->lowerCurrentLayer());
    EXPECT_FALSE(doc->lowerCurrentLayer());  // a floating layer stays above the main layer
    EXPECT_EQ(doc->layer(1), top);
    EXPECT_TRUE(doc->raiseCurrentLayer());
    EXPECT_EQ(doc->layer(2), top);
    // The main layer can move in neither direction, which keeps it at index 0. The take() below
    // discards the refreshes of the earlier moves together with the signals of this selection.
    doc->selectLayer(0);
    log.take();
    EXPECT_FALSE(doc->raiseCurrentLayer());
    EXPECT_FALSE(doc->lowerCurrentLayer());
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(DocStack, ReplaceLayerPassesTheRepeatToANewMainLayer)
{
    auto doc = docWith(numbered(10, 8));
    Layer *old = doc->mainLayer();
    old->setTiled(true);
    old->setRepeat(3, 2, 4, 0);
    old->setFgIndex(5);
    old->setBgRgb(qRgb(9, 8, 7));
    SignalLog log(doc.get());
    Layer *fresh = new Layer(numbered(10, 8), Layer::kMain);
    doc->replaceLayer(0, fresh);
    // Replacing a layer is silent, so a caller that wants views to repaint has to announce it
    // separately.
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(doc->mainLayer(), fresh);
    EXPECT_EQ(doc->layer(0), fresh);
    EXPECT_TRUE(fresh->isTiled());
    int rx, ry, sx, sy;
    fresh->getRepeat(&rx, &ry, &sx, &sy);
    // The new layer was given none of these values, so they can only have come from the replaced
    // one. The tiling flag, the foreground index and the background colour travel with the repeat.
    EXPECT_EQ(QList<int>({rx, ry, sx, sy}), QList<int>({3, 2, 4, 0}));
    EXPECT_EQ(fresh->fgIndex(), 5);
    EXPECT_EQ(fresh->bgRgb(), qRgb(9, 8, 7));
    Layer outside(numbered(2, 2), Layer::kRegion);
    // Index 1 equals the layer count, so it is already outside. The ignored layer stays with the
    // caller and can be a local object.
    doc->replaceLayer(1, &outside);  // outside the stack: ignored
    doc->replaceLayer(0, nullptr);
    EXPECT_EQ(doc->layerCount(), 1);
    EXPECT_EQ(doc->layer(0), fresh);
}

TEST(DocStack, RefreshAndAnnouncements)
{
    auto doc = docWith(numbered(40, 30));
    addFloating(doc.get(), 1);
    SignalLog log(doc.get());
    doc->refreshRect(QRect(10, 20, 30, 40));
    // The rectangle grows by 2 pixels on each side: 10 - 2 = 8, 20 - 2 = 18, 30 + 4 = 34 and 40 +
    // 4 = 44.
    EXPECT_EQ(log.take(), QStringList({"refreshSig 8 18 34 44"}));
    doc->emitRefreshLayer(QRect(1, 2, 3, 4), QRect(5, 6, 7, 8), 3);
    doc->emitLayerChanged(true, true);
    doc->putUndo(kChangePosition);
    doc->putUndo(doc->mainLayer(), kChangeReplaceMain);
    // A null layer is accepted and sends nothing, so the log below holds two putUndo lines for
    // three calls. The form without a layer argument reports the current layer, L1.
    doc->putUndo(nullptr, kChangeImage);
    doc->moveCurrentLayer(-2, -3);
    doc->setCurrentLayerPos(1, 1);
    doc->setProtectLayer(true);
    // The lines follow the order of the calls. emitLayerChanged(true, true) gives two of them, and
    // setting a position sends layerPosChanged where a relative move sends layerMovedSig.
    EXPECT_EQ(log.take(), QStringList({"refreshLayerSig 1 2 3 4 > 5 6 7 8 mode 3", "layerChanged L1",
                                       "mainLayerChanged", "putUndo L1 1", "putUndo L0 10",
                                       "layerMovedSig 12 8 4 3", "layerPosChanged", "protectLayerSig 1"}));
    EXPECT_EQ(doc->currentLayer()->rect(), QRect(1, 1, 4, 3));
    EXPECT_TRUE(doc->protectLayer());

    // The colour slots store without a signal.
    doc->setFgIndx(3);
    doc->setBgIndx(2);
    doc->setFgCol(qRgb(1, 1, 1));
    doc->setBgCol(qRgb(2, 2, 2));
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(doc->currentLayer()->fgIndex(), 3);
    EXPECT_EQ(doc->currentLayer()->bgIndex(), 2);
    EXPECT_EQ(doc->currentLayer()->fgRgb(), qRgb(1, 1, 1));
    EXPECT_EQ(doc->currentLayer()->bgRgb(), qRgb(2, 2, 2));

    // newDocSig runs redrawLayers (connected first): the floating layers only.
    emit doc->newDocSig();
    // Qt calls receivers in the order they were connected. The document's own slot runs first and
    // sends its refresh from inside it, so the log hears newDocSig last.
    EXPECT_EQ(log.take(), QStringList({refreshOf(doc->layer(1)->rect()), "newDocSig"}));

    doc->setAspectRatio(2.0, 1.0);
    // The ratio goes to the main layer as well as to the floating one, not just to the current
    // layer.
    EXPECT_DOUBLE_EQ(doc->layer(1)->aspectX(), 2.0);
    EXPECT_DOUBLE_EQ(doc->mainLayer()->aspectX(), 2.0);
    doc->setImageDirectory("/some/dir");
    EXPECT_EQ(doc->imageDirectory(), "/some/dir");
    EXPECT_TRUE(log.lines.isEmpty());

    EXPECT_TRUE(doc->containsLayer(doc->layer(1)));
    EXPECT_FALSE(doc->containsLayer(nullptr));
    // The layer now covers x 1 to 4 and y 1 to 3, so it shares pixel (1, 1) with this rectangle.
    // An index outside the stack, such as 7 below, gives false and does not fail.
    EXPECT_TRUE(doc->layerMeetsRect(1, QRect(0, 0, 2, 2)));
    EXPECT_FALSE(doc->layerMeetsRect(1, QRect(5, 5, 0, 0)));
    EXPECT_FALSE(doc->layerMeetsRect(7, QRect(0, 0, 2, 2)));
    EXPECT_TRUE(doc->currentLayerMeetsMain());
}

TEST(DocStack, ReshapeOnlyAFreshSelection)
{
    auto doc = docWith(numbered(40, 30));
    doc->addEmptyLayer(2, 3, 6, 5, Layer::kRegion, Layer::kShapeRect, false);
    SignalLog log(doc.get());
    doc->reshapeCurrentLayer(4, 4, 10, 9);
    EXPECT_EQ(doc->currentLayer()->rect(), QRect(4, 4, 10, 9));
    EXPECT_EQ(log.take(), QStringList({"layerChanged L1"}));
    // Turns the selection into an ordinary layer. The rectangle checked at the end is still the
    // one from before, so this reshape and the later one had no effect.
    doc->setCurrentLayerKind(false);
    doc->reshapeCurrentLayer(0, 0, 3, 3);
    doc->selectLayer(0);
    log.take();
    doc->reshapeCurrentLayer(0, 0, 3, 3);
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(doc->layer(1)->rect(), QRect(4, 4, 10, 9));
}

TEST(DocStack, MarchingAntsClock)
{
    auto doc = docWith(numbered(40, 30));
    // No event loop runs during the direct calls below, so the document's own timer cannot add
    // ticks and the counts are exact.
    QSignalSpy ants(doc.get(), &PictolDoc::MarchAnts);
    // Main layer current: the phase runs, no ants.
    for (int i = 0; i < 41; ++i) doc->onMarchingAntsTimer();
    // The phase starts at 0 and takes the values 0 to 41. The 42nd tick brings it back to 0.
    EXPECT_DOUBLE_EQ(doc->marchingAntsPhase(), 41);
    doc->onMarchingAntsTimer();
    EXPECT_DOUBLE_EQ(doc->marchingAntsPhase(), 0);
    EXPECT_EQ(ants.count(), 0);

    // A kind-1 layer gets ants on every tick, a kind-2 layer none.
    addFloating(doc.get(), 1);
    for (int i = 0; i < 42; ++i) doc->onMarchingAntsTimer();
    // 42 ticks are one full round, so the phase is where it was, with one signal per tick.
    EXPECT_DOUBLE_EQ(doc->marchingAntsPhase(), 0);
    EXPECT_EQ(ants.count(), 42);
    doc->setKindOfCurrentLayer(Layer::kPicture);
    doc->onMarchingAntsTimer();
    EXPECT_EQ(ants.count(), 42);

    // Driven by its own clock.
    doc->setKindOfCurrentLayer(Layer::kRegion);
    // The kind is set back first, because a picture layer would never send the signal waited for.
    // wait() runs an event loop and returns at the first signal; 2000 ms is just the upper limit,
    // and the short interval keeps the test quick.
    doc->antsTimer()->setInterval(5);
    doc->antsTimer()->start();
    EXPECT_TRUE(ants.wait(2000));
}

}  // namespace

#include "pictoldoc_tests.moc"
