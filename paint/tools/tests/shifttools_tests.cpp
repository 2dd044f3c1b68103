// The column and row shift tools, the four one-shot transforms on the
// layer and on the brush, and the undo and redo buttons, on real documents
// with the undo manager.
#include "structure_fixture.h"

#include "brushlist.h"
#include "shiftimagetool.h"

namespace {

const auto *const shifttoolsEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

using structtest::Doc;
using structtest::indexedFrom;
using Rows = std::vector<std::string>;

const Rows kPicture = {"0123456", "1234567", "2345678"};

TEST(ShiftImageTool, ClickCutsAndSwapsTheParts)
{
    struct Case {
        const char *what;
        int vertical;
        double zoom;
        int vx, vy;
        Rows expect;      // empty: unchanged
        int record;       // -1: none
    } const cases[] = {
        {"column 3 at zoom 2", 0, 2.0, 6, 1, {"3456012", "4567123", "5678234"}, kChangeShiftX},
        {"column 6, the last", 0, 1.0, 6, 0, {"6012345", "7123456", "8234567"}, kChangeShiftX},
        {"column 0: an empty step", 0, 1.0, 0, 2, {}, kChangeShiftX},
        {"exactly at the width: an empty step", 0, 1.0, 7, 1, {}, kChangeShiftX},
        {"past the right edge changes and records nothing", 0, 1.0, 8, 1, {}, -1},
        {"row 0: an empty step", 1, 1.0, 3, 0, {}, kChangeShiftY},
        {"row 1", 1, 1.0, 3, 1, {"1234567", "2345678", "0123456"}, kChangeShiftY},
        {"row 2 at zoom 3", 1, 3.0, 1, 8, {"2345678", "0123456", "1234567"}, kChangeShiftY},
        {"exactly at the height: an empty step", 1, 1.0, 2, 3, {}, kChangeShiftY},
        {"below the last row changes and records nothing", 1, 1.0, 2, 4, {}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Doc d(indexedFrom(kPicture), c.zoom);
        ShiftImageTool tool(&d.helper, 1, d.doc.get(), c.vertical, nullptr);
        d.ctrl.setTool(&tool);
        tooltest::sendMouse(d.ctrl, QEvent::MouseButtonPress, c.vx, c.vy);
        // dragging does nothing
        tooltest::sendMouse(d.ctrl, QEvent::MouseMove, c.vx + 4, c.vy + 4);
        tooltest::sendMouse(d.ctrl, QEvent::MouseButtonRelease, c.vx + 4, c.vy + 4);
        EXPECT_EQ(d.rows(), c.expect.empty() ? kPicture : c.expect);
        EXPECT_EQ(d.recorded(), c.record < 0 ? std::vector<int>{} : std::vector<int>{c.record});
        if (c.record >= 0) {
            d.undo.undoStep();
            EXPECT_EQ(d.rows(), kPicture) << "undone";
            d.undo.redoStep();
            EXPECT_EQ(d.rows(), c.expect.empty() ? kPicture : c.expect) << "redone";
        }
    }
}

TEST(ShiftImageTool, TheTwoInstances)
{
    Doc d(indexedFrom(kPicture));
    ShiftImageTool cols(&d.helper, 1, d.doc.get(), 0, nullptr);
    ShiftImageTool rows(&d.helper, 1, d.doc.get(), 1, nullptr);
    EXPECT_EQ(cols.cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(rows.cursor().shape(), Qt::SplitVCursor);
    EXPECT_EQ(cols.toolName(), "Horizontal cut");
    EXPECT_EQ(rows.toolName(), "Vertical cut");
    EXPECT_FALSE(cols.currentIcon().isNull());
    EXPECT_EQ(cols.kind(), kInteractiveTool);
}

// A column shift on a layer in repeat: a click in the second repeat cuts at
// the same column of the image.
TEST(ShiftImageTool, TiledLayerMapsTheClickIntoTheImage)
{
    Doc d(indexedFrom(kPicture));
    d.tile(2, 1, 0, 0);
    ShiftImageTool tool(&d.helper, 1, d.doc.get(), 0, nullptr);
    d.ctrl.setTool(&tool);
    tooltest::sendMouse(d.ctrl, QEvent::MouseButtonPress, 7 + 2, 1);
    EXPECT_EQ(d.rows(), (Rows{"2345601", "3456712", "4567823"}));
    EXPECT_EQ(d.recorded(), std::vector<int>{kChangeShiftX});
}

// What each one-shot transform makes of a 3 x 2 picture: mirrored top to
// bottom, left to right, in both directions, moved by half with wrap-around
// (column 1 and row 1 come first);
// the undo manager takes each back and the redo repeats it.
TEST(SimpleTransformTool, EachVariantRecordsItsUndoAndReturns)
{
    const Rows picture = {"012", "345"};
    struct Case {
        int variant;
        const char *icon;
        Rows expect;
        int record;
    } const cases[] = {
        {0, "Mirrory Tool", {"345", "012"}, kChangeFlipVertical},
        {1, "Mirrorx Tool", {"210", "543"}, kChangeFlipHorizontal},
        {2, "MirrorFlip Tool", {"543", "210"}, kChangeMirrorBoth},
        {3, "Explode Tool", {"453", "120"}, kChangeHalfShift},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        Doc d(indexedFrom(picture));
        SimpleTransformTool tool(2, c.variant, d.doc.get());
        EXPECT_EQ(tool.toolName(), c.icon);
        EXPECT_EQ(tool.kind(), kOneShotTool);
        d.ctrl.setTool(&tool);
        EXPECT_EQ(d.ctrl.currentTool(), nullptr) << "a one-shot tool never becomes current";
        EXPECT_EQ(d.rows(), c.expect);
        EXPECT_EQ(d.recorded(), std::vector<int>{c.record});
        d.undo.undoStep();
        EXPECT_EQ(d.rows(), picture) << "undone";
        d.undo.redoStep();
        EXPECT_EQ(d.rows(), c.expect) << "redone";
        d.undo.undoStep();
        EXPECT_EQ(d.rows(), picture) << "undone again";
    }
}

// The mirror in both directions on a floating true-colour layer of odd size
// with a mask and a polygon outline: every pixel goes to (w - 1 - x,
// h - 1 - y), the mask and the outline follow, the layer keeps its place and
// size; undo gives back the exact pixels, mask and outline, redo the mirror.
TEST(SimpleTransformTool, MirrorBothOnAFloatingLayerAndBack)
{
    const Rows picture = {"01234", "56789", "13579"};
    const Rows mirrored = {"97531", "98765", "43210"};
    Doc d(indexedFrom(kPicture));
    PictolImage img = structtest::rgbFrom(picture);
    QImage mask(5, 3, QImage::Format_MonoLSB);
    mask.fill(0);
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(4, 2), QPoint(2, 1)}) mask.setPixel(p, 1);
    d.doc->addLayer(&img, &mask, 1, 0);
    Layer *l = d.doc->currentLayer();
    ASSERT_NE(l, d.doc->mainLayer());
    l->setTransformMode(2);
    const QPolygon outline({QPoint(1, 0), QPoint(5, 0), QPoint(3, 2)});
    l->setOutline(outline);
    const QRect place = l->rect();
    const auto state = [&] {
        std::vector<std::string> s = d.rows();
        std::string m;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) m += l->mask().pixelIndex(x, y) ? '1' : '0';
        s.push_back(m);
        for (const QPoint p : l->outline()) s.push_back(std::to_string(p.x()) + "," + std::to_string(p.y()));
        return s;
    };
    const std::vector<std::string> before = state();
    SimpleTransformTool tool(2, 2, d.doc.get());
    tool.runOnce();
    std::vector<std::string> after = mirrored;
    after.push_back("100000010000011");  // (0,0) (1,0) (2,1) (4,2) mirrored
    // x' = 1 + 5 - x, y' = 0 + 2 - y
    for (const char *p : {"5,2", "1,2", "3,0"}) after.push_back(p);
    EXPECT_EQ(state(), after);
    EXPECT_EQ(l->rect(), place);
    EXPECT_EQ(d.recorded(), std::vector<int>{kChangeMirrorBoth});
    EXPECT_EQ(structtest::rowsOf(l->backup()), mirrored) << "the reference copy follows";
    d.undo.undoStep();
    EXPECT_EQ(state(), before) << "undone";
    d.undo.redoStep();
    EXPECT_EQ(state(), after) << "redone";
    d.undo.undoStep();
    EXPECT_EQ(state(), before) << "undone again";
}

// An odd-sized picture comes back exactly from two half shifts undone.
TEST(SimpleTransformTool, HalfShiftOfOddSizeUndoesExactly)
{
    const Rows picture = {"01234", "56789", "98765"};
    Doc d(indexedFrom(picture));
    SimpleTransformTool tool(2, 3, d.doc.get());
    tool.runOnce();
    tool.runOnce();
    EXPECT_NE(d.rows(), picture);
    d.undo.undoStep();
    d.undo.undoStep();
    EXPECT_EQ(d.rows(), picture);
}

TEST(SimpleTransformTool, ProtectedLayerLeavesTransformsInertButUndoAndRedoEmit)
{
    Doc d(indexedFrom(kPicture));
    d.doc->setProtectLayer(true);
    for (int v = 0; v < 4; ++v) {
        SimpleTransformTool tool(2, v, d.doc.get());
        tool.runOnce();
    }
    EXPECT_EQ(d.rows(), kPicture);
    EXPECT_TRUE(d.recorded().empty());
    UnRedoTool undo(2, 0), redo(2, 1), other(2, 2);
    QSignalSpy undos(&undo, &UnRedoTool::doUndo), redos(&redo, &UnRedoTool::doRedo),
        none(&other, &UnRedoTool::doUndo), noneRedo(&other, &UnRedoTool::doRedo);
    d.ctrl.setTool(&undo);
    d.ctrl.setTool(&redo);
    d.ctrl.setTool(&redo);
    d.ctrl.setTool(&other);
    EXPECT_EQ(undos.count(), 1);
    EXPECT_EQ(redos.count(), 2);
    EXPECT_EQ(none.count() + noneRedo.count(), 0);
    EXPECT_EQ(undo.toolName(), "Undo op");
    EXPECT_EQ(redo.toolName(), "Redo op");
    EXPECT_TRUE(other.currentIcon().isNull());
}

// A brush of 3 x 2 with a mask; in brush mode (a stamp, or the custom brush
// switched on) the transforms turn the brush's files and leave the layer.
TEST(SimpleTransformTool, BrushModeTransformsTheBrushAndRecordsNothing)
{
    struct Case {
        int variant;
        bool stamp;
        QSize size;
        std::vector<QRgb> firstRow;  // of the brush picture afterwards
    };
    const QRgb a = structtest::digitColour(1), b = structtest::digitColour(2), c = structtest::digitColour(3),
               e = structtest::digitColour(4), f = structtest::digitColour(5), g = structtest::digitColour(6);
    // the brush: a b c / e f g
    const Case cases[] = {
        {0, true, {3, 2}, {e, f, g}},
        {1, false, {3, 2}, {c, b, a}},
        {2, true, {2, 3}, {e, a}},
        {3, false, {3, 2}, {f, g, e}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.variant);
        tooltest::BrushEnv env;
        PictolBrushList *list = env.list();
        const PictolImage brush = structtest::rgbFrom({"123", "456"});
        Layer source(brush, 0, 0, nullptr, Layer::kRegion);
        list->addBrushFromLayer(&source);
        list->loadIcons(0, false, false);
        ASSERT_TRUE(list->brushAvailable());
        if (k.stamp)
            list->startStamp();
        else
            list->setCustomBrushOn(true);
        Doc d(indexedFrom(kPicture));
        SimpleTransformTool tool(2, k.variant, d.doc.get());
        tool.runOnce();
        EXPECT_EQ(d.rows(), kPicture) << "the layer stays";
        EXPECT_TRUE(d.recorded().empty());
        PictolImage stored;
        ASSERT_TRUE(stored.load(list->currentBrushPath()));
        ASSERT_EQ(QSize(stored.width(), stored.height()), k.size);
        for (int x = 0; x < stored.width(); ++x) EXPECT_EQ(stored.pixel(x, 0) | 0xff000000, k.firstRow[size_t(x)]) << x;
    }
}

}  // namespace
