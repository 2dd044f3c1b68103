// The new-file dialog (sizes kept, depth and fill, the refusals) and the
// repeat dialog (offsets in image and preview pixels, the mode from the
// layer, mirroring, OK with and without turning the repeat into pixels,
// the bake refusal).
#include "canvasview.h"
#include "dialogs_fixture.h"
#include "newfiledlg.h"
#include "penbrushutil.h"
#include "repeatdlg.h"
#include "unredo.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include <functional>

using namespace dlgtest;

namespace {

// Runs `open` while the dialog, once shown, gets `act` and then OK or Cancel.
void answer(NewFileDlg &dlg, const std::function<void()> &open, const std::function<void()> &act, bool ok)
{
    // A zero timer fires as soon as an event loop runs, so the lambda executes inside the loop
    // that `open` starts for the modal dialog. It captures the arguments by reference, so `open`
    // has to deliver it before returning. With `dlg` as the context object, the timer dies with
    // the dialog.
    QTimer::singleShot(0, &dlg, [&] {
        // A caller passing nullptr gives an empty std::function, and the button is then pressed
        // with no change to the fields.
        if (act) act();
        (ok ? dlg.OkBtn : dlg.CancelBtn)->click();
    });
    open();
}

}  // namespace

TEST(NewFileDlg, FirstOpeningCancelAndSizes)
{
    // The panel and the dialog hold pointers to the document, and the dialog also to the panel.
    // Declared in this order, they are destroyed in reverse, so no pointer outlives its target.
    PictolDoc doc(nullptr);
    PenBrushUtil panel(nullptr, "colorPos", &doc);
    NewFileDlg dlg(nullptr, "new file dlg", true, &doc, &panel);
    EXPECT_EQ(dlg.objectName(), "new file dlg");
    EXPECT_TRUE(dlg.isModal());
    EXPECT_EQ(dlg.wid->value(), 1200);
    EXPECT_EQ(dlg.hei->value(), 800);
    EXPECT_EQ(dlg.wid->maximum(), 65520);
    EXPECT_TRUE(dlg.rbColorPalette->isChecked());
    EXPECT_TRUE(dlg.rbWhite->isChecked());
    EXPECT_EQ(dlg.bgFillType->id(dlg.rbBg), 2);
    // OK at once: a white 1200 x 800 palette picture
    answer(dlg, [&] { dlg.newDocument(); }, nullptr, true);
    ASSERT_NE(doc.mainLayer(), nullptr);
    EXPECT_EQ(doc.mainLayer()->image().width(), 1200);
    EXPECT_EQ(doc.mainLayer()->image().height(), 800);
    EXPECT_EQ(doc.mainLayer()->image().type(), int(kIndexed));
    EXPECT_EQ(doc.mainLayer()->image().colorTableCount(), 15);
    // The OR forces the alpha byte to opaque, as qRgb() does, so the comparison depends on the
    // three colour bytes alone.
    EXPECT_EQ(doc.mainLayer()->image().colorTable()[0] | 0xff000000, qRgb(255, 255, 255));
    // cancel after changing the size keeps it; nothing is made
    Layer *before = doc.mainLayer();
    answer(dlg, [&] { dlg.newDocument(); }, [&] { dlg.wid->setValue(321); dlg.hei->setValue(123); }, false);
    // The same pointer as before shows that Cancel did not replace the layer; the two lines below
    // show that the typed width outlives the Cancel.
    EXPECT_EQ(doc.mainLayer(), before);
    EXPECT_EQ(dlg.storedWidth(), 321);
    EXPECT_EQ(dlg.wid->value(), 321);
    // size 0: nothing made, the size still stored; an empty spin box is
    // refilled from the stored size at the next opening
    answer(dlg, [&] { dlg.newDocument(); }, [&] { dlg.wid->setValue(0); }, true);
    EXPECT_EQ(doc.mainLayer(), before);
    EXPECT_EQ(dlg.storedWidth(), 0);
}

TEST(NewFileDlg, DepthAndFill)
{
    PictolDoc doc(nullptr);
    PenBrushUtil panel(nullptr, "colorPos", &doc);
    // The first index and colour pair is read back below as the foreground (200, 30, 90), the
    // second as the background (20, 180, 60).
    panel.setBgFgIndxCol(1, qRgb(200, 30, 90), 0, qRgb(20, 180, 60));
    NewFileDlg dlg(nullptr, "new file dlg", true, &doc, &panel);
    answer(dlg, [&] { dlg.newDocument(); }, [&] {
        dlg.wid->setValue(7);
        dlg.hei->setValue(5);
        // click() is used rather than setChecked() because it also emits clicked(), as a user's
        // press does.
        dlg.rbTrueColor1->click();
        dlg.rbBg->click();
    }, true);
    ASSERT_NE(doc.mainLayer(), nullptr);
    EXPECT_EQ(doc.mainLayer()->image().type(), int(kRgb));
    EXPECT_EQ(doc.mainLayer()->image().depth(), 24);
    // Pixel (6, 4) is the last one of a 7 x 5 picture, so the fill is seen to reach the far
    // corner.
    EXPECT_EQ(doc.mainLayer()->image().rgbPixel(6, 4), qRgb(20, 180, 60));
    answer(dlg, [&] { dlg.newDocument(); }, [&] {
        dlg.rbColorPalette->click();
        dlg.rbFg->click();
    }, true);
    // In a palette picture the fill colour lands in entry 0 and the pixels point there, although
    // the panel had this colour under index 1.
    EXPECT_EQ(doc.mainLayer()->image().colorTable()[0] | 0xff000000, qRgb(200, 30, 90));
    EXPECT_EQ(doc.mainLayer()->image().pixelIndex(3, 2), 0);
    // layers: appended up to 20
    for (int i = 1; i < 20; ++i) answer(dlg, [&] { dlg.newLayer(); }, nullptr, true);
    // One layer comes from newDocument() and the loop adds 19, for i from 1 to 19, which makes 20.
    EXPECT_EQ(doc.layerCount(), 20);
    answer(dlg, [&] { dlg.newLayer(); }, nullptr, true);
    EXPECT_EQ(doc.layerCount(), 20) << "the 21st layer is refused";
}

// --- the repeat dialog ---

namespace {

// A true-colour document with its undo manager and the repeat dialog, ready for a test to open the
// dialog with showForLayer().
struct Repeat {
    explicit Repeat(int w = 300, int h = 200)
    {
        newDocument(doc, w, h, 24, qRgb(255, 255, 255), 15);
        PictolImage &img = doc.mainLayer()->image();
        // The pattern makes a misplaced or mirrored tile visible. In the 30 x 20 unit of the OK
        // test red runs from 0 to 203 and green from 0 to 95 without wrapping, so no two pixels
        // are equal.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setRgbPixel(x, y, (x * 7) & 255, (y * 5) & 255, (x + 3 * y) & 255);
        // The loop writes to the picture alone, so the backup is brought level with it before the
        // undo manager is told of the document.
        doc.mainLayer()->backup() = img.copy();
        undo.newDocSlot();
    }
    // The document comes first because the undo manager and the dialog are constructed with its
    // address.
    PictolDoc doc{nullptr};
    PictolUnRedo undo{&doc, nullptr, nullptr};
    DrawingInRepeatDlg dlg{nullptr, "DrawingInRepeatDlg", &doc};
};

}  // namespace

TEST(DrawingInRepeatDlg, PreviewAndOffsets)
{
    Repeat r;
    ASSERT_NE(r.dlg.previewLayer(), nullptr) << "the repeat picture";
    // The 300 x 200 unit is scaled by 1/5 with its proportions kept, already before showForLayer()
    // is called.
    EXPECT_EQ(r.dlg.previewRect().size(), QSize(60, 40));
    EXPECT_EQ(r.dlg.objectName(), "DrawingInRepeatDlg");
    EXPECT_FALSE(r.dlg.isModal());
    r.dlg.showForLayer();
    EXPECT_EQ(r.dlg.unitRect().size(), QSize(300, 200));
    EXPECT_FALSE(r.dlg.bgOff->isEnabled());
    r.dlg.rbBrick->click();
    EXPECT_EQ(r.dlg.repeatMode(), 1);
    EXPECT_TRUE(r.dlg.bgOff->isEnabled());
    // "1/3" of 300 is 100; at preview width 60: 20
    r.dlg.setOffset(2);
    EXPECT_EQ(r.dlg.sbOffset->value(), 100);
    EXPECT_EQ(r.dlg.previewOffset(), 20);
    r.dlg.sbOffset->setValue(7);
    // 7 * 60 / 300 is 1.4; with 0.5 added and the fraction cut off, the preview shift is 1.
    EXPECT_EQ(r.dlg.previewOffset(), int(7 * 60 / 300.0 + 0.5));
    r.dlg.setOffset(0);
    EXPECT_EQ(r.dlg.sbOffset->value(), 7) << "Absolute leaves the offset";
    r.dlg.sbOffset->setValue(70000);
    EXPECT_EQ(r.dlg.sbOffset->value(), 65520);
    r.dlg.rbDrop->click();
    // In drop mode the offset is a share of the height: choice 1 gives 100, half of 200. The
    // preview shift is 20 again because both sides of the preview are scaled by the same 1/5.
    r.dlg.setOffset(1);
    EXPECT_EQ(r.dlg.sbOffset->value(), 100);
    EXPECT_EQ(r.dlg.previewOffset(), 20);
    // counts 1 .. 100
    r.dlg.sbRepTimesWid->setValue(0);
    EXPECT_EQ(r.dlg.sbRepTimesWid->value(), 1);
    r.dlg.sbRepTimesWid->setValue(101);
    EXPECT_EQ(r.dlg.sbRepTimesWid->value(), 100);
    // The label shows the whole repeat, 100 units of 300 pixels, after the count was held at its
    // upper limit.
    EXPECT_EQ(r.dlg.lbWid->text(), "30000");
}

TEST(DrawingInRepeatDlg, PreviewShiftFollowsThePreviewWidth)
{
    // the formula of the shift on a 150-pixel preview: "1/3" of 300 gives 50
    Repeat r;
    r.dlg.showForLayer();
    r.dlg.rbBrick->click();
    r.dlg.sbOffset->setValue(100);
    // This checks the arithmetic alone, without the dialog; the next line applies the same formula
    // to the width the preview really has, where 60 gives 20.
    EXPECT_EQ(int(100 * 150 / 300.0 + 0.5), 50);
    EXPECT_EQ(r.dlg.previewOffset(), int(100.0 * r.dlg.previewRect().width() / 300 + 0.5));
}

TEST(DrawingInRepeatDlg, OpensInTheLayersMode)
{
    // The shift stored in the layer decides the mode: a shift across gives 1, a shift down gives
    // 2, and none gives 0, with the offset controls disabled.
    struct Case {
        int sx, sy, mode, offset;
    } const cases[] = {{40, 0, 1, 40}, {0, 30, 2, 30}, {0, 0, 0, 0}};
    for (const Case &c : cases) {
        Repeat r;
        r.doc.setMainLayerRepeat(3, 2, c.sx, c.sy, false);
        r.dlg.showForLayer();
        EXPECT_EQ(r.dlg.repeatMode(), c.mode);
        EXPECT_EQ(r.dlg.bgRepMode->checkedId(), c.mode);
        EXPECT_EQ(r.dlg.sbOffset->value(), c.offset);
        EXPECT_EQ(r.dlg.bgOff->isEnabled(), c.mode != 0);
        EXPECT_EQ(r.dlg.sbRepTimesWid->value(), 3);
        // Two rows of the 200-pixel unit make 400; like the count of 3, this comes from the layer
        // and was not typed in.
        EXPECT_EQ(r.dlg.lbHei->text(), "400");
    }
}

TEST(DrawingInRepeatDlg, MirrorFlags)
{
    Repeat r;
    r.dlg.showForLayer();
    r.dlg.sbRepTimesWid->setValue(4);
    r.dlg.sbRepTimesHei->setValue(3);
    Layer *p = r.dlg.previewLayer();
    // The preview is rebuilt as the counts change, without OK: 4 x 3 gives 12 tiles.
    ASSERT_EQ(p->tileCount(), 12);
    // One random draw could leave the first tile unmirrored by luck, so the rule is tried twenty
    // times.
    for (int k = 0; k < 20; ++k) {
        r.dlg.btnRandomClicked();
        EXPECT_FALSE(p->tile(0)->mirrorX || p->tile(0)->mirrorY) << "random never mirrors the first tile";
    }
    r.dlg.btnResetClicked();
    for (int i = 0; i < 12; ++i) EXPECT_FALSE(p->tile(i)->mirrorX || p->tile(i)->mirrorY);
    const QRect t = p->tile(5)->rect;
    // The event is handed straight to the slot, so its position is in the same coordinates as the
    // tile rectangles of the preview.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(t.center()), QPointF(t.center()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Presses on one tile count in binary with mirrorX as the low bit: left-right, top-bottom,
    // both, and the fourth press is back at none.
    const bool steps[4][2] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto &s : steps) {
        r.dlg.mousePressedSlot(&press);
        EXPECT_EQ(p->tile(5)->mirrorX, s[0]);
        EXPECT_EQ(p->tile(5)->mirrorY, s[1]);
    }
}

TEST(DrawingInRepeatDlg, OkTilesOrBakesAndUndoes)
{
    Repeat r(30, 20);
    // The unit needs a copy of its own because OK with "cbNewImage" later replaces the layer's
    // picture with the whole repeat.
    const PictolImage unit = r.doc.mainLayer()->image().copy();
    r.dlg.showForLayer();
    r.dlg.sbRepTimesWid->setValue(3);
    r.dlg.sbRepTimesHei->setValue(2);
    // mirror preview tile 1 left-right
    r.dlg.previewLayer()->tile(1)->mirrorX = true;
    // The first OK hands the preview's counts and mirror flags to the layer as tiling: 3 x 30 by 2
    // x 20 gives 90 x 40, and no undo entry is made.
    r.dlg.okBtnClicked();
    EXPECT_TRUE(r.dlg.isVisible()) << "OK without a new image keeps the dialog open";
    Layer *m = r.doc.mainLayer();
    EXPECT_TRUE(m->isTiled());
    EXPECT_EQ(m->rect().size(), QSize(90, 40));
    EXPECT_TRUE(m->tile(1)->mirrorX);
    EXPECT_TRUE(r.undo.undoStack().empty());
    // with "cbNewImage": one layer of the whole repeat, undoable
    r.dlg.cbNewImage->click();
    r.dlg.okBtnClicked();
    EXPECT_FALSE(r.dlg.isVisible());
    // The layer is fetched again after OK, undo and redo, so the test does not rely on the old
    // object surviving the step.
    m = r.doc.mainLayer();
    EXPECT_FALSE(m->isTiled());
    ASSERT_EQ(m->image().width(), 90);
    ASSERT_EQ(m->image().height(), 40);
    // the same tiles drawn by ImageMagick from the unit: tile 1 of the first
    // row flopped, row by row appended
    if (qtest::haveTool("convert")) {
        qtest::TempDir dir;
        const std::string unitPng = dir.file("unit.png"), out = dir.file("tiles.ppm");
        ASSERT_TRUE(unit.copy().save(QString::fromStdString(unitPng)));
        // "+append" joins pictures side by side and "-append" stacks them. The first bracket
        // builds the upper row with its flopped middle tile, the second the plain lower row. Eight
        // bits per sample are asked for to match the layer's colours.
        ASSERT_EQ(qtest::run({"convert", "(", unitPng, "(", unitPng, "-flop", ")", unitPng, "+append", ")", "(",
                              unitPng, unitPng, unitPng, "+append", ")", "-append", "-depth", "8", out}),
                  0);
        qtest::Raster ras;
        ASSERT_TRUE(qtest::parsePnm(qtest::readFile(out), ras));
        ASSERT_EQ(ras.width, 90);
        ASSERT_EQ(ras.height, 40);
        // Differences are counted and checked once, so a wrong tile gives one failure instead of
        // up to 3600.
        int differ = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 90; ++x) {
                // Samples lie row by row, three to a pixel: pixel (31, 0), the second of the
                // mirrored tile, starts at 93.
                const size_t i = (size_t(y) * 90 + x) * 3;
                differ += m->image().rgbPixel(x, y) != qRgb(ras.samples[i], ras.samples[i + 1], ras.samples[i + 2]);
            }
        EXPECT_EQ(differ, 0);
    }
    // The tiling OK left no entry, so the single one belongs to the baking, and one undo step is
    // enough below.
    ASSERT_EQ(r.undo.undoStack().size(), 1u);
    // one undo step gives back the unit, tiled 3 x 2 with its mirrored tile
    r.undo.undoStep();
    m = r.doc.mainLayer();
    EXPECT_EQ(m->image().width(), 30);
    EXPECT_EQ(m->image().rgbPixel(3, 4), unit.rgbPixel(3, 4));
    EXPECT_TRUE(m->isTiled());
    int rx = 0, ry = 0, sx = -1, sy = -1;
    m->getRepeat(&rx, &ry, &sx, &sy);
    EXPECT_EQ(rx, 3);
    EXPECT_EQ(ry, 2);
    EXPECT_EQ(m->rect().size(), QSize(90, 40));
    ASSERT_GT(m->tileCount(), 1);
    EXPECT_TRUE(m->tile(1)->mirrorX);
    EXPECT_FALSE(m->tile(0)->mirrorX);
    // redo turns it into pixels again
    r.undo.redoStep();
    m = r.doc.mainLayer();
    EXPECT_FALSE(m->isTiled());
    EXPECT_EQ(m->image().width(), 90);
    EXPECT_EQ(m->image().height(), 40);
}

// OK with "cbNewImage" on a single unit (counts 1 x 1): the unit is already
// the whole repeat; the step is recorded, the layer is left plain and the
// dialog closes, also when the layer was tiled before.
TEST(DrawingInRepeatDlg, NewImageOfASingleUnitClosesWithAnUndoStep)
{
    for (const bool tiledBefore : {false, true}) {
        Repeat r(30, 20);
        // The tiled case starts from 3 x 2 units with a shift of 10, so OK has both the counts and
        // the shift to clear.
        if (tiledBefore) r.doc.setMainLayerRepeat(3, 2, 10, 0, false);
        const PictolImage unit = r.doc.mainLayer()->image().copy();
        r.dlg.showForLayer();
        r.dlg.sbRepTimesWid->setValue(1);
        r.dlg.sbRepTimesHei->setValue(1);
        r.dlg.rbNormal->click();
        r.dlg.cbNewImage->click();
        r.dlg.okBtnClicked();
        EXPECT_FALSE(r.dlg.isVisible()) << tiledBefore;
        Layer *m = r.doc.mainLayer();
        EXPECT_FALSE(m->isTiled()) << tiledBefore;
        // Shifts start at -1 so that the zeros checked below must have been written by
        // getRepeat().
        int rx = 0, ry = 0, sx = -1, sy = -1;
        m->getRepeat(&rx, &ry, &sx, &sy);
        EXPECT_EQ(rx, 1);
        EXPECT_EQ(ry, 1);
        EXPECT_EQ(sx, 0);
        EXPECT_EQ(sy, 0);
        ASSERT_EQ(m->image().width(), 30);
        ASSERT_EQ(m->image().height(), 20);
        EXPECT_EQ(m->image().rgbPixel(7, 5), unit.rgbPixel(7, 5));
        EXPECT_EQ(r.undo.undoStack().size(), 1u) << tiledBefore;
        EXPECT_FALSE(r.dlg.cbNewImage->isChecked()) << "the dialog re-read the layer";
        EXPECT_EQ(r.dlg.sbRepTimesWid->value(), 1);
    }
}

TEST(DrawingInRepeatDlg, BakeBeyondTheImageLimitIsRefused)
{
    Repeat r(2000, 20);
    r.dlg.showForLayer();
    // 40 x 2000 is above the 65520 that the new-file dialog accepts as a width, while 40 itself is
    // a permitted count, so the refusal comes at OK.
    r.dlg.sbRepTimesWid->setValue(40);  // 80000 pixels across
    r.dlg.sbRepTimesHei->setValue(2);
    r.dlg.cbNewImage->click();
    r.dlg.okBtnClicked();
    Layer *m = r.doc.mainLayer();
    EXPECT_EQ(m->image().width(), 2000) << "nothing baked";
    EXPECT_TRUE(r.undo.undoStack().empty()) << "no undo entry";
    int rx, ry, sx, sy;
    m->getRepeat(&rx, &ry, &sx, &sy);
    EXPECT_EQ(rx, 1) << "the layer's repeat is as before";
    EXPECT_TRUE(r.dlg.isVisible());
}
