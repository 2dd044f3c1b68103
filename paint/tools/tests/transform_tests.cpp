// The resize and rotate dialog, the rotate and scale tool and the free
// transform tool on a real document, draw engine and undo manager, on the
// offscreen platform.
#include "docfile.h"
#include "freetransformtool.h"
#include "qprint.h"
#include "resample.h"
#include "resizedlg.h"
#include "settings.h"
#include "toolhelpers.h"
#include "tools_fixture.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>

#include <cmath>

namespace {

// Registered before main, as GoogleTest needs it to be. The environment's SetUp also sets the
// working directory and the message catalogue, on which the title checks and the icons depend.
const auto *const transformEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

using tooltest::rgbBlank;

// A 200 x 100 picture at 100 dpi (thousandths kept by the image), each
// column and row of its own colours.
PictolImage picture(int w = 200, int h = 100, int dpi = 100000)
{
    PictolImage img = rgbBlank(w, h, qRgb(20, 140, 230));
    // Since 7 and 5 are odd, red repeats only after 256 columns and green only after 256 rows. In
    // the sizes used here no two columns and no two rows are alike, which ScaleDrags relies on to
    // recognise a column by its colours.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setRgbPixel(x, y, (7 * x) % 256, (5 * y) % 256, (x + 3 * y) % 256);
    img.setDpi(dpi, dpi);
    return img;
}

// A document with its draw engine, the dialog, the tool and the undo
// manager as the main window connects them.
struct Rig {
    // The members are built in the order of their declaration, and each takes pointers to earlier
    // ones: the tool needs the dialog, and the undo manager needs the tool and the palette.
    explicit Rig(const PictolImage &img)
        : f(img), dialog(f.doc.get(), f.draw.get(), nullptr), tool(1, f.doc.get(), nullptr, &dialog),
          palette(nullptr, "ColorPalette", f.doc.get()), undo(f.doc.get(), &tool, &palette)
    {
        // The document existed before the dialog, the palette and the undo manager, so the signal
        // is sent by hand once they are all there.
        emit f.doc->newDocSig();
        QObject::connect(&tool, &TransformTool::putUndoStack, &undo, &PictolUnRedo::putTransformData);
        QObject::connect(f.doc.get(), &PictolDoc::layerChanged, &dialog, &DialogResize::layerChangedSlot);
    }
    // The body runs before the members are destroyed, so the transform is ended and the dialog
    // hidden while the document, the draw engine and the undo manager still exist.
    ~Rig()
    {
        tool.deactivate();
        dialog.hide();
    }
    Ui_DialogResizeClass &ui() { return dialog.form(); }
    Layer *layer() const { return f.doc->currentLayer(); }
    // The mouse helpers take document coordinates. Events carry view coordinates, hence the
    // multiplication by the tool's zoom; at zoom 8, document x 109 is sent as 872.
    void press(int x, int y)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(x * tool.zoomXValue(), y * tool.zoomYValue()), QPointF(),
                      Qt::LeftButton, Qt::LeftButton, {});
        tool.mousePress(&e, nullptr);
    }
    void hover(int x, int y)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(x * tool.zoomXValue(), y * tool.zoomYValue()), QPointF(),
                      Qt::NoButton, Qt::NoButton, {});
        tool.mouseMove(&e, nullptr);
    }
    void drag(int x, int y)
    {
        // Qt reports a move with no changed button, while the held buttons still list the left
        // one. That second value is what tells this drag from hover().
        QMouseEvent e(QEvent::MouseMove, QPointF(x * tool.zoomXValue(), y * tool.zoomYValue()), QPointF(),
                      Qt::NoButton, Qt::LeftButton, {});
        tool.mouseMove(&e, nullptr);
    }
    void release(int x, int y)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(x * tool.zoomXValue(), y * tool.zoomYValue()),
                      QPointF(), Qt::LeftButton, Qt::NoButton, {});
        tool.mouseRelease(&e, nullptr);
    }
    // A selection over the rectangle made current (a lifted selection).
    void lift(const QRect &r)
    {
        // The new layer becomes the current one, so afterwards layer() returns the selection and
        // the tool works on it, not on the whole picture.
        f.doc->addEmptyLayer(r.x(), r.y(), r.width(), r.height(), Layer::kRegion, Layer::kShapeRect, false);
    }

    tooltest::DocFixture f;
    DialogResize dialog;
    TransformTool tool;
    ColPaletteDlg palette;
    PictolUnRedo undo;
};

// --- the dialog ---

TEST(ResizeDialog, FilledFromTheLayer)
{
    Rig r(picture());
    r.dialog.ShowDialog(r.layer());
    EXPECT_DOUBLE_EQ(r.dialog.initialDensityDpi().width(), 100.0);
    // 200 pixels at 100 dpi are 2 inches, or 50.8 mm, and 100 pixels are 25.4 mm.
    EXPECT_NEAR(r.dialog.initialMeasureMm().width(), 50.8, 1e-9);
    EXPECT_NEAR(r.dialog.initialMeasureMm().height(), 25.4, 1e-9);
    EXPECT_DOUBLE_EQ(r.dialog.pixelAspectValue(), 2.0);
    EXPECT_EQ(r.ui().lbOldWid->text(), QStringLiteral("200"));
    EXPECT_EQ(r.ui().lbOldHei->text(), QStringLiteral("100"));
    EXPECT_TRUE(r.f.doc->transformInProgress());
    // An exact comparison is possible here because a double spin box rounds its value to its
    // number of decimals. It also shows that the measure starts out in millimetres.
    EXPECT_EQ(r.ui().sbWidMeasure->value(), 50.8);
}

TEST(ResizeDialog, PixelEditFollowsTheLocks)
{
    // canvas and density locked (the start): the density follows
    Rig r(picture());
    r.dialog.ShowDialog(r.layer());
    r.ui().cbTypeDensity->setCurrentIndex(0);  // per inch
    // The spy is made after the dialog is filled and the unit chosen, so the count below belongs
    // to the pixel edit alone.
    QSignalSpy ok(&r.dialog, &DialogResize::okClicked);
    // The height follows by the 2 : 1 link. The 50.8 mm stay, so 400 pixels now fill 2 inches and
    // the density becomes 200 dpi.
    r.ui().sbWid->setValue(400);
    EXPECT_EQ(ok.count(), 1);
    EXPECT_EQ(r.dialog.pixelSize(), QSize(400, 200));
    EXPECT_NEAR(r.dialog.measureMm().width(), 50.8, 1e-9);
    EXPECT_NEAR(r.dialog.measureMm().height(), 25.4, 1e-9);
    EXPECT_NEAR(r.dialog.densityDpi().width(), 200.0, 1e-4);
    EXPECT_NEAR(r.dialog.densityDpi().height(), 200.0, 1e-4);
    EXPECT_EQ(r.ui().sbWidDensity->text(), QStringLiteral("200.00"));
    // Unit 1 is per centimetre: 200 / 2.54 = 78.74. Changing the unit converts the shown number
    // and leaves the density itself alone.
    r.ui().cbTypeDensity->setCurrentIndex(1);
    EXPECT_EQ(r.ui().sbWidDensity->text(), QStringLiteral("78.74"));
    EXPECT_EQ(r.ui().sbHeiDensity->text(), QStringLiteral("78.74"));

    // canvas and measure locked (a canvas anchor chosen): the measure follows
    Rig s(picture());
    s.dialog.ShowDialog(s.layer());
    s.ui().pushButtonCenter->click();
    ASSERT_TRUE(s.ui().pushButtonMeasureLock->isChecked());
    s.ui().sbWid->setValue(400);
    // The density stays at 100 dpi, so 400 pixels are 4 inches, or 101.6 mm, and the linked height
    // of 200 pixels is 50.8 mm.
    EXPECT_NEAR(s.dialog.measureMm().width(), 101.6, 1e-4);
    EXPECT_NEAR(s.dialog.measureMm().height(), 50.8, 1e-4);
    EXPECT_DOUBLE_EQ(s.dialog.densityDpi().width(), 100.0);
    EXPECT_EQ(s.ui().sbHeiMeasure->value(), 50.8);
}

TEST(ResizeDialog, MeasureUnitsAndPercent)
{
    Rig r(picture());
    r.dialog.ShowDialog(r.layer());
    r.ui().pushButtonCenter->click();  // canvas and measure locked
    const struct {
        int unit;
        double typed, mm;
        int pixels;
    } cases[] = {{0, 25.4, 25.4, 100}, {1, 2.54, 25.4, 100}, {2, 1.0, 25.4, 100}, {3, 50, 25.4, 100},
                 {3, 150, 76.2, 300}};
    // The units are 0 millimetres, 1 centimetres, 2 inches and 3 percent of the starting measure.
    // For the last case 150 % of 50.8 mm is 76.2 mm, or 3 inches, which at 100 dpi makes 300
    // pixels.
    for (const auto &c : cases) {
        // Each case starts again from the layer's values, so that one case's size does not carry
        // over into the next.
        r.dialog.Reset();
        // The unit has to be chosen before the number is typed, as the number is read in the unit
        // then set.
        r.ui().cbTypeMeasure->setCurrentIndex(c.unit);
        r.ui().sbWidMeasure->setValue(c.typed);
        EXPECT_NEAR(r.dialog.measureMm().width(), c.mm, 1e-4) << c.unit << " " << c.typed;
        EXPECT_EQ(r.dialog.pixelSize().width(), c.pixels) << c.unit << " " << c.typed;
        EXPECT_EQ(r.dialog.pixelSize().height(), c.pixels / 2);
    }
}

TEST(ResizeDialog, DensityEditWithTheMeasureLocked)
{
    Rig r(picture());
    r.dialog.ShowDialog(r.layer());
    // canvas, density -> click canvas -> measure, density
    r.ui().pushButtonCanvasLock->click();
    ASSERT_TRUE(r.ui().pushButtonMeasureLock->isChecked());
    r.ui().cbTypeDensity->setCurrentIndex(0);
    // The pixels are not locked in but held: 200 pixels at 50 dpi are 4 inches, so the measure
    // doubles to 101.6 mm. The other axis takes the same density through the link.
    r.ui().sbWidDensity->setValue(50);
    EXPECT_NEAR(r.dialog.measureMm().width(), 101.6, 1e-4);
    EXPECT_NEAR(r.dialog.densityDpi().height(), 50, 1e-9);
    EXPECT_EQ(r.dialog.pixelSize(), QSize(200, 100));
}

TEST(ResizeDialog, AngleSpinBoxAndSlider)
{
    Rig r(picture());
    QSignalSpy ok(&r.dialog, &DialogResize::okClicked);
    // An angle below zero is brought into one full turn: -90 becomes 270.
    r.dialog.changeAngle(-90);
    EXPECT_EQ(r.ui().doubleSpinBoxAngle->value(), 270.0);
    EXPECT_EQ(r.ui().horizontalSliderAngle->value(), 270);
    EXPECT_EQ(ok.count(), 1);  // the spin box announces the angle, also under busy
    r.ui().horizontalSliderAngle->setValue(30);
    EXPECT_EQ(r.dialog.angle(), 30.0);
    r.ui().doubleSpinBoxAngle->setValue(45.5);
    EXPECT_EQ(r.ui().horizontalSliderAngle->value(), 30);  // the spin box does not move the slider
    // In this check the button at index 4 stands for half a turn.
    r.ui().btnRotate[4]->click();
    EXPECT_EQ(r.dialog.angle(), 180.0);
}

TEST(ResizeDialog, AnchorsAndResizeType)
{
    Rig r(picture());
    r.dialog.ShowDialog(r.layer());
    // Index 0 is also what the centre anchor gives, so anchorIndex() alone cannot tell resizing
    // the contents from a centred canvas; isResizeContent() has to be asked as well.
    EXPECT_EQ(r.dialog.anchorIndex(), 0);  // resize contents
    EXPECT_TRUE(r.dialog.isResizeContent());
    // The order of this array is the order of the anchor indices: centre, lower left, lower right,
    // upper right, upper left. throughDialog uses the same order.
    QPushButton *anchors[] = {r.ui().pushButtonCenter, r.ui().pushButtonBL, r.ui().pushButtonBR,
                              r.ui().pushButtonUR, r.ui().pushButtonUL};
    QSignalSpy ok(&r.dialog, &DialogResize::okClicked);
    for (int i = 0; i < 5; ++i) {
        anchors[i]->click();
        EXPECT_EQ(r.dialog.anchorIndex(), i);
        EXPECT_FALSE(r.dialog.isResizeContent());
    }
    // One announcement for each click, including the first, which leaves the index at 0 and
    // changes just the resize type.
    EXPECT_EQ(ok.count(), 5);
    // a canvas anchor: density held, its lock unchecked and disabled
    EXPECT_TRUE(r.ui().pushButtonCanvasLock->isChecked());
    EXPECT_TRUE(r.ui().pushButtonMeasureLock->isChecked());
    EXPECT_FALSE(r.ui().pushButtonDensityLock->isChecked());
    EXPECT_FALSE(r.ui().pushButtonDensityLock->isEnabled());
    EXPECT_FALSE(r.ui().comboBoxFilter->isEnabled());
    EXPECT_TRUE(r.ui().sbWidMeasure->isEnabled());
    EXPECT_FALSE(r.ui().sbWidDensity->isEnabled());
    // back to the contents
    r.ui().pushButtonResizeContent->click();
    EXPECT_TRUE(r.ui().pushButtonDensityLock->isEnabled());
    EXPECT_TRUE(r.ui().comboBoxFilter->isEnabled());
    EXPECT_TRUE(r.ui().cbTypeDensity->isEnabled());
    // The density lock can be used again but is not checked, since canvas and measure are still
    // the locked pair, so its number field stays closed.
    EXPECT_FALSE(r.ui().sbWidDensity->isEnabled());
    EXPECT_TRUE(r.ui().pushButtonMeasureLock->isChecked());  // the locks stay
}

TEST(ResizeDialog, LockTable)
{
    Rig r(picture());
    auto &u = r.ui();
    // The columns of the table follow this order, and click is an index into it. In each row
    // exactly two of the three locks are checked, before the click and after it.
    QPushButton *b[3] = {u.pushButtonCanvasLock, u.pushButtonMeasureLock, u.pushButtonDensityLock};
    // before (canvas, measure, density), the button clicked, after
    const struct {
        bool before[3];
        int click;
        bool after[3];
        bool relinked;
    } cases[] = {
        {{1, 0, 1}, 0, {0, 1, 1}, false}, {{1, 0, 1}, 1, {1, 1, 0}, false}, {{1, 0, 1}, 2, {1, 1, 0}, false},
        {{1, 1, 0}, 0, {0, 1, 1}, false}, {{1, 1, 0}, 1, {1, 0, 1}, false}, {{1, 1, 0}, 2, {1, 0, 1}, true},
        {{0, 1, 1}, 0, {1, 0, 1}, false}, {{0, 1, 1}, 1, {1, 0, 1}, false}, {{0, 1, 1}, 2, {1, 1, 0}, false},
    };
    for (const auto &c : cases) {
        // setChecked sends no clicked signal, so the starting state is put in place without being
        // handled as a click of the user.
        for (int i = 0; i < 3; ++i) b[i]->setChecked(c.before[i]);
        u.pushButtonUnlink->setChecked(true);
        b[c.click]->click();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(b[i]->isChecked(), c.after[i]) << c.click << " " << i;
        // Just one row links the proportions again: canvas and measure locked, then a click on the
        // density lock. In the other rows the unlinked state set above survives.
        EXPECT_EQ(r.dialog.isLinked(), c.relinked) << c.click;
        // A field can be edited exactly when the lock of its group is checked.
        EXPECT_EQ(u.sbWid->isEnabled(), c.after[0]);
        EXPECT_EQ(u.sbWidMeasure->isEnabled(), c.after[1]);
        EXPECT_EQ(u.sbHeiDensity->isEnabled(), c.after[2]);
    }
}

TEST(ResizeDialog, RelinkingKeepsTheNewProportions)
{
    Rig r(picture());
    r.dialog.ShowDialog(r.layer());
    r.ui().pushButtonUnlink->click();  // unlinked
    EXPECT_FALSE(r.dialog.isLinked());
    // Unlinked, the width changes alone and the height stays at 100.
    r.ui().sbWid->setValue(300);
    EXPECT_EQ(r.dialog.pixelSize(), QSize(300, 100));
    r.ui().pushButtonUnlink->click();  // linked again
    // Linking again takes the ratio from the current size, 300 / 100 = 3, and not from the
    // starting one, so a height of 50 then gives a width of 150.
    EXPECT_DOUBLE_EQ(r.dialog.pixelAspectValue(), 3.0);
    r.ui().sbHei->setValue(50);
    EXPECT_EQ(r.dialog.pixelSize(), QSize(150, 50));
}

TEST(ResizeDialog, OkWritesTheDensityIntoBothImagesAndTheFile)
{
    Rig r(picture());
    // Here activating the tool fills the dialog from the layer, without a ShowDialog call by the
    // test. The pixel edit below is then applied to the layer too.
    r.tool.activate();
    QSignalSpy closed(&r.dialog, &DialogResize::closeSig);
    r.ui().sbWid->setValue(400);
    r.ui().pushButton->click();
    EXPECT_EQ(closed.count(), 1);
    // The image keeps thousandths of a dpi: 400 pixels on the unchanged 50.8 mm are 200 dpi,
    // stored as 200000. The backup needs the same value as the image.
    EXPECT_EQ(r.f.doc->mainLayer()->image().dpiX(), 200000);
    EXPECT_EQ(r.f.doc->mainLayer()->image().dpiY(), 200000);
    EXPECT_EQ(r.f.doc->mainLayer()->backup().dpiX(), 200000);
    EXPECT_EQ(r.f.doc->mainLayer()->backup().dpiY(), 200000);
    EXPECT_EQ(r.dialog.dialogMode(), 0);
    r.tool.deactivate();
    EXPECT_EQ(r.f.doc->mainLayer()->image().width(), 400);
    // the end of the transform changed the main layer: the dialog starts
    // from it (a selection layer leaves it as it is)
    EXPECT_EQ(r.dialog.initialPixelSize(), QSize(400, 200));
    EXPECT_DOUBLE_EQ(r.dialog.initialDensityDpi().width(), 200.0);
    EXPECT_NEAR(r.dialog.initialMeasureMm().width(), 50.8, 1e-4);
    // The 10 x 10 selection becomes the current layer, yet the dialog keeps the main layer's size
    // as its starting point.
    r.lift(QRect(2, 2, 10, 10));
    EXPECT_EQ(r.dialog.initialPixelSize(), QSize(400, 200));
    qtest::TempDir dir;
    const std::string png = dir.file("dense.png");
    ASSERT_TRUE(saveDocumentTo(*r.f.doc, QString::fromStdString(png)));
    std::string out;
    // The file is read back with ImageMagick, so the density is checked as another program sees it
    // and not through the writer's own code.
    ASSERT_EQ(qtest::run({"identify", "-units", "PixelsPerInch", "-format", "%x %y %w", png}, &out), 0);
    EXPECT_EQ(out, "200 200 400");
}

TEST(ResizeDialog, SystemCountsReachThePrintLibraryAndTheFile)
{
    Rig r(picture());
    r.dialog.ShowDialog(r.layer());
    QSignalSpy factors(&r.dialog, &DialogResize::scaleFactor);
    r.dialog.setSystem(2, 3);
    EXPECT_EQ(getSystemPlibX(), 2);
    EXPECT_EQ(getSystemPlibY(), 3);
    ASSERT_EQ(factors.count(), 1);
    // the shown measure is the stored one; a pixel edit takes S of its axis
    r.ui().pushButtonCenter->click();
    // 50 pixels at 100 dpi are 12.7 mm, and the vertical count of 3 makes 38.1 mm of it. The
    // width's count of 2 plays no part here.
    r.ui().sbHei->setValue(50);
    EXPECT_NEAR(r.dialog.measureMm().height(), 50.0 / 100 * 25.4 * 3, 1e-4);
    EXPECT_NEAR(r.ui().sbHeiMeasure->value(), 38.1, 1e-9);
    // every refresh hands the counts on again
    setSystemPlib(1, 1);
    r.ui().cbTypeMeasure->setCurrentIndex(1);
    EXPECT_EQ(getSystemPlibX(), 2);
    EXPECT_EQ(getSystemPlibY(), 3);
    qtest::TempDir dir;
    const std::string png = dir.file("system.png");
    ASSERT_TRUE(saveDocumentTo(*r.f.doc, QString::fromStdString(png)));
    std::string out;
    ASSERT_EQ(qtest::run({"identify", "-verbose", png}, &out), 0);
    EXPECT_NE(out.find("MulX: 2"), std::string::npos) << out;
    EXPECT_NE(out.find("MulY: 3"), std::string::npos);
    // The counts belong to the whole process, not to this dialog, so they are put back to 1 for
    // the tests that follow.
    setSystemPlib(1, 1);
}

TEST(ResizeDialog, AspectRatio)
{
    Rig r(picture(200, 100, 50000));
    r.dialog.ShowDialog(r.layer());
    // The expected ratios below hold just for a screen of 100 dpi, so the test stops here if the
    // platform reports another value.
    ASSERT_EQ(getScreenXDpi(), 100000);
    const struct {
        bool integer;
        bool normalise;
        int sx, sy;
        double ax, ay;
    } cases[] = {
        {false, false, 1, 1, 2.0, 2.0}, {false, true, 1, 1, 2.0, 2.0},  {true, false, 1, 1, 1.0, 1.0},
        {true, false, 2, 1, 2.0, 1.0},  {true, true, 1, 4, 1.0, 4.0},   {false, false, 1, 3, 2.0, 6.0},
    };
    // Without the integer view the ratio is screen density over picture density times the system
    // count: 100 / 50 * 3 = 6 in the last row. With the integer view the densities are ignored and
    // the count alone remains.
    for (const auto &c : cases) {
        r.dialog.setIntegerView(c.integer);
        r.dialog.setSystem(c.sx, c.sy);
        double ax, ay;
        r.dialog.getAspectRatio(&ax, &ay, c.normalise);
        EXPECT_DOUBLE_EQ(ax, c.ax) << c.integer << c.normalise << c.sx << c.sy;
        EXPECT_DOUBLE_EQ(ay, c.ay) << c.integer << c.normalise << c.sx << c.sy;
    }
    // a denser picture than the screen: normalised so that neither is below 1
    Rig d(picture(200, 100, 400000));
    d.dialog.ShowDialog(d.layer());
    d.dialog.setSystem(1, 2);
    double ax, ay;
    d.dialog.getAspectRatio(&ax, &ay, false);
    EXPECT_DOUBLE_EQ(ax, 0.25);
    EXPECT_DOUBLE_EQ(ay, 0.5);
    d.dialog.getAspectRatio(&ax, &ay, true);
    EXPECT_DOUBLE_EQ(ax, 1.0);
    EXPECT_DOUBLE_EQ(ay, 2.0);
    d.dialog.setSystem(1, 1);
    setSystemPlib(1, 1);
}

TEST(ResizeDialog, BusySuppressesEveryEcho)
{
    Rig r(picture());
    r.dialog.ShowDialog(r.layer());
    QSignalSpy ok(&r.dialog, &DialogResize::okClicked);
    // each edit's own writes into the other fields change nothing more
    r.ui().sbWid->setValue(300);
    EXPECT_EQ(ok.count(), 1);
    EXPECT_EQ(r.dialog.pixelSize(), QSize(300, 150));
    r.ui().sbHeiMeasure->setEnabled(true);
    r.ui().pushButtonCenter->click();  // 1 more: the resize type
    // 101.6 mm are 4 inches, and at the 150 dpi left by the first edit that makes 600 pixels, with
    // 300 for the height by the link.
    r.ui().sbWidMeasure->setValue(101.6);
    EXPECT_EQ(ok.count(), 2);  // a measure edit announces nothing
    // the density followed the first edit (150 dpi); the canvas follows this one
    EXPECT_EQ(r.dialog.pixelSize(), QSize(600, 300));
    r.dialog.Reset();
    EXPECT_EQ(ok.count(), 3);
    EXPECT_EQ(r.dialog.pixelSize(), QSize(200, 100));
    EXPECT_EQ(r.ui().sbWid->value(), 200);
}

TEST(ResizeDialog, ModesAndNullLayer)
{
    Rig r(picture());
    const struct {
        int mode;
        bool scale, rotate;
        int title;
    } cases[] = {{1, true, false, 606}, {2, false, true, 85}, {0, true, true, 667}};
    // A child widget counts as visible only when its window is shown, so without this call each
    // isVisible() below would be false.
    r.dialog.show();
    for (const auto &c : cases) {
        r.dialog.setDialogMode(c.mode);
        EXPECT_EQ(r.ui().groupBoxScale->isVisible(), c.scale);
        EXPECT_EQ(r.ui().groupBoxResizeDirection->isVisible(), c.scale);
        EXPECT_EQ(r.ui().widgetRotate->isVisible(), c.rotate);
        EXPECT_EQ(r.dialog.windowTitle(), messageText(c.title));
        EXPECT_EQ(r.dialog.allowsResize(), c.scale);
        EXPECT_EQ(r.dialog.allowsRotate(), c.rotate);
    }
    // A mode outside the known ones gets the same title as mode 0.
    r.dialog.setDialogMode(7);
    EXPECT_EQ(r.dialog.windowTitle(), messageText(667));
    r.dialog.setDialogMode(0);
    r.dialog.ShowDialog(nullptr);
    // Without a layer no transform is started, so the document is not left waiting for one to end.
    EXPECT_FALSE(r.f.doc->transformInProgress());
}

// --- the rotate and scale tool ---

TEST(TransformTool, HandlesByZoom)
{
    Rig r(picture(100, 60));
    // The selection covers x 10 to 109 and y 10 to 49. The frame's corners are the outermost
    // pixels themselves, so the upper right one is (109, 10) and not (110, 10).
    r.lift(QRect(10, 10, 100, 40));
    r.tool.activate();
    ASSERT_FALSE(r.tool.wholeLayer());
    const QPolygon f = r.tool.mappedFrame();
    ASSERT_EQ(f[1], QPoint(109, 10));
    // the right edge's midpoint is (109, 29)
    const struct {
        double zoom;
        int dx;
        int handle;
    } cases[] = {{1, 3, 5}, {1, 4, -1}, {8, 1, 5}, {8, 2, -1}, {12, 0, 5}, {12, 1, -1}};
    // The reach of a handle in document pixels shrinks as the zoom grows: 3 pixels at zoom 1, 1 at
    // zoom 8, and at zoom 12 just the pixel itself. Each zoom is tried at the last hit and the
    // first miss.
    for (const auto &c : cases) {
        r.tool.zoomChanged(c.zoom, c.zoom);
        r.tool.updateHover(109 + c.dx, 29);
        EXPECT_EQ(r.tool.handle(), c.handle) << c.zoom << " " << c.dx;
    }
    r.tool.zoomChanged(1, 1);
    // With no handle in reach, the place decides: inside the frame the tool moves, outside it
    // rotates. Handle 0 is the upper left corner.
    r.tool.updateHover(10, 10);
    EXPECT_EQ(r.tool.handle(), 0);
    EXPECT_EQ(r.tool.operation(), TransformTool::kScale);
    r.tool.updateHover(60, 30);
    EXPECT_EQ(r.tool.operation(), TransformTool::kMove);
    r.tool.updateHover(200, 200);
    EXPECT_EQ(r.tool.operation(), TransformTool::kRotate);
}

TEST(TransformTool, RotateOnlyHitsNoHandle)
{
    Rig r(picture(100, 60));
    r.lift(QRect(10, 10, 50, 30));
    // The mode is set before the tool is activated, and the last check shows that activating does
    // not reset it. A corner that would otherwise be handle 0 is then no handle at all.
    r.dialog.setDialogMode(2);
    r.tool.activate();
    r.tool.updateHover(10, 10);
    EXPECT_EQ(r.tool.handle(), -1);
    r.tool.updateHover(90, 55);
    EXPECT_EQ(r.tool.operation(), TransformTool::kRotate);
    EXPECT_EQ(r.dialog.dialogMode(), 2);
}

TEST(TransformTool, OneTurnAroundTheCentreBringsTheAngleBack)
{
    Rig r(picture(100, 60));
    // The odd sides put the centre on a whole pixel: x runs from 20 to 60 and y from 20 to 40. An
    // even side would put it between two pixels.
    r.lift(QRect(20, 20, 41, 21));  // centre (40, 30)
    r.tool.activate();
    // rotateDrag adds the turn from the last point to the new one, so the last point has to be set
    // at the start and moved on after each step.
    r.tool.setLastPoint(QPoint(80, 30));
    double most = 0;
    for (int i = 1; i <= 24; ++i) {
        const double a = -2 * M_PI * i / 24;  // clockwise on the screen
        // Screen y grows downwards, so the sine is subtracted. At step 6 the angle is -90 degrees
        // and the point is (40, 70), straight below the centre: a quarter turn clockwise.
        const QPoint p(40 + qRound(40 * std::cos(a)), 30 - qRound(40 * std::sin(a)));
        r.tool.rotateDrag(p.x(), p.y());
        r.tool.setLastPoint(p);
        // The angle is kept within half a turn either way, so it jumps from near +pi to near -pi
        // on the way round and comes back to 0, not to 2 pi.
        EXPECT_LE(std::fabs(r.tool.rotation()), M_PI + 1e-9);
        most = std::max(most, r.tool.rotation());
        if (i == 6) {
            // The points are rounded to whole pixels, hence the wide tolerance in the middle of
            // the turn. At the end the start point is met again and the rounding errors cancel
            // out.
            EXPECT_NEAR(r.tool.rotation(), M_PI / 2, 0.05);  // clockwise increases
        }
    }
    EXPECT_NEAR(r.tool.rotation(), 0, 1e-9);
    EXPECT_GT(most, 3.0);
}

TEST(TransformTool, ScaleDrags)
{
    Rig r(picture(200, 100));
    r.lift(QRect(0, 0, 100, 40));
    r.tool.activate();
    // the right edge handle dragged by 50
    r.tool.updateHover(99, 19);
    ASSERT_EQ(r.tool.handle(), 5);
    r.press(99, 19);
    r.drag(149, 19);
    // Dragging the right edge from 99 to 149 adds 50 to a width of 100, which makes the factor
    // 1.5. An edge handle leaves the other axis at 1.
    EXPECT_DOUBLE_EQ(r.tool.frameScaleX(), 1.5);
    EXPECT_DOUBLE_EQ(r.tool.frameScaleY(), 1.0);
    r.release(149, 19);
    // The frame follows the drag, and the pixels are checked after the release. The backup keeps
    // the 100 columns of the start, from which the wide image is compared below.
    EXPECT_EQ(r.layer()->image().width(), 150);
    EXPECT_EQ(r.dialog.pixelSize().width(), 150);
    EXPECT_EQ(r.layer()->rect(), QRect(0, 0, 150, 40));
    // nearest neighbour: every column one of the band's, in order
    const PictolImage &wide = r.layer()->image();
    const PictolImage &band = r.layer()->backup();
    ASSERT_EQ(band.width(), 100);
    // The search goes on from the last match and never back, so it accepts repeated columns but
    // fails on a column out of order or with a mixed colour.
    int k = 0;
    for (int x = 0; x < 150; ++x) {
        const auto same = [&](int c) {
            for (int y = 0; y < 40; ++y)
                if (wide.rgbPixel(x, y) != band.rgbPixel(c, y)) return false;
            return true;
        };
        while (k < 100 && !same(k)) ++k;
        ASSERT_LT(k, 100) << "column " << x;
    }

    // linked corner drags change both sides by the same pixels
    Rig s(picture(200, 100));
    s.lift(QRect(0, 0, 100, 40));
    s.tool.activate();
    s.tool.updateHover(99, 39);
    ASSERT_EQ(s.tool.handle(), 2);
    // scaleDrag is called directly here, without a press, so the point from which the move is
    // measured has to be set by hand.
    s.tool.setLastPoint(QPoint(99, 39));
    s.tool.scaleDrag(103, 49);  // dy 10 counts for both
    const QPolygon f = s.tool.scaledFrame();
    // The frame's corners are the outermost pixels, so a width is their distance plus one. The
    // move of (4, 10) counts as 10 on both axes: 100 + 10 and 40 + 10.
    EXPECT_EQ(f[1].x() - f[0].x() + 1, 110);
    EXPECT_EQ(f[3].y() - f[0].y() + 1, 50);
    // unlinked, each axis by its own move
    s.ui().pushButtonUnlink->click();
    s.tool.setLastPoint(QPoint(109, 49));
    // The move from (109, 49) is 3 across and 1 down. Unlinked, the width grows from 110 to 113
    // and the height from 50 to 51.
    s.tool.scaleDrag(112, 50);
    const QPolygon g = s.tool.scaledFrame();
    EXPECT_EQ(g[1].x() - g[0].x() + 1, 113);
    EXPECT_EQ(g[3].y() - g[0].y() + 1, 51);
}

TEST(TransformTool, MeasuredTilt)
{
    Rig r(picture(200, 100));
    r.tool.activate();
    ASSERT_TRUE(r.tool.wholeLayer());
    const struct {
        QPoint a, b;
        double tilt;
    } cases[] = {
        {{10, 10}, {110, 10}, 0},   {{10, 10}, {10, 80}, 0},         {{10, 10}, {60, 60}, 0},
        {{10, 50}, {110, 40}, 5.710593137499643}, {{110, 40}, {10, 50}, 5.710593137499643},
        {{10, 10}, {20, 90}, 7.125016348901798},  {{20, 90}, {10, 10}, 7.125016348901798},
        {{10, 40}, {110, 50}, -5.710593137499643}, {{10, 40}, {90, 40}, 0},
    };
    // A line is measured against the nearer axis: 10 over 100 gives atan(0.1), about 5.71 degrees,
    // and 10 over 80 on a steep line gives about 7.13. Swapping the ends changes nothing, a line
    // falling to the right gives a negative tilt, and one at 45 degrees counts as 0.
    for (const auto &c : cases) {
        r.tool.setPressPoint(c.a);
        r.tool.measureLine(c.b.x(), c.b.y());
        EXPECT_NEAR(r.tool.straightenAngle(), c.tilt, 1e-9) << c.a.x() << "," << c.a.y() << " " << c.b.x();
    }
    // a drag measures; on release the dialog takes the tilt (negative + 360)
    r.hover(10, 40);
    r.press(10, 40);
    r.drag(60, 45);
    r.drag(110, 50);
    r.release(110, 50);
    // The measured tilt is -5.71, which the dialog takes as 354.29. The tolerance leaves room for
    // the rounding of the spin box.
    EXPECT_NEAR(r.dialog.angle(), 360 - 5.71, 0.01);
}

TEST(TransformTool, DialogTransformWithTheStartingValuesRecordsAnUndoState)
{
    Rig r(picture(30, 20));
    r.tool.activate();
    const PictolImage before = r.layer()->image().copy();
    QSignalSpy recorded(&r.tool, &TransformTool::putUndoStack);
    // Nothing was changed in the dialog, yet the transform is carried out and recorded: one undo
    // state, and pixels equal to those before.
    r.tool.dialogTransform();
    EXPECT_EQ(recorded.count(), 1);
    EXPECT_EQ(r.layer()->image().width(), 30);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(r.layer()->image().rgbPixel(x, y), before.rgbPixel(x, y));
}

TEST(TransformTool, UndoAndRedoDuringATransformReapplyAndUpdateTheDialog)
{
    Rig r(picture(30, 20));
    r.tool.activate();
    r.ui().sbWid->setValue(60);  // linked: 60 x 40
    ASSERT_EQ(r.layer()->image().width(), 60);
    ASSERT_EQ(r.layer()->image().height(), 40);
    r.dialog.changeAngle(90);
    // The quarter turn swaps the sides: 60 x 40 becomes 40 x 60. The width of 40 thus shows the
    // angle as applied on top of the new size.
    ASSERT_EQ(r.layer()->image().width(), 40);
    // Undoing the angle has to bring back the scaled 60 x 40 state and not the 30 x 20 start, and
    // the dialog has to follow each step, or its next edit would start from stale values.
    r.undo.undoStep();  // the angle
    EXPECT_EQ(r.layer()->image().width(), 60);
    EXPECT_EQ(r.dialog.angle(), 0.0);
    r.undo.undoStep();  // the size
    EXPECT_EQ(r.layer()->image().width(), 30);
    EXPECT_EQ(r.layer()->image().height(), 20);
    EXPECT_EQ(r.dialog.pixelSize(), QSize(30, 20));
    r.undo.redoStep();
    EXPECT_EQ(r.layer()->image().width(), 60);
    EXPECT_EQ(r.ui().sbWid->value(), 60);
    r.undo.redoStep();
    EXPECT_EQ(r.layer()->image().width(), 40);
    EXPECT_EQ(r.dialog.angle(), 90.0);
}

TEST(TransformTool, NothingWithoutALayer)
{
    // A document without layers and a dialog without a draw engine: each call below has to return
    // without touching a layer and without recording an undo state.
    auto doc = std::make_unique<PictolDoc>(nullptr);
    DialogResize dialog(doc.get(), nullptr, nullptr);
    TransformTool tool(1, doc.get(), nullptr, &dialog);
    QSignalSpy recorded(&tool, &TransformTool::putUndoStack);
    tool.activate();
    // One press event serves all three handlers, since nothing but the absence of a layer is
    // tested.
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(), Qt::LeftButton, Qt::LeftButton, {});
    tool.mousePress(&e, nullptr);
    tool.mouseMove(&e, nullptr);
    tool.mouseRelease(&e, nullptr);
    tool.dialogTransform();
    tool.applyValues(10, 10, 2, 2, 0, true, 0);
    QImage img(20, 20, QImage::Format_RGB32);
    QPainter p(&img);
    tool.drawViewContents(&p, 0, 0, 20, 20);
    EXPECT_EQ(recorded.count(), 0);
    tool.deactivate();
    dialog.hide();
}

// --- the free transform tool ---

struct FreeRig {
    explicit FreeRig(const PictolImage &img)
        : f(img), dialog(nullptr, "FreeTransform dialog"), tool(1, f.doc.get(), &dialog, nullptr)
    {
    }
    // The tool is deactivated while its dialog and document still exist; the members are destroyed
    // after this body has run, the tool first.
    ~FreeRig() { tool.deactivate(); }
    tooltest::DocFixture f;
    FreeTransformDialog dialog;
    FreeTransformTool tool;
};

TEST(FreeTransform, OkWithoutMovingACorner)
{
    FreeRig r(picture(40, 30));
    r.f.doc->addEmptyLayer(6, 4, 20, 10, Layer::kRegion, Layer::kShapeRect, false);
    r.tool.activate();
    EXPECT_TRUE(r.dialog.isVisible());
    // The area is the frame widened by 5 on each side. The corners run from (6, 4) to (25, 13), so
    // the area starts at (1, -1) and spans 25 + 5 - 1 = 29 by 13 + 5 + 1 = 19.
    EXPECT_EQ(r.tool.frameArea(), QRect(1, -1, 29, 19));
    ProjMatrix work, out;
    // The frame's corners seen from the area's upper left point (1, -1): (6, 4) becomes (5, 5) and
    // (25, 13) becomes (24, 14).
    QPoint q[4] = {{5, 5}, {24, 5}, {24, 14}, {5, 14}};
    ASSERT_NE(quadToRect(0, 0, 29, 19, q, work, out), -1);
    // A second OK without moving a corner must not widen the area again, although the layer has
    // grown to the area's size after the first one.
    for (int pass = 0; pass < 2; ++pass) {
        r.dialog.btnOk->click();
        EXPECT_EQ(r.tool.frameArea(), QRect(1, -1, 29, 19)) << pass;  // the frame stays
        EXPECT_EQ(r.f.doc->currentLayer()->rect(), QRect(1, -1, 29, 19));
    }
    // the map takes the area's corners onto the frame's corners
    const QPoint in[4] = {{0, 0}, {29, 0}, {29, 19}, {0, 19}};
    // The corners go through the work map in the same order as q, clockwise from the upper left;
    // another order would turn or mirror the picture.
    for (int i = 0; i < 4; ++i) {
        int x, y;
        mapPoint(in[i].x(), in[i].y(), &x, &y, work);
        EXPECT_EQ(QPoint(x, y), q[i]) << i;
    }
}

TEST(FreeTransform, GrabReachAndOrder)
{
    FreeRig r(picture(40, 30));
    r.tool.activate();
    r.tool.setCorner(0, QPoint(0, 0));
    r.tool.setCorner(1, QPoint(15, 0));
    const struct {
        double zoom;
        QPoint p;
        int corner;
    } cases[] = {{4, {10, 0}, 0}, {4, {6, 8}, 0},  {4, {0, 11}, -1}, {0.25, {0, 20}, 0}, {0.25, {0, 21}, 3},
                 {1, {8, 0}, 0},  {1, {12, 0}, 1}, {1, {26, 0}, -1}};
    // At zoom 4 a distance of 10 still grabs and 11 does not; at zoom 0.25 the reach is 20. The
    // corners are tried in order and the first in reach wins, not the nearest: (10, 0) is 5 away
    // from corner 1 but grabs corner 0, which is 10 away.
    for (const auto &c : cases) {
        r.tool.zoomChanged(c.zoom, c.zoom);
        EXPECT_EQ(r.tool.cornerAt(c.p.x(), c.p.y()), c.corner) << c.zoom << " " << c.p.x() << "," << c.p.y();
    }
}

TEST(FreeTransform, DraggedCornerOutsideTheLayerGrowsTheArea)
{
    FreeRig r(picture(40, 30));
    r.tool.activate();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(39, 29), QPointF(), Qt::LeftButton, Qt::LeftButton, {});
    r.tool.mousePress(&press, nullptr);
    EXPECT_EQ(r.tool.grabbedCorner(), 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(55, 45), QPointF(), Qt::NoButton, Qt::LeftButton, {});
    r.tool.mouseMove(&move, nullptr);
    r.tool.mouseRelease(&move, nullptr);
    EXPECT_EQ(r.tool.grabbedCorner(), -1);
    EXPECT_EQ(r.tool.corner(2), QPoint(55, 45));
    // The corner started at (39, 29) and ends at (55, 45). With the margin of 5 the area runs from
    // -5 to 60 across and from -5 to 50 down, which gives 65 x 55, well beyond the 40 x 30 layer.
    EXPECT_EQ(r.tool.frameArea(), QRect(-5, -5, 65, 55));
}

TEST(FreeTransform, CurrentLayerOutlineGivesWayWhileTheToolWorks)
{
    FreeRig r(picture(40, 30));
    r.f.doc->addEmptyLayer(0, 0, 20, 20, Layer::kRegion, Layer::kShapeRect, false);
    r.f.doc->addEmptyLayer(5, 5, 10, 10, Layer::kRegion, Layer::kShapeRect, false);
    // One digit for each layer, the main layer first, so "110" means that just the outline of the
    // layer at index 2 is off.
    const auto enabled = [&r] {
        std::string s;
        for (int i = 0; i < r.f.doc->layerCount(); ++i) s += r.f.doc->layer(i)->outlineEnabled() ? '1' : '0';
        return s;
    };
    ASSERT_EQ(r.f.doc->currentIndex(), 2);
    r.tool.activate();
    EXPECT_EQ(enabled(), "110");
    // another current layer: its outline gives way, the last one's comes back
    r.f.doc->selectLayer(1);
    // The test tells the tool about the new current layer itself. The tool has to remember whose
    // outline it switched off, to give that one back.
    r.tool.layerChangedSlot(r.f.doc->currentLayer());
    EXPECT_EQ(enabled(), "101");
    r.tool.deactivate();
    EXPECT_EQ(enabled(), "111");
}

TEST(FreeTransform, CollinearFrameIsRefused)
{
    FreeRig r(picture(40, 30));
    r.f.doc->addEmptyLayer(0, 0, 20, 20, Layer::kRegion, Layer::kShapeRect, false);
    r.tool.activate();
    // corners 1, 2 and 3 on one line, and no parallelogram
    r.tool.setCorner(0, QPoint(0, 0));
    r.tool.setCorner(1, QPoint(20, 0));
    r.tool.setCorner(2, QPoint(10, 10));
    r.tool.setCorner(3, QPoint(0, 20));
    QSignalSpy undo(r.f.doc.get(), &PictolDoc::putUndoStackSig);
    const QRect before = r.f.doc->currentLayer()->rect();
    r.dialog.btnOk->click();
    // The refusal has to come before anything is changed: no undo state is announced and the layer
    // keeps its rectangle.
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(r.f.doc->currentLayer()->rect(), before);
}

TEST(FreeTransform, DialogSignalsAndForm)
{
    FreeTransformDialog d(nullptr, "FreeTransform dialog");
    EXPECT_EQ(d.objectName(), QStringLiteral("FreeTransform dialog"));
    EXPECT_EQ(d.windowTitle(), messageText(736));
    EXPECT_EQ(d.btnOk->text(), messageText(3));
    EXPECT_EQ(d.btnClose->text(), messageText(86));
    QSignalSpy ok(&d, &FreeTransformDialog::okClicked), closed(&d, &FreeTransformDialog::closeSig);
    d.btnOk->click();
    d.btnClose->click();
    d.show();
    d.close();
    EXPECT_EQ(ok.count(), 1);
    // The close button sends the signal once, and closing the window itself sends it a second
    // time.
    EXPECT_EQ(closed.count(), 2);
    FreeTransformDialogUI plain;
    EXPECT_EQ(plain.objectName(), QStringLiteral("FreeTransformDialogUI"));
}

// --- the projective maps against a plain 8-unknown solve ---

// Solves the 8 x 8 system of the map (x, y) -> ((a x + b y + c) / (g x + h y + 1), ...)
// that takes the unit square's corners onto q.
void solveSquareToQuad(const QPoint q[4], double out[8])
{
    // The unit square's corners in the order (0, 0), (1, 0), (1, 1), (0, 1), which has to match
    // the order of the points in q.
    const double u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    // Eight equations, two for each corner. The columns are the unknowns a, b, c, then the three
    // of the second coordinate, then g and h; column 8 holds the right side.
    double m[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double X = q[i].x(), Y = q[i].y();
        double *r1 = m[2 * i], *r2 = m[2 * i + 1];
        // Multiplying X = (a u + b v + c) / (g u + h v + 1) by its denominator and moving the g
        // and h terms to the left gives a row that is linear in the unknowns.
        r1[0] = u[i], r1[1] = v[i], r1[2] = 1, r1[6] = -u[i] * X, r1[7] = -v[i] * X, r1[8] = X;
        r2[3] = u[i], r2[4] = v[i], r2[5] = 1, r2[6] = -u[i] * Y, r2[7] = -v[i] * Y, r2[8] = Y;
    }
    // Elimination clears each column above and below the diagonal, so no back substitution is
    // needed. The row with the largest entry is taken first: the corner (0, 0) puts a zero at the
    // top of the first column, and dividing by it would fail.
    for (int c = 0; c < 8; ++c) {
        int p = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
        std::swap(m[c], m[p]);
        for (int r = 0; r < 8; ++r) {
            if (r == c) continue;
            const double k = m[r][c] / m[c][c];
            // Starting at column c is enough, as the columns to its left are already zero in the
            // pivot row.
            for (int j = c; j < 9; ++j) m[r][j] -= k * m[c][j];
        }
    }
    for (int i = 0; i < 8; ++i) out[i] = m[i][8] / m[i][i];
}

TEST(ProjectiveMaps, AgreeWithALinearSolve)
{
    const QPoint quads[][4] = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                               {{3, 2}, {40, 7}, {35, 30}, {1, 25}},
                               {{5, 5}, {60, 0}, {70, 50}, {0, 40}},
                               {{2, 1}, {12, 1}, {15, 9}, {5, 9}}};  // a parallelogram
    for (const auto &q : quads) {
        ProjMatrix m;
        ASSERT_NE(squareToQuad(q, m), -1);
        double s[8];
        solveSquareToQuad(q, s);
        for (double u : {0.0, 0.25, 0.5, 1.0})
            for (double v : {0.0, 0.3, 1.0}) {
                // The points are homogeneous, with 1 as third component, and the results count
                // only after division by theirs. The solved map is scaled to a last coefficient of
                // 1 while m need not be, so the quotients are compared and not the coefficients.
                const double in[3] = {u, v, 1};
                double o[3];
                mapVector(in, m, o);
                const double g = s[6] * u + s[7] * v + 1;
                EXPECT_NEAR(o[0] / o[2], (s[0] * u + s[1] * v + s[2]) / g, 1e-9);
                EXPECT_NEAR(o[1] / o[2], (s[3] * u + s[4] * v + s[5]) / g, 1e-9);
            }
        // the rectangle's map: the work map takes the rectangle onto q,
        // and its inverse takes q back onto the rectangle
        ProjMatrix work, back;
        ASSERT_NE(quadToRect(0, 0, 80, 60, q, work, back), -1);
        const double corners[4][2] = {{0, 0}, {80, 0}, {80, 60}, {0, 60}};
        for (int i = 0; i < 4; ++i) {
            const double in[3] = {corners[i][0], corners[i][1], 1};
            double o[3], b[3];
            mapVector(in, work, o);
            EXPECT_NEAR(o[0] / o[2], q[i].x(), 1e-9);
            EXPECT_NEAR(o[1] / o[2], q[i].y(), 1e-9);
            const double at[3] = {double(q[i].x()), double(q[i].y()), 1};
            mapVector(at, back, b);
            EXPECT_NEAR(b[0] / b[2], corners[i][0], 1e-9);
            EXPECT_NEAR(b[1] / b[2], corners[i][1], 1e-9);
        }
    }
    const QPoint line[4] = {{0, 0}, {20, 0}, {10, 10}, {0, 20}};
    ProjMatrix work, out;
    // The corners after the first lie on one line, which the function has to report with -1
    // instead of giving a map.
    EXPECT_EQ(quadToRect(0, 0, 10, 10, line, work, out), -1);
}

}  // namespace

// --- resampling through the dialog, against ImageMagick and the formulas ---

namespace {

// A picture whose every pixel differs from its neighbours in every channel:
// 24-bit, or indexed over a palette of 64 such colours.
PictolImage varied(int w, int h, bool indexed)
{
    PictolImage img;
    if (indexed) {
        img.create(w, h, 8);
        img.setColorCount(64);
        // With 64 entries red rises by 4 up to 252 and green falls by 3 down to 66. Neither wraps
        // round, so two different indices always differ in colour and a wrong index shows up in
        // the comparison.
        for (int i = 0; i < 64; ++i) img.setColor(i, qRgb(4 * i, 255 - 3 * i, (37 * i) % 256));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, uint((x * 7 + y * 13) % 64));
    } else {
        img.create(w, h, 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setRgbPixel(x, y, (9 * x + 3 * y) % 256, (5 * y + 11 * x) % 256, (x * y) % 256);
    }
    img.setDpi(100000, 100000);
    return img;
}

// A smooth picture for the filtered comparisons.
PictolImage gradient(int w, int h)
{
    PictolImage img;
    img.create(w, h, 24);
    // The largest picture made here is 60 x 50, where red reaches 207, green falls to 122 and blue
    // reaches 168. No channel wraps round, which would put a hard edge into the smooth picture.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setRgbPixel(x, y, 30 + 3 * x, 220 - 2 * y, 60 + x + y);
    img.setDpi(100000, 100000);
    return img;
}

// The colour of a pixel of a 24-bit or indexed picture.
QRgb colourAt(const PictolImage &img, int x, int y)
{
    // Going through the palette for depth 8 lets indexed and 24-bit results be compared with the
    // same RGB reference.
    return img.depth() == 8 ? img.color(img.pixelIndex(x, y)) : img.rgbPixel(x, y);
}

std::string ppmOf(const PictolImage &img)
{
    // The binary PPM header: exactly one line break separates the 255 from the samples, which
    // follow as three raw bytes for each pixel.
    std::string data = "P6\n" + std::to_string(img.width()) + " " + std::to_string(img.height()) + "\n255\n";
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = colourAt(img, x, y);
            data += char(qRed(c)), data += char(qGreen(c)), data += char(qBlue(c));
        }
    return data;
}

// ImageMagick's result of the operations on the picture, as RGB rows.
QImage magick(const PictolImage &src, const std::vector<std::string> &ops)
{
    qtest::TempDir dir;
    const std::string in = dir.file("in.ppm");
    EXPECT_TRUE(qtest::writeFile(in, ppmOf(src)));
    std::vector<std::string> args{"convert", in};
    args.insert(args.end(), ops.begin(), ops.end());
    // Depth 8 keeps one byte for each sample, as the index into r.samples expects.
    args.insert(args.end(), {"-depth", "8", "ppm:" + dir.file("out.ppm")});
    qtest::Raster r;
    // A failed run, an unreadable file or a result that is not RGB gives a null image. Its size of
    // 0 x 0 cannot match the layer, so compare() reports it as wrong = -1 instead of passing it
    // over.
    if (qtest::run(args) != 0 || !qtest::parsePnm(qtest::readFile(dir.file("out.ppm")), r) || r.channels != 3)
        return QImage();
    QImage out(r.width, r.height, QImage::Format_RGB32);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const size_t i = (size_t(y) * r.width + x) * 3;
            out.setPixel(x, y, qRgb(r.samples[i], r.samples[i + 1], r.samples[i + 2]));
        }
    return out;
}

// The layer after the dialog asked for w x h (unlinked), the angle and the
// filter; anchor -1 scales the contents, 0 .. 4 the canvas anchors.
PictolImage throughDialog(const PictolImage &src, int w, int h, double angle, int filter, int anchor = -1,
                          QRgb *fill = nullptr, PictolImage *start = nullptr)
{
    Rig r(src);
    // The copy is taken before the tool is activated, so the reference is computed from the same
    // pixels that the transform starts from.
    if (start) *start = r.layer()->image().copy();  // as the document took it
    r.tool.activate();
    auto &u = r.ui();
    QPushButton *anchors[] = {u.pushButtonCenter, u.pushButtonBL, u.pushButtonBR, u.pushButtonUR, u.pushButtonUL};
    u.comboBoxFilter->setCurrentIndex(filter);
    if (anchor >= 0) anchors[anchor]->click();
    // Unlinked, so that setting the width does not change the height; otherwise the two values
    // could not be chosen freely.
    u.pushButtonUnlink->setChecked(true);
    u.sbWid->setValue(w);
    u.sbHei->setValue(h);
    r.dialog.changeAngle(angle);
    // The background colour is read while the transform is still open. The canvas test passes it
    // on to ImageMagick as the fill of the added border.
    if (fill) *fill = r.layer()->bgRgb();
    r.tool.deactivate();
    // A copy is returned because the document that owns the layer ends with this function.
    return r.layer()->image().copy();
}

// Pixels that differ (by more than `tolerance` in a channel) and the mean
// absolute difference.
struct Diff {
    // -1 stands for two pictures of different size, so a check for 0 fails on a wrong size as well
    // as on wrong pixels.
    int wrong = 0;
    double mean = 0;
};
Diff compare(const PictolImage &ours, const QImage &theirs, int tolerance = 0)
{
    Diff d;
    if (ours.width() != theirs.width() || ours.height() != theirs.height()) {
        d.wrong = -1;
        return d;
    }
    double sum = 0;
    for (int y = 0; y < theirs.height(); ++y)
        for (int x = 0; x < theirs.width(); ++x) {
            const QRgb a = colourAt(ours, x, y), b = theirs.pixel(x, y);
            const int dr = std::abs(qRed(a) - qRed(b)), dg = std::abs(qGreen(a) - qGreen(b)),
                      db = std::abs(qBlue(a) - qBlue(b));
            sum += dr + dg + db;
            // A pixel counts once, by its worst channel, however many of its channels are off.
            d.wrong += std::max({dr, dg, db}) > tolerance;
        }
    d.mean = sum / (3.0 * theirs.width() * theirs.height());
    return d;
}

TEST(TransformResampling, NearestNeighbourScalingAsSample)
{
    // The factors are whole numbers, so each source pixel becomes a block of equal pixels and the
    // two programs have no rounding to disagree about. Sides of length 1 are the edge case.
    const struct {
        int w, h, factor;
    } sizes[] = {{1, 1, 2}, {1, 7, 3}, {6, 1, 2}, {7, 5, 3}, {8, 6, 2}, {13, 9, 3}};
    for (bool indexed : {false, true})
        for (const auto &c : sizes) {
            PictolImage src;
            const PictolImage ours =
                throughDialog(varied(c.w, c.h, indexed), c.w * c.factor, c.h * c.factor, 0, 0, -1, nullptr, &src);
            const Diff d = compare(ours, magick(src, {"-sample", std::to_string(100 * c.factor) + "%"}));
            EXPECT_EQ(d.wrong, 0) << c.w << "x" << c.h << " by " << c.factor << (indexed ? " indexed" : "");
            EXPECT_EQ(ours.depth(), indexed ? 8 : 24);
        }
}

TEST(TransformResampling, QuarterTurnsAsRotate)
{
    // The size asked for is that of the source. At 90 and 270 degrees the result's sides are
    // swapped, so on an oblong picture a wrong size is reported too.
    const QSize sizes[] = {{1, 1}, {1, 6}, {7, 4}, {8, 5}};
    for (bool indexed : {false, true})
        for (const QSize &s : sizes)
            for (int angle : {90, 180, 270}) {
                PictolImage src;
                const PictolImage ours =
                    throughDialog(varied(s.width(), s.height(), indexed), s.width(), s.height(), angle, 0, -1, nullptr, &src);
                const Diff d = compare(ours, magick(src, {"-rotate", std::to_string(angle)}));
                EXPECT_EQ(d.wrong, 0) << s.width() << "x" << s.height() << " by " << angle
                                      << (indexed ? " indexed" : "");
            }
}

TEST(TransformResampling, CanvasAroundTheAnchorsAsExtent)
{
    // The order follows the dialog's anchors, so the anchor index also picks the gravity: 1 is the
    // lower left button and SouthWest.
    const char *gravity[] = {"Center", "SouthWest", "SouthEast", "NorthEast", "NorthWest"};
    const struct {
        // The canvas grows, shrinks, grows from odd sides, and twice does both at once. The last
        // size cuts 6 rows to 3 and is the one with an odd cut.
        int w, h, w2, h2;
    } sizes[] = {{8, 6, 12, 10}, {8, 6, 4, 2}, {7, 5, 11, 9}, {8, 6, 13, 4}, {8, 6, 14, 3}};
    for (int anchor = 0; anchor < 5; ++anchor)
        for (const auto &c : sizes) {
            // An odd cut around the centre: the offset (h2 - h) / 2 is
            // truncated toward zero, where ImageMagick rounds down; it is
            // given to ImageMagick explicitly.
            const bool oddCut = anchor == 0 && c.h2 < c.h && (c.h - c.h2) % 2 == 1;
            const PictolImage src = varied(c.w, c.h, false);
            QRgb fill = 0;
            const PictolImage ours = throughDialog(src, c.w2, c.h2, 0, 0, anchor, &fill);
            char colour[16];
            std::snprintf(colour, sizeof colour, "#%02x%02x%02x", qRed(fill), qGreen(fill), qBlue(fill));
            const std::string size = std::to_string(c.w2) + "x" + std::to_string(c.h2);
            // For 8 x 6 to 14 x 3 this gives "-3+1": three columns are added on the left and one
            // row is cut off at the top. Half of -3 is -1 when truncated, where rounding down
            // would give -2 and shift the picture by a row.
            const std::string at = std::to_string(-(c.w2 - c.w) / 2) + "+" + std::to_string(-(c.h2 - c.h) / 2);
            const Diff d = compare(ours, oddCut ? magick(src, {"-background", colour, "-extent", size + at})
                                                : magick(src, {"-background", colour, "-gravity", gravity[anchor],
                                                               "-extent", size}));
            EXPECT_EQ(d.wrong, 0) << gravity[anchor] << " " << c.w << "x" << c.h << " to " << c.w2 << "x" << c.h2;
        }
}

// The separable filtered rescale written from its formulas: centre u /
// scale, the support widened by 1 / scale when shrinking, normalised
// weights, each pass rounded by int(v + 0.5) and held to 0 .. 255, the
// pass with the smaller factor first.
std::vector<double> pass(const std::vector<double> &src, int n, int stride, int count, int srcSize, int dstSize,
                         double (*kernel)(double), double width)
{
    (void)n;
    std::vector<double> out(size_t(count) * dstSize);
    const double scale = double(dstSize) / srcSize;
    double support = width, f = 1;
    // When shrinking, one target pixel covers several source pixels. From 12 to 5 the scale is
    // about 0.417, so the tent's reach grows from 1 to 2.4 and its argument and height are scaled
    // by 0.417.
    if (scale < 1) support /= scale, f = scale;
    const int window = 2 * int(std::ceil(support)) + 1;
    for (int u = 0; u < dstSize; ++u) {
        const double centre = u / scale;
        // The range is cut at both ends of the row. Pixels beyond the border are left out and not
        // repeated, so the remaining weights have to be normalised below.
        int left = std::max(0, int(std::floor(centre - support)));
        const int right = std::min(int(std::ceil(centre + support)), srcSize - 1);
        // With centre 1.5 and support 1 the range is 0 to 3, four pixels for a window of 3. The
        // dropped pixel 0 lies 1.5 away, where the tent is already zero.
        if (right - left + 1 > window) ++left;
        std::vector<double> w;
        double total = 0;
        // emplace_back returns the stored weight, so it is kept and added to the total in one
        // step.
        for (int i = left; i <= right; ++i) total += w.emplace_back(f * kernel(f * (centre - i)));
        for (int k = 0; k < count; ++k) {
            double v = 0;
            for (int i = left; i <= right; ++i) {
                // Dividing by the total keeps an even area even, also at the border. A total of 0
                // is left alone, as dividing by it would spoil the row.
                const double wi = total > 0 && total != 1 ? w[size_t(i - left)] / total : w[size_t(i - left)];
                v += wi * src[size_t(k) * stride + size_t(i)];
            }
            // Each pass ends in whole numbers from 0 to 255, so the second pass works on rounded
            // values. This is why the order of the two passes can change the result.
            out[size_t(k) * dstSize + size_t(u)] = std::clamp(int(v + 0.5), 0, 255);
        }
    }
    return out;
}

double tent(double x)
{
    x = std::fabs(x);
    return x < 1 ? 1 - x : 0;
}

double bspline(double x)
{
    x = std::fabs(x);
    // The two pieces meet at distance 1, where both give 1/6; the peak at 0 is 4/6.
    if (x < 1) return (4 + x * x * (3 * x - 6)) / 6;
    if (x < 2) return (2 - x) * (2 - x) * (2 - x) / 6;
    return 0;
}

QImage filtered(const PictolImage &src, int w, int h, double (*kernel)(double), double width)
{
    const int sw = src.width(), sh = src.height();
    QImage out(w, h, QImage::Format_RGB32);
    std::vector<double> ch[3];
    for (int k = 0; k < 3; ++k) {
        std::vector<double> c(size_t(sw) * sh);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const QRgb p = colourAt(src, x, y);
                c[size_t(y) * sw + x] = k == 0 ? qRed(p) : k == 1 ? qGreen(p) : qBlue(p);
            }
        const auto rows = [&](const std::vector<double> &in, int iw, int ih, int ow) {
            return pass(in, 0, iw, ih, iw, ow, kernel, width);  // ih rows of iw -> ow
        };
        // Turning columns into rows lets the one row pass serve both directions.
        const auto transpose = [](const std::vector<double> &in, int iw, int ih) {
            std::vector<double> t(in.size());
            for (int y = 0; y < ih; ++y)
                for (int x = 0; x < iw; ++x) t[size_t(x) * ih + y] = in[size_t(y) * iw + x];
            return t;
        };
        // Comparing w * sh with h * sw compares the two factors without dividing. For 12 x 9 to 5
        // x 4 it is 45 against 48, so the width goes first. For 7 x 5 to 21 x 5 the height would
        // go first, but its side is unchanged and the pass is skipped.
        if (w == sw && h == sh) {
            ch[k] = c;
        } else if (double(w) * sh <= double(h) * sw) {
            std::vector<double> a = w == sw ? c : rows(c, sw, sh, w);                  // w x sh
            std::vector<double> t = transpose(a, w, sh);                               // sh x w, w rows
            std::vector<double> b = h == sh ? t : rows(t, sh, w, h);                   // w rows of h
            ch[k] = transpose(b, h, w);
        } else {
            std::vector<double> t = transpose(c, sw, sh);                              // sw rows of sh
            std::vector<double> a = h == sh ? t : rows(t, sh, sw, h);                  // sw rows of h
            std::vector<double> b = transpose(a, h, sw);                               // h rows of sw
            ch[k] = w == sw ? b : rows(b, sw, h, w);
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            out.setPixel(x, y, qRgb(int(ch[0][i]), int(ch[1][i]), int(ch[2][i])));
        }
    return out;
}

TEST(TransformResampling, FilteredScalingAsItsFormulas)
{
    const struct {
        int w, h, w2, h2;
    } sizes[] = {{1, 1, 2, 2}, {1, 6, 3, 9}, {9, 7, 18, 14}, {10, 8, 15, 12}, {12, 9, 5, 4}, {7, 5, 21, 5}};
    const struct {
        int filter;
        double (*kernel)(double);
        double width;
    } filters[] = {{1, tent, 1}, {2, bspline, 2}};
    for (bool indexed : {false})  // an indexed result is taken back to its palette (not compared)
        for (const auto &f : filters)
            for (const auto &c : sizes) {
                const PictolImage src = varied(c.w, c.h, indexed);
                const PictolImage ours = throughDialog(src, c.w2, c.h2, 0, f.filter);
                // The tolerance of one level allows for different rounding in the two
                // computations; anything above it is an error in the weights, the centres or the
                // order of the passes.
                const Diff d = compare(ours, filtered(src, c.w2, c.h2, f.kernel, f.width), 1);
                EXPECT_EQ(d.wrong, 0) << "filter " << f.filter << " " << c.w << "x" << c.h << " to " << c.w2 << "x"
                                      << c.h2 << (indexed ? " indexed" : "");
            }
}

TEST(TransformResampling, SmoothResultsNearImageMagick)
{
    // only a sanity bound: ImageMagick aligns pixel centres and filters
    // its distortions, so single pixels differ by design
    const PictolImage src = gradient(40, 30);
    // The exclamation mark makes ImageMagick take the size as it stands, without keeping the
    // proportions.
    const Diff scaled = compare(throughDialog(src, 60, 45, 0, 1), magick(src, {"-filter", "Triangle", "-resize", "60x45!"}));
    EXPECT_EQ(scaled.wrong == -1, false);
    EXPECT_LT(scaled.mean, 4.0);
    const PictolImage turned = throughDialog(src, 40, 30, 30, 1);
    const QImage theirs = magick(src, {"-virtual-pixel", "Edge", "+distort", "SRT", "30"});
    ASSERT_FALSE(theirs.isNull());
    // the middle of both turned pictures
    double sum = 0;
    int n = 0;
    // A window of 17 x 13 pixels around each centre is compared, since the two turned pictures may
    // differ in size and have their corners filled differently.
    for (int y = -6; y <= 6; ++y)
        for (int x = -8; x <= 8; ++x) {
            const QRgb a = turned.rgbPixel(turned.width() / 2 + x, turned.height() / 2 + y);
            const QRgb b = theirs.pixel(theirs.width() / 2 + x, theirs.height() / 2 + y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            // Three channels are added for each pixel, so sum / n is the mean difference of one
            // channel.
            n += 3;
        }
    EXPECT_LT(sum / n, 6.0);
}

}  // namespace

namespace {

// The free transform of a lifted band onto the quadrilateral, against the
// picture computed with the projective map (solved here as eight unknowns)
// and the nearest source pixel; ImageMagick's perspective distortion of the
// same corners on a smooth picture stays within a few levels of it.
TEST(TransformResampling, PerspectiveStraighteningAsItsMap)
{
    for (bool smooth : {false, true}) {
        const PictolImage src = smooth ? gradient(60, 50) : varied(60, 50, false);
        tooltest::DocFixture f(src);
        FreeTransformDialog dialog(nullptr, "FreeTransform dialog");
        FreeTransformTool tool(1, f.doc.get(), &dialog, nullptr);
        f.doc->addEmptyLayer(8, 6, 44, 38, Layer::kRegion, Layer::kShapeRect, false);
        tool.activate();
        const QPoint quad[4] = {{14, 12}, {47, 9}, {50, 41}, {10, 38}};
        // All four corners are set before the area is read, as it is computed from the outermost
        // ones: x from 10 to 50 and y from 9 to 41, widened by 5, give (5, 4) and 50 x 42.
        for (int i = 0; i < 4; ++i) tool.setCorner(i, quad[i]);
        const QRect a = tool.frameArea();
        ASSERT_EQ(a, QRect(5, 4, 50, 42));
        dialog.btnOk->click();
        const Layer *l = f.doc->currentLayer();
        ASSERT_EQ(l->rect(), a);
        const PictolImage &out = l->image();
        // the map of the area's rectangle onto the quadrilateral
        const double u[4] = {0, double(a.width()), double(a.width()), 0}, v[4] = {0, 0, double(a.height()), double(a.height())};
        double m[8][9] = {};
        for (int i = 0; i < 4; ++i) {
            // Both sides of the map are in coordinates of the area, so its origin is taken off:
            // the corner (14, 12) becomes (9, 8).
            const double X = quad[i].x() - a.left(), Y = quad[i].y() - a.top();
            double *r1 = m[2 * i], *r2 = m[2 * i + 1];
            r1[0] = u[i], r1[1] = v[i], r1[2] = 1, r1[6] = -u[i] * X, r1[7] = -v[i] * X, r1[8] = X;
            r2[3] = u[i], r2[4] = v[i], r2[5] = 1, r2[6] = -u[i] * Y, r2[7] = -v[i] * Y, r2[8] = Y;
        }
        for (int c = 0; c < 8; ++c) {
            int p = c;
            for (int r = c + 1; r < 8; ++r)
                if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
            std::swap(m[c], m[p]);
            for (int r = 0; r < 8; ++r)
                if (r != c) {
                    const double k = m[r][c] / m[c][c];
                    for (int j = c; j < 9; ++j) m[r][j] -= k * m[c][j];
                }
        }
        double s[8];
        for (int i = 0; i < 8; ++i) s[i] = m[i][8] / m[i][i];
        int wrong = 0, compared = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                // The map runs from the result back to the source: for each result pixel it gives
                // the place to read from, so the result has no gaps.
                const double g = s[6] * x + s[7] * y + 1;
                const double fx = (s[0] * x + s[1] * y + s[2]) / g, fy = (s[3] * x + s[4] * y + s[5]) / g;
                // a source position on a pixel border may fall to either side
                if (std::fabs(fx - std::round(fx)) < 1e-6 || std::fabs(fy - std::round(fy)) < 1e-6) continue;
                ++compared;
                // The cast cuts the position to the source pixel it lies in. Adding the area's
                // origin turns it back into picture coordinates, because src is the whole picture.
                const QRgb want = src.rgbPixel(a.left() + int(fx), a.top() + int(fy)), got = out.rgbPixel(x, y);
                wrong += std::max({std::abs(qRed(want) - qRed(got)), std::abs(qGreen(want) - qGreen(got)),
                                   std::abs(qBlue(want) - qBlue(got))}) > 1;
            }
        // Guards against an empty comparison: the skipped border positions must leave more than
        // 1050 of the 2100 pixels.
        EXPECT_GT(compared, a.width() * a.height() / 2);
        EXPECT_EQ(wrong, 0) << (smooth ? "gradient" : "varied");
        if (!smooth) continue;
        std::string points;
        const QPoint to[4] = {{0, 0}, {a.width(), 0}, {a.width(), a.height()}, {0, a.height()}};
        // ImageMagick takes pairs of source and target points. The first pair here is "9,8 0,0":
        // the frame's corner goes to the corner of the area.
        for (int i = 0; i < 4; ++i)
            points += std::to_string(quad[i].x() - a.left()) + "," + std::to_string(quad[i].y() - a.top()) + " " +
                      std::to_string(to[i].x()) + "," + std::to_string(to[i].y()) + " ";
        const std::string crop = std::to_string(a.width()) + "x" + std::to_string(a.height()) + "+" +
                                 std::to_string(a.left()) + "+" + std::to_string(a.top());
        // The crop comes first and its offset is dropped, so that the points above, counted from
        // the area's corner, fit. The viewport holds the output to the area's size, as the layer's
        // is.
        const QImage theirs = magick(src, {"-crop", crop, "+repage", "-virtual-pixel", "Edge", "-define",
                                           "distort:viewport=" + std::to_string(a.width()) + "x" +
                                               std::to_string(a.height()) + "+0+0",
                                           "-distort", "Perspective", points});
        // With a tolerance of 255 no pixel can count as wrong, so the check for 0 below tests just
        // the size; how close the pictures are is judged by the mean.
        const Diff d = compare(out, theirs, 255);
        EXPECT_EQ(d.wrong, 0);
        EXPECT_LT(d.mean, 4.0);
        // Ends the tool's work while the dialog and the document of this round still exist.
        tool.deactivate();
    }
}

}  // namespace
