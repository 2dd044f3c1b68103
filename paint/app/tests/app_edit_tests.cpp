// The Edit menu and the layer commands on small indexed and true-colour
// documents (undo through the undo manager gives back the state before,
// byte for byte), the commands on a full document of 20 layers, the view
// switches and the key table driven with real key events.
#include "app_test_support.h"

#include "brushlist.h"
#include "canvasdraw.h"
#include "canvasview.h"
#include "clipboard.h"
#include "colordialog.h"
#include "colpalettedlg.h"
#include "docfile.h"
#include "drawtoolbar.h"
#include "gridpropdlg.h"
#include "iconlistview.h"
#include "keytable.h"
#include "layer.h"
#include "penbrushutil.h"
#include "pictoldoc.h"
#include "repeatdlg.h"
#include "resizedlg.h"
#include "screenbuffer.h"
#include "toolpanels.h"
#include "tools.h"
#include "toolsctrl.h"
#include "unredo.h"

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

#include <cstring>
#include <functional>

namespace {

// The pattern of makeDocument uses the entries 1 to 3, which leaves entry 0 as a mark: a pixel of
// index 0 in a main layer was put there by a command.
constexpr QRgb kTable[] = {qRgb(250, 250, 250), qRgb(200, 30, 10), qRgb(20, 180, 40), qRgb(10, 40, 220)};

// A new document w x h: indexed with the four colours above, pixel (x, y)
// of index 1 + (x + 2 y) % 3; or true colour with distinct channels.
void makeDocument(PictolApp &app, int w, int h, bool indexed)
{
    // Writes straight into the document's image, past the commands, so the pattern itself makes no
    // undo entry. Callers that need the window to follow call newDocSlot or emit newDocSig
    // afterwards.
    PictolDoc &doc = *app.document();
    newDocument(doc, w, h, indexed ? 8 : 24, qRgb(255, 255, 255), 4);
    PictolImage &img = doc.mainLayer()->image();
    if (indexed) img.setColorTable(kTable, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Neighbours differ in both directions: (0, 0) has index 1, (1, 0) index 2 and (0, 1)
            // index 3. In true colour (2, 1) becomes 28, 67, 192, so a swapped channel or a
            // shifted row shows in a comparison.
            if (indexed)
                img.setPixelIndex(x, y, 1 + (x + 2 * y) % 3);
            else
                img.setRgbPixel(x, y, 10 + 9 * x, 60 + 7 * y, 200 - 3 * x - 2 * y);
        }
    // The pixels were changed behind the layer's back, so its backup is brought level with them;
    // it is a copy of its own, not a second name for the same image.
    doc.mainLayer()->backup() = img.copy();
}

// Everything undo must give back: each layer's place, kind, pixels, mask
// and colour tables, and the current index.
struct Snapshot {
    // One string for each layer, from the main layer upwards, so a change in the stacking order
    // makes two snapshots differ just as a changed pixel does.
    std::vector<std::string> layers;
    int current = -1;
    bool operator==(const Snapshot &o) const { return layers == o.layers && current == o.current; }
};

// Takes the bytes of a row that hold pixels and leaves out padding at its end, whose content means
// nothing. The width in bits is rounded up to whole bytes: 5 pixels of 24 bits give 15 bytes, 9
// pixels of 1 bit give 2. The comma keeps neighbouring colour table entries from running together.
std::string bytesOf(const PictolImage &img)
{
    std::string s;
    const int row = (img.width() * img.depth() + 7) / 8;
    for (int y = 0; y < img.height(); ++y) s.append(reinterpret_cast<const char *>(img.scanLine(y)), size_t(row));
    for (int i = 0; i < img.colorTableCount(); ++i) s += std::to_string(img.color(i)) + ",";
    return s;
}

// The colours of the pixels, row by row (indexed or true colour alike).
std::vector<QRgb> coloursOf(const PictolImage &img)
{
    std::vector<QRgb> out;
    // The alpha bits are forced on, so two images with the same colours compare equal even if one
    // of them leaves alpha at zero.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) out.push_back(img.pixel(x, y) | 0xff000000);
    return out;
}

// The colours of a w x h picture (row by row) mirrored left-right and
// top-bottom at once.
std::vector<QRgb> mirroredBoth(const std::vector<QRgb> &c, int w, int h)
{
    // Mirroring both ways is the same as reversing the list: for 40 x 30 the first entry comes
    // from place 29 * 40 + 39 = 1199. Applied twice it gives the input back. The list must hold w
    // * h colours.
    std::vector<QRgb> out(c.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[size_t(y * w + x)] = c[size_t((h - 1 - y) * w + (w - 1 - x))];
    return out;
}

// Turns a document into comparable text. The protected colours, the foreground index and the
// repeat state are not part of it, so a test that cares about those has to check them itself.
Snapshot snapshot(const PictolDoc &doc)
{
    Snapshot s;
    s.current = doc.currentIndex();
    for (int i = 0; i < doc.layerCount(); ++i) {
        const Layer *l = doc.layer(i);
        std::string d = std::to_string(l->kind()) + " " + std::to_string(l->rect().x()) + "," +
                        std::to_string(l->rect().y()) + " " + std::to_string(l->rect().width()) + "x" +
                        std::to_string(l->rect().height()) + " ";
        d += bytesOf(l->image());
        // A layer without a mask adds nothing here, so a layer that gains or loses its mask
        // differs from its earlier snapshot even with the same pixels.
        if (l->hasMask() && !l->mask().isNull())
            for (int y = 0; y < l->mask().height(); ++y)
                for (int x = 0; x < l->mask().width(); ++x) d += maskBitAt(l->mask(), x, y) ? '1' : '0';
        // The table is copied raw, one byte for each of 256 palette entries, whatever the layer's
        // depth or the number of colours it uses.
        d.append(reinterpret_cast<const char *>(l->transparentColors()), 256);
        s.layers.push_back(d);
    }
    return s;
}

// A mask w x h with the pixels for which f is true set.
QImage maskOf(int w, int h, const std::function<bool(int, int)> &f)
{
    // Sets the chosen pixels and clears none, so it relies on newMaskImage starting with every
    // pixel unset.
    QImage m = newMaskImage(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (f(x, y)) m.setPixel(x, y, 1);
    return m;
}

// A floating piece of the main layer at its place, shaped by a mask that
// leaves out the piece's top-left corner pixel.
Layer *selection(PictolDoc &doc, QRect r)
{
    // The missing corner makes the mask lopsided on purpose: a command that ignores, mirrors or
    // inverts the mask gives a visibly different result. A 5 x 4 piece therefore covers 19 pixels,
    // not 20. The call makes the new layer current and adds no undo entry. The pointer belongs to
    // the document and must not be used after the layer is deleted, cut or flattened.
    QImage m = maskOf(r.width(), r.height(), [](int x, int y) { return x + y > 0; });
    doc.duplicateMainToLayer(&m, r);
    return doc.currentLayer();
}

// Tests compare this with an earlier reading, never with a fixed number, since what the stack
// already holds does not matter to them.
size_t undoDepth(const PictolApp &app) { return app.undoManager()->undoStack().size(); }

// Gives each test a fresh window and short names for its parts. The window must stay declared
// first, because the two references are set from it in the order of declaration.
class EditTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initClipboardDirectory(); }
    void TearDown() override
    {
        // The clipboard is a pair of files that outlives the window, so what one test copied would
        // otherwise be there for the next test to paste.
        QFile::remove(clipboardDirectory() + "image");
        QFile::remove(clipboardDirectory() + "mask");
    }
    apptest::Window w;
    PictolApp &app = *w.app;
    PictolDoc &doc = *w.app->document();
    ToolBase *currentTool() const { return app.toolController()->currentTool(); }
    // Tools are numbered in the order of their creation; 28 is the tool that commands leave
    // current after they make a floating layer.
    ToolBase *layerMoveTool() const { return app.toolAt(28); }
};

// Cutting a piece that still lies where it was taken from leaves a hole in the main layer, while
// cutting one that was moved leaves the main layer alone. Both are run on indexed and on
// true-colour pixels, as the fill is an index in one and a colour in the other.
TEST_F(EditTest, CutFillsTheHoleOnlyAtTheSourcePosition)
{
    struct Case {
        const char *name;
        bool indexed;
        bool moved;
    };
    const Case cases[] = {
        {"indexed at its place", true, false},
        {"true colour at its place", false, false},
        {"indexed moved", true, true},
        {"true colour moved", false, true},
    };
    for (const Case &c : cases) {
        makeDocument(app, 12, 10, c.indexed);
        // A real copy, because the cut writes into the image it was taken from.
        const PictolImage before = doc.mainLayer()->image().copy();
        Layer *piece = selection(doc, QRect(3, 2, 5, 4));
        ASSERT_EQ(doc.layerCount(), 2) << c.name;
        if (c.moved) {
            // The arguments are subtracted from the position: -2, -1 takes the piece from (3, 2)
            // to (5, 3). The flag is then cleared by hand, so the case does not depend on the move
            // doing it.
            doc.moveCurrentLayer(-2, -1);
            piece->setAtSourcePosition(false);
        }
        const Snapshot start = snapshot(doc);
        const size_t depth = undoDepth(app);
        app.slotEditCut();
        EXPECT_EQ(doc.layerCount(), 1) << c.name;
        EXPECT_TRUE(app.pasteAllowed()) << c.name;
        EXPECT_TRUE(app.actionFor("slotEditPaste()")->isEnabled()) << c.name;
        // the hole: the background (index 0, or the panel's colour) inside
        // the mask only
        const QRgb background = app.backgroundColor() | 0xff000000;
        const PictolImage &after = doc.mainLayer()->image();
        int filled = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                // The pixel (3, 2) is the corner that the mask leaves out, so it must keep its old
                // value even when the rest of the piece's rectangle is filled.
                const bool hole = !c.moved && QRect(3, 2, 5, 4).contains(x, y) && !(x == 3 && y == 2);
                if (c.indexed)
                    EXPECT_EQ(after.pixelIndex(x, y), hole ? 0 : before.pixelIndex(x, y)) << c.name << x << "," << y;
                else
                    EXPECT_EQ(after.pixel(x, y), hole ? background : before.pixel(x, y)) << c.name;
                // Counts the pixels expected to be filled, not those found filled, so the total of
                // 5 * 4 - 1 = 19 guards the test's own geometry.
                filled += hole;
            }
        EXPECT_EQ(filled, c.moved ? 0 : 19) << c.name;
        // one entry, and undoing it gives back the document as it was
        EXPECT_EQ(undoDepth(app), depth + 1) << c.name;
        app.slotEditUndo();
        EXPECT_TRUE(snapshot(doc) == start) << c.name;
    }
}

TEST_F(EditTest, CopyPasteAndUndo)
{
    makeDocument(app, 30, 24, true);
    selection(doc, QRect(3, 2, 5, 4));
    const Layer *piece = doc.currentLayer();
    // Taken now because the piece is deleted before the comparison, and its pointer is dead from
    // then on.
    const std::vector<QRgb> pieceColours = coloursOf(piece->image());
    app.slotEditCopy();
    EXPECT_TRUE(app.actionFor("slotEditPaste()")->isEnabled());
    // the piece goes; the paste lands at the centre of the visible part
    app.slotEditDelete();
    ASSERT_EQ(doc.layerCount(), 1);
    // The state without the piece, since undoing the paste must lead back to here and not to the
    // time before the delete.
    const Snapshot before = snapshot(doc);
    // Read before the paste, so that nothing the new layer does to the view can change the
    // expected place.
    const QRect visible = app.canvas()->visibleImageRect();
    app.slotEditPaste();
    ASSERT_EQ(doc.layerCount(), 2);
    const Layer *pasted = doc.currentLayer();
    // The piece's top-left corner goes to the centre, not the piece's own middle. With the whole
    // 30 x 24 picture visible that is (15, 12).
    EXPECT_EQ(pasted->rect().topLeft(), QPoint(visible.left() + visible.width() / 2, visible.top() + visible.height() / 2));
    EXPECT_EQ(coloursOf(pasted->image()), pieceColours);
    ASSERT_TRUE(pasted->hasMask());
    // The corner left out and its neighbour let in show that the mask went through the clipboard
    // with its shape and its sense unchanged.
    EXPECT_FALSE(maskBitAt(pasted->mask(), 0, 0));
    EXPECT_TRUE(maskBitAt(pasted->mask(), 1, 0));
    EXPECT_EQ(currentTool(), layerMoveTool());
    app.slotEditUndo();
    EXPECT_TRUE(snapshot(doc) == before);
}

TEST_F(EditTest, PasteKeepsTheTransparentColoursOfAnIndexedLayer)
{
    makeDocument(app, 12, 10, true);
    selection(doc, QRect(1, 1, 4, 4));
    app.slotEditCopy();
    app.slotEditDelete();
    // Marked after the copy, when the copied piece is already gone, so the mark on the pasted
    // layer can come from nowhere but the main layer.
    doc.mainLayer()->setTransparent(2, true);
    app.slotEditPaste();
    ASSERT_EQ(doc.layerCount(), 2);
    ASSERT_EQ(doc.currentLayer()->image().type(), kIndexed);
    const uint8 *t = doc.currentLayer()->transparentColors();
    EXPECT_EQ(t[2], 1);
    // The other three entries in use add up to zero, so index 2 alone was taken over and not a
    // table full of marks.
    EXPECT_EQ(t[1] + t[3] + t[0], 0);
}

// The first window is gone before the second one is made, so the picture can reach it only through
// the clipboard folder. The second window has no document, and there a paste makes a main layer at
// the origin rather than a floating layer.
TEST(EditPaste, IntoAnEmptyWindowTheImageBecomesTheDocument)
{
    initClipboardDirectory();
    std::vector<QRgb> copiedColours;
    {
        apptest::Window a;
        makeDocument(*a.app, 7, 5, false);
        a.app->slotEditCopy();
        // Kept outside the block, because the document it is read from ends with the first window.
        copiedColours = coloursOf(a.app->document()->mainLayer()->image());
    }
    apptest::Window b;
    PictolDoc &doc = *b.app->document();
    b.app->slotEditPaste();
    ASSERT_EQ(doc.layerCount(), 1);
    EXPECT_EQ(doc.mainLayer()->rect(), QRect(0, 0, 7, 5));
    EXPECT_EQ(coloursOf(doc.mainLayer()->image()), copiedColours);
    EXPECT_NE(b.app->toolController()->currentTool(), b.app->toolAt(28)) << "not the layer-move tool";
    // This test does not use the fixture, so it has to remove the copied file itself.
    QFile::remove(clipboardDirectory() + "image");
}

TEST_F(EditTest, SelectAllInvertAndDuplicate)
{
    makeDocument(app, 12, 10, true);
    // on a tiled main layer: the repeat view goes first
    app.actionFor("setRepeatMode(bool)")->setChecked(true);
    // Guards the case: if the action did not turn the repeat view on, the checks after the select
    // all would pass without showing anything.
    ASSERT_TRUE(doc.mainLayer()->isTiled());
    app.slotEditSelectAll();
    EXPECT_FALSE(doc.mainLayer()->isTiled());
    EXPECT_FALSE(app.actionFor("setRepeatMode(bool)")->isChecked());
    ASSERT_EQ(doc.layerCount(), 2);
    EXPECT_EQ(doc.currentLayer()->rect(), QRect(0, 0, 12, 10));
    EXPECT_EQ(bytesOf(doc.currentLayer()->image()), bytesOf(doc.mainLayer()->image()));
    EXPECT_EQ(currentTool(), layerMoveTool());
    // on a floating layer: nothing
    app.slotEditSelectAll();
    // The count stays at 2 because the floating layer made by the first call is the current one,
    // and select all acts from the main layer.
    EXPECT_EQ(doc.layerCount(), 2);
    app.slotEditDelete();

    // invert: the rest of the picture becomes the floating layer
    selection(doc, QRect(3, 2, 5, 4));
    const Snapshot before = snapshot(doc);
    app.invertLayer();
    ASSERT_EQ(doc.layerCount(), 2);
    const Layer *rest = doc.currentLayer();
    EXPECT_EQ(rest->rect(), QRect(0, 0, 12, 10));
    ASSERT_TRUE(rest->hasMask());
    // The points sit on the edges of the 5 x 4 piece at (3, 2). Its last pixel is (7, 5), so that
    // one is out of the rest, while (8, 5) and (7, 6) just beyond it are in. (3, 2) is in as well,
    // since the piece's own mask did not cover that corner.
    for (const auto &[x, y, in] : std::vector<std::tuple<int, int, bool>>{
             {0, 0, true}, {3, 2, true}, {4, 2, false}, {7, 5, false}, {8, 5, true}, {7, 6, true}, {11, 9, true}})
        EXPECT_EQ(maskBitAt(rest->mask(), x, y), in) << x << "," << y;
    // The inversion is two entries on the undo stack, so it takes two steps to bring back the old
    // piece.
    app.slotEditUndo();
    app.slotEditUndo();
    EXPECT_TRUE(snapshot(doc) == before);

    // duplicate: a second piece at the same place with the colour tables
    doc.currentLayer()->setTransparent(3, true);
    // Protected entry 1 and transparent entry 3 differ, so a duplicate that mixed up the two
    // tables would fail the checks below.
    doc.currentLayer()->setProtected(1, true);
    app.slotEditDuplicate();
    ASSERT_EQ(doc.layerCount(), 3);
    // Layer 1 is the original, which the duplicate lies on top of, and not the main layer.
    EXPECT_EQ(doc.currentLayer()->rect(), doc.layer(1)->rect());
    EXPECT_EQ(bytesOf(doc.currentLayer()->image()), bytesOf(doc.layer(1)->image()));
    EXPECT_EQ(doc.currentLayer()->transparentColors()[3], 1);
    EXPECT_EQ(doc.currentLayer()->protectedColors()[1], 1);
    app.slotEditUndo();
    EXPECT_EQ(doc.layerCount(), 2);
}

// The commands pick the pixels of the current layer by its foreground index or by its protected
// colours and make a floating layer of them. That layer is cut down to the smallest rectangle
// round the picked pixels, so its place has to be worked out from the source layer's place too.
TEST_F(EditTest, SelectByColourOnTheMainAndOnAFloatingLayer)
{
    makeDocument(app, 12, 10, true);
    struct Case {
        const char *name;
        bool floating;
        bool protectedToo;
        QRect expected;  // in the document
    };
    // index 3 lies where (x + 2y) % 3 == 2; protected 1 adds (x + 2y) % 3 == 0
    const Case cases[] = {
        {"main, colour", false, false, QRect(0, 0, 12, 10)},
        {"main, protected", false, true, QRect(0, 0, 12, 10)},
        {"floating, colour", true, false, QRect(5, 3, 2, 2)},
    };
    for (const Case &c : cases) {
        while (doc.layerCount() > 1) doc.deleteLayer(doc.layerCount() - 1);
        // Each case starts again from the main layer alone, since the picks of the case before
        // were deleted just above.
        doc.selectLayer(0);
        Layer *source = doc.mainLayer();
        if (c.floating) {
            // a 3 x 2 selection at (4, 3): index 3 lies at (5, 3) and (6, 4),
            // one column right of the selection's corner
            QImage full = invertedMask(newMaskImage(3, 2));
            // A full mask, unlike that of selection(), so no pixel of the small piece is left out.
            // The two pixels of index 3 in it span columns 5 to 6 and rows 3 to 4, which gives the
            // expected 2 x 2 rectangle at (5, 3).
            doc.duplicateMainToLayer(&full, QRect(4, 3, 3, 2));
            source = doc.currentLayer();
        }
        // This is the colour that the plain command looks for. In the protected case index 3 is
        // protected as well, along with index 1.
        source->setFgIndex(3);
        // The main layer is used by more than one case, so marks from an earlier case must not
        // stay on it.
        source->clearColourTables();
        if (c.protectedToo) source->setProtected(1, true), source->setProtected(3, true);
        const int layers = doc.layerCount();
        if (c.protectedToo)
            app.selectByProtectedColorSlot();
        else
            app.selectByColorSlot();
        ASSERT_EQ(doc.layerCount(), layers + 1) << c.name;
        const Layer *picked = doc.currentLayer();
        EXPECT_EQ(picked->rect(), c.expected) << c.name;
        EXPECT_EQ(currentTool(), layerMoveTool()) << c.name;
        for (int y = 0; y < picked->rect().height(); ++y)
            for (int x = 0; x < picked->rect().width(); ++x) {
                // Mask coordinates count from the picked layer's corner, so they are moved into
                // the document before the main layer is asked. That works for the floating source
                // too, as it lies unmoved over the pixels it was copied from.
                const int dx = picked->rect().x() + x, dy = picked->rect().y() + y;
                const int v = doc.mainLayer()->image().pixelIndex(dx, dy);
                const bool want = v == 3 || (c.protectedToo && v == 1);
                EXPECT_EQ(maskBitAt(picked->mask(), x, y), want) << c.name << " " << dx << "," << dy;
                if (want) {
                    // Pixels outside the mask are not compared, so what the picked layer stores
                    // there is left open.
                    EXPECT_EQ(picked->image().pixelIndex(x, y), v) << c.name;
                }
            }
    }
}

// Steps build on each other: the brush made from the main layer is what goes back as a layer, and
// the flattened picture is what the crop works on.
TEST_F(EditTest, BrushExchangeFlattenAndCrop)
{
    makeDocument(app, 12, 10, true);
    // the main layer as a brush: the picture stays
    const Snapshot picture = snapshot(doc);
    app.layerToBrushSlot();
    EXPECT_TRUE(snapshot(doc) == picture);
    PictolBrushList::instance()->loadIcons(0, false, false);  // as the brush page does
    ASSERT_TRUE(PictolBrushList::instance()->brushAvailable());
    // brush to layer: at the centre of the visible part, undone as one step
    app.brushToLayerSlot();
    ASSERT_EQ(doc.layerCount(), 2);
    EXPECT_EQ(doc.currentLayer()->rect().size(), QSize(12, 10));
    EXPECT_EQ(coloursOf(doc.currentLayer()->image()), coloursOf(doc.mainLayer()->image()));
    // A single undo must remove the layer and bring back the current index too, both of which the
    // snapshot holds.
    app.slotEditUndo();
    EXPECT_TRUE(snapshot(doc) == picture);

    // flatten: nothing with the main layer alone; two pieces go into it
    const size_t depth = undoDepth(app);
    app.slotToolsFlatten();
    // With nothing to merge, no entry may be added, or the next undo would seem to do nothing.
    EXPECT_EQ(undoDepth(app), depth);
    selection(doc, QRect(1, 1, 3, 3));
    // The move subtracts its arguments, so the piece goes from x = 1 to x = 6, and the second
    // piece below goes from x = 0 to x = 9. They do not overlap, and both stay inside the 12
    // columns.
    doc.moveCurrentLayer(-5, 0);
    doc.selectLayer(0);
    selection(doc, QRect(0, 6, 2, 2));
    doc.moveCurrentLayer(-9, 0);
    // Copied because flattening removes the layer.
    const PictolImage firstPiece = doc.layer(1)->image().copy();
    app.slotToolsFlatten();
    EXPECT_EQ(doc.layerCount(), 1);
    // The piece's pixel (1, 1) now lies at (7, 2). It came from (2, 2), which has index 1, while
    // the picture had index 3 at (7, 2), so the check fails if the piece is not merged.
    EXPECT_EQ(doc.mainLayer()->image().pixelIndex(7, 2), firstPiece.pixelIndex(1, 1));

    // crop without a floating layer: one beep, nothing else
    const int beeps = app.beeps();
    const Snapshot flat = snapshot(doc);
    app.slotEditScale();
    EXPECT_EQ(app.beeps(), beeps + 1);
    EXPECT_TRUE(snapshot(doc) == flat);
    // with one: the piece becomes the document
    selection(doc, QRect(2, 3, 4, 5));
    app.slotEditScale();
    ASSERT_EQ(doc.layerCount(), 1);
    // The crop takes the piece's size and moves it to the origin: the old place (2, 3) is gone
    // from the rectangle.
    EXPECT_EQ(doc.mainLayer()->rect(), QRect(0, 0, 4, 5));
}

TEST_F(EditTest, ClearRunsTheClearFilterWithoutBecomingTheLastFilter)
{
    makeDocument(app, 12, 10, true);
    selection(doc, QRect(2, 2, 4, 4));
    // Clear runs through the filter code, so it could easily overwrite the filter that a repeat
    // command would use; the number must be the same afterwards.
    const int last = app.lastFilter();
    const size_t depth = undoDepth(app);
    const Snapshot before = snapshot(doc);
    app.slotEditClear();
    EXPECT_EQ(app.lastFilter(), last);
    EXPECT_EQ(undoDepth(app), depth + 1);
    // Shows that something was cleared, without which the undo check below would hold even for a
    // command that did nothing.
    EXPECT_FALSE(snapshot(doc) == before);
    app.slotEditUndo();
    EXPECT_TRUE(snapshot(doc) == before);
}

// Every command here would need one more layer than the document can hold. Each must refuse with
// one beep before it has changed or recorded anything, which is why layers, undo stack and brush
// are all compared.
TEST_F(EditTest, TwentyLayersBeepAndRecordNothing)
{
    makeDocument(app, 12, 10, true);
    // Index 2 occurs in the picture, so the selection by colour has pixels to pick and its refusal
    // comes from the number of layers. The protected mark further down does the same for the other
    // selection command.
    doc.mainLayer()->setFgIndex(2);
    app.layerToBrushSlot();
    PictolBrushList::instance()->loadIcons(0, false, false);
    ASSERT_TRUE(PictolBrushList::instance()->brushAvailable());
    const QString brush = PictolBrushList::instance()->currentBrushPath();
    // Fills the clipboard before the layers are added, so the refused paste is not simply one with
    // nothing to paste.
    app.slotEditCopy();
    while (doc.layerCount() < PictolDoc::kMaxLayers) selection(doc, QRect(1, 1, 3, 3));
    struct Case {
        const char *name;
        bool onMain;
        void (PictolApp::*command)();
    };
    const Case cases[] = {
        {"duplicate", false, &PictolApp::slotEditDuplicate},
        {"select by colour", true, &PictolApp::selectByColorSlot},
        {"select by protected colour", true, &PictolApp::selectByProtectedColorSlot},
        {"select all", true, &PictolApp::slotEditSelectAll},
        {"brush to layer", false, &PictolApp::brushToLayerSlot},
        {"paste onto the main layer", true, &PictolApp::slotEditPaste},
    };
    doc.mainLayer()->setProtected(2, true);
    for (const Case &c : cases) {
        // Some commands act from the main layer and others from a floating one; layer 5 stands for
        // any of the floating layers.
        doc.selectLayer(c.onMain ? 0 : 5);
        const Snapshot before = snapshot(doc);
        const size_t depth = undoDepth(app);
        const int beeps = app.beeps();
        (app.*c.command)();
        EXPECT_EQ(app.beeps(), beeps + 1) << c.name;
        EXPECT_EQ(undoDepth(app), depth) << c.name;
        EXPECT_TRUE(snapshot(doc) == before) << c.name;
    }
    // The refused brush to layer must not use up or replace the brush, neither its path nor the
    // file behind it.
    EXPECT_EQ(PictolBrushList::instance()->currentBrushPath(), brush) << "the brush stays";
    EXPECT_TRUE(QFile::exists(brush));
}

// --- view switches ---

TEST_F(EditTest, RepeatViewIntegerViewAndFatLines)
{
    makeDocument(app, 12, 10, true);
    // Repeat counts of 1 with shifts of 3 and 2. Turning the view on replaces the counts by 10 x
    // 10 but must carry the shifts over, as the tuple below checks.
    doc.mainLayer()->setRepeat(1, 1, 3, 2);
    QAction *delimiter = app.actionFor("setRepeatDelimiterView(bool)");
    // on with the dialog at 1 x 1: 10 x 10 with the layer's shifts
    app.setRepeatMode(true);
    int rx = 0, ry = 0, sx = 0, sy = 0;
    doc.mainLayer()->getRepeat(&rx, &ry, &sx, &sy);
    EXPECT_TRUE(doc.mainLayer()->isTiled());
    EXPECT_EQ(std::make_tuple(rx, ry, sx, sy), std::make_tuple(10, 10, 3, 2));
    EXPECT_TRUE(delimiter->isEnabled());
    app.setRepeatMode(false);
    EXPECT_FALSE(doc.mainLayer()->isTiled());
    EXPECT_FALSE(delimiter->isEnabled());
    // integer view applies the repeat view again with the layer's state
    app.setRepeatMode(true);
    // Set while the repeat view is on, because the switch applies that view again and could lose
    // the delimiter entry's state on the way.
    app.setIntegerView(true);
    EXPECT_TRUE(app.integerView());
    EXPECT_TRUE(app.canvas()->integerView());
    EXPECT_TRUE(delimiter->isEnabled());
    app.setRepeatDelimiterView(true);
    EXPECT_TRUE(doc.mainLayer()->showRepeatGrid());

    // fat lines only for pens below 2
    struct Case {
        int pen;
        bool on;
        bool fat;
    };
    for (const Case &c : {Case{1, true, true}, Case{2, true, false}, Case{1, false, false}, Case{3, false, false}}) {
        // The pen goes in before the switch, so that setFatLines judges the request by this width:
        // 1 turns fat lines on, 2 leaves them off.
        app.lineSizeChgSlot(QPen(Qt::black, c.pen));
        app.setFatLines(c.on);
        EXPECT_EQ(app.drawEngine()->fatLinesOn(), c.fat) << c.pen << " " << c.on;
    }
}

// The modeless windows that the view, colour and numbered commands bring up
// come up with their window state active, as the grid dialog does.
TEST_F(EditTest, CommandDialogsComeUpActive)
{
    makeDocument(app, 12, 10, true);
    auto *repeat = app.findChild<DrawingInRepeatDlg *>(QStringLiteral("DrawingInRepeatDlg"));
    ASSERT_NE(repeat, nullptr);
    auto *pen = app.findChild<PenBrushUtil *>(QStringLiteral("colorPos"));
    ASSERT_NE(pen, nullptr);
    QWidget *guess = nullptr;
    // Found by its class name through the meta object, which needs no header of the dialog here.
    for (QWidget *wd : app.findChildren<QWidget *>())
        if (wd->inherits("GuessWeaveDialog")) guess = wd;
    ASSERT_NE(guess, nullptr);
    struct Case {
        const char *name;
        QWidget *window;
        std::function<void()> command;
    };
    const Case cases[] = {
        {"Image > Repeat...", repeat, [this] { app.slotViewRepeat(); }},
        {"guess weave (3)", guess, [this] { app.menuActivated(3); }},
        {"colour edit", pen->colorButton()->colorDialog(), [this] { app.slotColorEdit(); }},
    };
    for (const Case &c : cases) {
        c.command();
        EXPECT_TRUE(c.window->isVisible()) << c.name;
        EXPECT_TRUE(c.window->windowState() & Qt::WindowActive) << c.name;
        // Hidden again so that it does not stay in front and take the active state from the next
        // window.
        c.window->hide();
    }
}

// The tool-bar and status-bar switches of the View menu are slots that change
// nothing: the window has no separate tool bar or status bar to hide.
TEST_F(EditTest, ToolBarAndStatusBarSwitchesChangeNothing)
{
    makeDocument(app, 12, 10, true);
    for (const char *slot : {"slotViewToolBar", "slotViewStatusBar"}) {
        const QByteArray signature = QByteArray(slot) + "(bool)";
        // Looked up by signature first, so a renamed or removed slot is reported as such and not
        // just as a failed call.
        ASSERT_GE(app.metaObject()->indexOfSlot(signature.constData()), 0) << slot;
        const bool wasVisible = app.isVisible();
        for (bool on : {false, true})
            EXPECT_TRUE(QMetaObject::invokeMethod(&app, slot, Q_ARG(bool, on))) << slot;
        EXPECT_EQ(app.isVisible(), wasVisible) << slot;
        EXPECT_EQ(doc.layerCount(), 1) << slot;
    }
}

TEST_F(EditTest, GridDialogAndAboutBox)
{
    makeDocument(app, 12, 10, true);
    // The dialog's boxes are only the source; setGridProp is what carries them into the shared
    // screen buffer that the checks below read.
    app.gridDialog()->sbWid->setValue(5);
    app.gridDialog()->sbHei->setValue(7);
    app.gridDialog()->colorClicked(2);
    app.setGridProp();
    ASSERT_NE(screenBuffer(), nullptr);
    EXPECT_EQ(screenBuffer()->gridX, 5);
    EXPECT_EQ(screenBuffer()->gridY, 7);
    EXPECT_EQ(screenBuffer()->gridGrey, app.gridDialog()->gridGrey);
    // Needed beside the comparison above, which would also hold if both values were still zero.
    EXPECT_NE(app.gridDialog()->gridGrey, 0);
    app.showViewGrid(false);
    EXPECT_FALSE(app.actionFor("showViewGrid2(bool)")->isEnabled());
    app.showViewGrid(true);
    // The second grid entry depends on the first: it is disabled while the grid is hidden and
    // comes back with it.
    EXPECT_TRUE(app.actionFor("showViewGrid2(bool)")->isEnabled());

    app.actionFor("slotHelpAbout()")->trigger();
    QMessageBox *about = app.aboutDialog();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(about->text().contains("Pictolume 5.0.1442"));
    about->hide();
    app.slotHelpAbout();
    // The second call has to show the same box again; a new one for each call would pile up under
    // the window.
    EXPECT_EQ(app.aboutDialog(), about) << "made once";
}

// --- keys ---

void press(PictolApp &app, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {})
{
    // The event goes straight to the window and is handled before sendEvent returns, so a test can
    // check the result on the next line without focus or an event loop.
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&app, &e);
}

// Looks rows up without a window. Some keys take any modifiers, such as Escape, while others need
// an exact set: D has an action with Shift and another with Ctrl, but none with both. The keypad
// flag does not count as a modifier, so the keypad's 0 still zooms to 10.
TEST(KeyTable, KnownRowsAndModifierRules)
{
    size_t n = 0;
    keys::keyTable(&n);
    // A row added to or taken from the table has to be matched here.
    EXPECT_EQ(n, 62u);
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        keys::Action action;
        int value;
    };
    using A = keys::Action;
    const Case cases[] = {
        {Qt::Key_D, Qt::ShiftModifier, A::Tool, 27},
        {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, A::Nothing, 0},
        {Qt::Key_D, Qt::ControlModifier, A::CommitAndNextLayer, 0},
        {Qt::Key_5, Qt::NoModifier, A::Zoom, 5},
        {Qt::Key_5, Qt::ControlModifier, A::Nothing, 0},
        {Qt::Key_0, Qt::KeypadModifier, A::Zoom, 10},
        {Qt::Key_Escape, Qt::ControlModifier | Qt::AltModifier, A::ToggleZoom1Restore, 0},
        {Qt::Key_1, Qt::ShiftModifier, A::ToggleZoom1, 0},
        {Qt::Key_Q, Qt::AltModifier, A::RectangleVariant, 5},
        {Qt::Key_Q, Qt::AltModifier | Qt::ShiftModifier, A::Nothing, 0},
        {Qt::Key_BracketRight, Qt::ShiftModifier | Qt::AltModifier, A::IncreaseLineSize, 0},
        {Qt::Key_BracketRight, Qt::NoModifier, A::IncreaseLineSize, 0},
        {Qt::Key_BracketLeft, Qt::AltModifier, A::PreviousLayer, 0},
        {Qt::Key_Comma, Qt::ShiftModifier, A::PreviousBrush, 0},
        {Qt::Key_Period, Qt::NoModifier, A::NextBrush, 0},
        {Qt::Key_Period, Qt::ControlModifier, A::Nothing, 0},
        {Qt::Key_F12, Qt::NoModifier, A::PaletteNext, 0},
        {Qt::Key_Z, Qt::NoModifier, A::Nothing, 0},
    };
    for (const Case &c : cases) {
        const keys::Row *r = keys::rowFor(c.key, int(c.mods));
        // A missing row and a row whose action is Nothing count as the same answer, so the value
        // is compared just where a row was found.
        EXPECT_EQ(r ? r->action : A::Nothing, c.action) << std::hex << c.key << " " << int(c.mods);
        if (r) {
            EXPECT_EQ(r->value, c.value) << std::hex << c.key;
        }
    }
}

TEST_F(EditTest, KeysMakeToolsCurrent)
{
    makeDocument(app, 40, 30, true);
    // makeDocument changes the document alone; this call gives the window its part of a new
    // document.
    app.newDocSlot();
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int tool;  // creation order
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier;
    const Case cases[] = {
        {Qt::Key_B, shift, 1},  {Qt::Key_D, shift, 27}, {Qt::Key_D, none, 12}, {Qt::Key_E, none, 30},
        {Qt::Key_G, none, 31},  {Qt::Key_H, shift, 17}, {Qt::Key_H, none, 16}, {Qt::Key_I, shift, 2},
        {Qt::Key_I, none, 0},   {Qt::Key_J, shift, 10}, {Qt::Key_J, none, 9},  {Qt::Key_K, shift, 24},
        {Qt::Key_K, none, 8},   {Qt::Key_L, none, 18},  {Qt::Key_M, none, 13}, {Qt::Key_N, none, 11},
        {Qt::Key_O, shift, 4},  {Qt::Key_O, none, 3},   {Qt::Key_P, shift, 34}, {Qt::Key_P, none, 7},
        {Qt::Key_Q, shift, 6},  {Qt::Key_Q, none, 5},   {Qt::Key_T, none, 23}, {Qt::Key_W, none, 14},
        {Qt::Key_T, Qt::ControlModifier, 15},
    };
    for (const Case &c : cases) {
        // Without this a key that does nothing could pass when its expected tool happened to be
        // left current by the case before.
        press(app, Qt::Key_N);  // the line tool between the cases
        press(app, c.key, c.mods);
        EXPECT_EQ(currentTool(), app.toolAt(c.tool)) << std::hex << c.key << " " << int(c.mods);
    }
    // Ctrl+Shift+D reaches nothing
    press(app, Qt::Key_M);
    // The M just pressed made tool 13 current, so the check fails if either the Shift+D or the
    // Ctrl+D action were to run.
    press(app, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(currentTool(), app.toolAt(13));
}

TEST_F(EditTest, KeysForZoomPagesPaletteAndPanels)
{
    makeDocument(app, 40, 30, true);
    // Exactly 16 entries, so the stepping below has a known end: back from 0 leads to 15, and
    // forward from 15 leads to 0.
    std::vector<QRgb> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.push_back(qRgb(i * 16, 255 - i * 8, 7));
    doc.mainLayer()->image().setColorTable(sixteen.data(), 16);
    // The colour table was replaced directly in the image, so the change has to be announced by
    // hand.
    doc.emitLayerChanged(true, false);
    app.newDocSlot();
    PictolView *view = app.canvas();
    press(app, Qt::Key_3);
    EXPECT_DOUBLE_EQ(view->zoomXValue(), 3.0);
    EXPECT_DOUBLE_EQ(view->zoomYValue(), 3.0);
    press(app, Qt::Key_5, Qt::ControlModifier);
    // The zoom must still be 3 from the key before. The number keys zoom without Ctrl, so a
    // handler that ignored it would show 5 here.
    EXPECT_DOUBLE_EQ(view->zoomXValue(), 3.0) << "Ctrl+5 is not a zoom";
    press(app, Qt::Key_Escape, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->zoomXValue(), 1.0);
    press(app, Qt::Key_0);
    EXPECT_DOUBLE_EQ(view->zoomXValue(), 10.0);
    press(app, Qt::Key_1);
    EXPECT_DOUBLE_EQ(view->zoomXValue(), 1.0);

    // side pages
    for (const auto &[key, page] : std::vector<std::pair<int, int>>{{Qt::Key_F5, 1}, {Qt::Key_F7, 2}, {Qt::Key_F6, 0}}) {
        // The order 1, 2, 0 makes each press lead to a page other than the one before it, so a
        // dead key is noticed.
        press(app, key);
        EXPECT_EQ(app.sideTabs()->currentIndex(), page) << std::hex << key;
    }
    // palette stepping wraps round 16 colours
    ColPaletteDlg *palette = app.palettePage();
    palette->setColorPos(0);
    press(app, Qt::Key_F11);
    EXPECT_EQ(palette->currentPos(), 15);
    press(app, Qt::Key_F12);
    EXPECT_EQ(palette->currentPos(), 0);
    press(app, Qt::Key_F12);
    EXPECT_EQ(palette->currentPos(), 1);

    // the panels' switches
    const bool stamp = app.brushPanel()->stampChecked();
    press(app, Qt::Key_S);
    EXPECT_NE(app.brushPanel()->stampChecked(), stamp);
    // Alt+A with the box shown does what a click on it does: the drawing
    // aspect follows the box
    app.commonPanel()->showAspectDraw(true);
    double ax = 1.0, ay = 1.0;
    app.findChild<DialogResize *>()->getAspectRatio(&ax, &ay, false);
    for (int turn = 0; turn < 2; ++turn) {
        // Values that neither outcome should leave behind, so both ways of the switch have to
        // write the aspect anew.
        doc.setAspectRatio(3.0, 0.5);
        // The state before the key. If the box was checked, the key unchecks it and the aspect
        // returns to 1 by 1; if not, the resize dialog's ratio is taken. The two turns go through
        // both.
        const bool aspect = app.commonPanel()->cbDrawAspect->isChecked();
        press(app, Qt::Key_A, Qt::AltModifier);
        ASSERT_NE(app.commonPanel()->cbDrawAspect->isChecked(), aspect);
        EXPECT_DOUBLE_EQ(doc.aspectX(), aspect ? 1.0 : ax) << turn;
        EXPECT_DOUBLE_EQ(doc.aspectY(), aspect ? 1.0 : ay) << turn;
    }
    const QRgb fg = app.foregroundColor(), bg = app.backgroundColor();
    press(app, Qt::Key_X);
    EXPECT_EQ(app.foregroundColor(), bg);
    EXPECT_EQ(app.backgroundColor(), fg);
    // the brush switch and the line width
    PenBrushSet *pen = app.penBrushPanel()->penBrush();
    const bool brush = pen->brushBox()->isChecked();
    press(app, Qt::Key_B);
    EXPECT_NE(pen->brushBox()->isChecked(), brush);
    // The panel's box and the brush list keep the switch separately, so a key that changed one of
    // them alone would leave drawing and display at odds.
    EXPECT_EQ(PictolBrushList::instance()->customBrushOn(), !brush);
    EXPECT_EQ(app.penBrushPanel()->lineSize(), 1);
    press(app, Qt::Key_BracketRight);
    press(app, Qt::Key_BracketRight);
    EXPECT_EQ(app.penBrushPanel()->lineSize(), 3);
    // Shift with this key still changes the line width; with Alt it would step to the previous
    // layer instead.
    press(app, Qt::Key_BracketLeft, Qt::ShiftModifier);
    EXPECT_EQ(app.penBrushPanel()->lineSize(), 2);
}

// Qt hands a key event that a widget does not accept on to its parent. The grid therefore has to
// accept Delete after asking for the brush image to be removed, or the same key press would also
// delete the current layer.
TEST_F(EditTest, DeleteInTheBrushGridRemovesNoLayer)
{
    makeDocument(app, 40, 30, false);
    app.newDocSlot();
    selection(doc, QRect(1, 1, 5, 5));
    ASSERT_EQ(doc.layerCount(), 2);
    auto *grid = app.findChild<IconListView *>("iconViewList2");
    ASSERT_NE(grid, nullptr);
    QSignalSpy asked(grid, &IconListView::deleteImageSig);
    const size_t depth = undoDepth(app);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Sent to the grid itself and not through press(), which would start at the window and miss
    // the path under test.
    QApplication::sendEvent(grid, &del);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(doc.layerCount(), 2) << "the brush grid's Delete reached the window";
    EXPECT_EQ(undoDepth(app), depth);
    // the window's own Delete still removes the layer
    press(app, Qt::Key_Delete);
    EXPECT_EQ(doc.layerCount(), 1);
}

TEST_F(EditTest, KeysOnTrueColourLayersAndStampMode)
{
    makeDocument(app, 40, 30, false);
    app.newDocSlot();
    ColPaletteDlg *palette = app.palettePage();
    const int pos = palette->currentPos();
    press(app, Qt::Key_F11);
    press(app, Qt::Key_F12);
    // F11 and F12 alone could cancel each other out, but the indexed test above shows that each of
    // them moves the position where there is a palette.
    EXPECT_EQ(palette->currentPos(), pos) << "no palette on true colour";

    // Backspace and Delete on the main layer: nothing recorded
    const size_t depth = undoDepth(app);
    press(app, Qt::Key_Backspace);
    press(app, Qt::Key_Delete);
    EXPECT_EQ(doc.layerCount(), 1);
    EXPECT_EQ(undoDepth(app), depth);
    // on a floating one Backspace removes it
    selection(doc, QRect(1, 1, 5, 5));
    press(app, Qt::Key_Backspace);
    EXPECT_EQ(doc.layerCount(), 1);
    // One entry since the start: the removal made by Backspace. Neither the two refused keys nor
    // the making of the piece added any.
    EXPECT_EQ(undoDepth(app), depth + 1);

    // "." steps the brush; the palette shuffle has no key
    EXPECT_TRUE(app.actionFor("slotColorSwapPalette()")->shortcut().isEmpty());
    const Snapshot before = snapshot(doc);
    press(app, Qt::Key_Period, Qt::NoModifier, ".");
    EXPECT_TRUE(snapshot(doc) == before);

    // the one-shot keys run the transforms (with no brush to turn, on the
    // layer, each an undo step: mirrored both ways at once, left-right,
    // top-bottom, moved by half); in stamp mode the brush's place is drawn
    // again
    PictolBrushList::instance()->setBrushRect(QRect(5, 6, 7, 8));
    app.brushPanel()->setStampChecked(true);
    QSignalSpy refresh(&doc, &PictolDoc::refreshSig);
    const std::vector<QRgb> start = coloursOf(doc.mainLayer()->image());
    const size_t steps = undoDepth(app);
    press(app, Qt::Key_Y);
    // The size is made certain first, because mirroredBoth and the index sums below rely on 40 x
    // 30.
    ASSERT_EQ(doc.mainLayer()->image().width(), 40);
    ASSERT_EQ(doc.mainLayer()->image().height(), 30);
    EXPECT_EQ(coloursOf(doc.mainLayer()->image()), mirroredBoth(start, 40, 30));
    // F and Shift+F together mirror both ways and so cancel the Y before them. What remains of the
    // four steps is the move by half.
    press(app, Qt::Key_F);
    press(app, Qt::Key_F, Qt::ShiftModifier);
    press(app, Qt::Key_E, Qt::ShiftModifier);
    EXPECT_EQ(undoDepth(app), steps + 4);
    ASSERT_EQ(doc.mainLayer()->image().width(), 40);
    ASSERT_EQ(doc.mainLayer()->image().height(), 30);
    // mirrored both ways twice, then moved by half its size: pixel (x, y)
    // is the original's at (x + 20, y + 15) wrapped
    const std::vector<QRgb> now = coloursOf(doc.mainLayer()->image());
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 4) {
            // For example (0, 0) comes from (20, 15), which is place 15 * 40 + 20 = 620, and (24,
            // 21) wraps round to (4, 6). Steps of 7 rows and 4 columns take 50 samples from the
            // picture.
            const int sx = (x + 20) % 40, sy = (y + 15) % 30;
            EXPECT_EQ(now[size_t(y * 40 + x)], start[size_t(sy * 40 + sx)]) << x << "," << y;
        }
    int brushRefreshes = 0;
    // The brush's rectangle 5, 6, 7, 8 is redrawn with 2 pixels more on each side: 5 - 2, 6 - 2, 7
    // + 4 and 8 + 4. Other refreshes may come in between, so just those with these values are
    // counted, one for each of the four keys.
    for (const QList<QVariant> &args : refresh)
        brushRefreshes += args == QList<QVariant>{3, 4, 11, 12};
    EXPECT_EQ(brushRefreshes, 4);
    app.brushPanel()->setStampChecked(false);
    // Drops the refreshes from stamp mode, which would otherwise fail the last check.
    refresh.clear();
    const std::vector<QRgb> shifted = coloursOf(doc.mainLayer()->image());
    press(app, Qt::Key_Y);
    EXPECT_EQ(coloursOf(doc.mainLayer()->image()), mirroredBoth(shifted, 40, 30));
    for (const QList<QVariant> &args : refresh) EXPECT_NE(args, (QList<QVariant>{3, 4, 11, 12}));
}

}  // namespace

namespace {

// The user's path through the menu entries: select all, cut, paste, undo
// twice; each entry is enabled when it is needed.
TEST_F(EditTest, EntriesEnabledAlongSelectAllCutPasteUndo)
{
    makeDocument(app, 16, 12, false);
    // The document was filled behind the window's back; the signal lets whatever is connected to
    // it bring the menu entries up to date.
    emit doc.newDocSig();
    const Snapshot picture = snapshot(doc);
    for (const char *slot : {"slotEditSelectAll()", "slotEditCut()", "slotEditPaste()", "slotEditUndo()", "slotEditUndo()"}) {
        QAction *a = app.actionFor(slot);
        // Triggering a disabled action does nothing, so without this check a missing step would
        // show up later and in the wrong place.
        ASSERT_TRUE(a->isEnabled()) << slot << " after " << undoDepth(app) << " undo entries";
        a->trigger();
    }
    // the picture as it was, under the selection left by select all
    ASSERT_EQ(doc.layerCount(), 2);
    // The first undo takes back the paste and the second the cut, so the selection is there again.
    // The whole snapshots cannot be equal, as the earlier one has no floating layer; the main
    // layer alone must match.
    EXPECT_TRUE(snapshot(doc).layers[0] == picture.layers[0]);
}

}  // namespace

namespace {

TEST_F(EditTest, KeysForLayersAndTheRectangleVariant)
{
    makeDocument(app, 20, 16, true);
    app.newDocSlot();
    // Alt+Q: the rectangle tool current and switched to its filled variant
    auto *rect = dynamic_cast<RectTool *>(app.toolAt(5));
    // The number 5 is a place in the creation order, so the cast confirms that the rectangle tool
    // is really there before it is used.
    ASSERT_NE(rect, nullptr);
    const bool filled = rect->isFilled();
    press(app, Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(currentTool(), rect);
    EXPECT_NE(rect->isFilled(), filled);

    // Alt+[ and Alt+] step through the layers, within the stack
    selection(doc, QRect(1, 1, 4, 4));
    doc.selectLayer(0);
    selection(doc, QRect(6, 6, 4, 4));
    // Two pieces lie above the main layer now, the one from (1, 1) as layer 1 and the one from (6,
    // 6) as layer 2. Stepping starts from the bottom.
    doc.selectLayer(0);
    press(app, Qt::Key_BracketRight, Qt::AltModifier);
    EXPECT_EQ(doc.currentIndex(), 1);
    press(app, Qt::Key_BracketRight, Qt::AltModifier);
    press(app, Qt::Key_BracketRight, Qt::AltModifier);
    // The last of the three presses had nowhere to go: it stays on the top layer and does not wrap
    // round to the main layer.
    EXPECT_EQ(doc.currentIndex(), 2);
    press(app, Qt::Key_BracketLeft, Qt::AltModifier);
    EXPECT_EQ(doc.currentIndex(), 1);

    // Ctrl+D commits the current selection and goes on to the next layer
    doc.currentLayer()->image().setPixelIndex(1, 1, 0);
    ASSERT_NE(doc.mainLayer()->image().pixelIndex(2, 2), 0);
    press(app, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(doc.layerCount(), 2);
    // The index is the same as before but the layer is not: the committed piece is gone, and the
    // one above it has moved down from 2 to 1.
    EXPECT_EQ(doc.currentIndex(), 1);
    EXPECT_EQ(doc.currentLayer()->rect(), QRect(6, 6, 4, 4));
    EXPECT_EQ(doc.mainLayer()->image().pixelIndex(2, 2), 0) << "the piece is in the picture";
}

}  // namespace
