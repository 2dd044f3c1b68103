// The structure buttons of the tool bar in the main window: the column
// and row shift used on the canvas, the four one-shot transforms clicked
// while another tool is current, the undo and redo buttons taking each one
// back and repeating it, and the insert and remove pixels tool with its
// dialog.
#include "app_test_support.h"

#include "docfile.h"
#include "drawtoolbar.h"
#include "insremovedlg.h"
#include "layer.h"
#include "pictoldoc.h"
#include "toolpanels.h"
#include "tools.h"
#include "toolsctrl.h"
#include "canvasview.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

namespace {

// A 7 x 5 true-colour picture, every pixel its own colour.
QRgb colourAt(int x, int y) { return qRgb(10 + 30 * x, 20 + 45 * y, 240 - 7 * x - 11 * y); }

void makePicture(PictolApp &app)
{
    PictolDoc &doc = *app.document();
    newDocument(doc, 7, 5, 24, qRgb(255, 255, 255), 0);
    PictolImage &img = doc.mainLayer()->image();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) img.setRgbPixel(x, y, qRed(colourAt(x, y)), qGreen(colourAt(x, y)), qBlue(colourAt(x, y)));
    doc.mainLayer()->backup() = img.copy();
    app.newDocSlot();
    emit doc.newDocSig();
}

// The main layer as colours, row by row, with its size.
struct Picture {
    int w = 0, h = 0;
    std::vector<QRgb> px;
    bool operator==(const Picture &o) const { return w == o.w && h == o.h && px == o.px; }
};
Picture pictureOf(const PictolApp &app)
{
    const PictolImage &img = app.document()->mainLayer()->image();
    Picture p{img.width(), img.height(), {}};
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) p.px.push_back(img.rgbPixel(x, y));
    return p;
}
// The picture the test expects: pixel (x, y) is the original's at from(x, y).
Picture computed(int w, int h, const std::function<QPoint(int, int)> &from)
{
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QPoint s = from(x, y);
            p.px.push_back(colourAt(s.x(), s.y()));
        }
    return p;
}

// A click on document pixel (x, y) at the view's zoom.
void canvasClick(PictolApp &app, int px, int py, Qt::MouseButton b = Qt::LeftButton)
{
    const double x = (px + 0.5) * app.toolController()->zoomXValue(), y = (py + 0.5) * app.toolController()->zoomYValue();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), QPointF(x, y), b, b, Qt::NoModifier);
    emit app.canvas()->mousePressSig(&press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), QPointF(x, y), b, Qt::NoButton, Qt::NoModifier);
    emit app.canvas()->mouseReleaseSig(&release);
}

TEST(StructureButtons, OneShotTransformsUndoAndRedo)
{
    apptest::settingsWith({});
    apptest::Window w;
    makePicture(*w.app);
    DrawToolBar *bar = w.app->toolBar();
    ToolsCtrl *ctrl = w.app->toolController();
    ToolBase *brush = bar->tool(14);
    ASSERT_EQ(ctrl->currentTool(), brush);
    const Picture start = pictureOf(*w.app);
    struct Case {
        int button;
        Picture expect;
    } const cases[] = {
        {21, computed(7, 5, [](int x, int y) { return QPoint(x, 4 - y); })},
        {22, computed(7, 5, [](int x, int y) { return QPoint(6 - x, y); })},
        {20, computed(5, 7, [](int x, int y) { return QPoint(y, 4 - x); })},
        {32, computed(7, 5, [](int x, int y) { return QPoint((x + 3) % 7, (y + 2) % 5); })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        bar->button(c.button)->click();
        EXPECT_EQ(pictureOf(*w.app), c.expect);
        EXPECT_EQ(ctrl->currentTool(), brush) << "the brush stays current";
        EXPECT_TRUE(w.app->brushPanel()->isVisibleTo(w.app.get())) << "with its panel";
        ASSERT_TRUE(bar->button(33)->isEnabled());
        bar->button(33)->click();
        EXPECT_EQ(pictureOf(*w.app), start) << "undone";
        ASSERT_TRUE(bar->button(34)->isEnabled());
        bar->button(34)->click();
        EXPECT_EQ(pictureOf(*w.app), c.expect) << "redone";
        bar->button(33)->click();
        EXPECT_EQ(pictureOf(*w.app), start);
    }
}

TEST(StructureButtons, ShiftToolsOnTheCanvas)
{
    apptest::settingsWith({});
    apptest::Window w;
    makePicture(*w.app);
    DrawToolBar *bar = w.app->toolBar();
    const Picture start = pictureOf(*w.app);
    bar->button(18)->click();
    EXPECT_EQ(w.app->toolController()->currentTool(), bar->tool(18));
    canvasClick(*w.app, 4, 1);
    EXPECT_EQ(pictureOf(*w.app), computed(7, 5, [](int x, int y) { return QPoint((x + 4) % 7, y); }));
    bar->button(19)->click();
    canvasClick(*w.app, 1, 2);
    EXPECT_EQ(pictureOf(*w.app), computed(7, 5, [](int x, int y) { return QPoint((x + 4) % 7, (y + 2) % 5); }));
    bar->button(33)->click();
    bar->button(33)->click();
    EXPECT_EQ(pictureOf(*w.app), start);
}

TEST(StructureButtons, InsertRemoveToolAndDialog)
{
    apptest::settingsWith({});
    apptest::Window w;
    makePicture(*w.app);
    DrawToolBar *bar = w.app->toolBar();
    auto *dialog = qobject_cast<InsertRemovePixelsDialog *>(w.app->memberObject("insRemDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    bar->button(27)->click();
    EXPECT_TRUE(dialog->isVisible()) << "shown with its tool";
    EXPECT_EQ(dialog->sbPos->maximum(), 7);
    const Picture start = pictureOf(*w.app);
    // remove two rows typed in the dialog: the two below the fourth from the
    // bottom
    dialog->rbRemoveVert->click();
    dialog->sbPos->setValue(4);
    dialog->sbNumPix->setValue(2);
    dialog->btnOK->click();
    EXPECT_EQ(pictureOf(*w.app), computed(7, 3, [](int x, int y) { return QPoint(x, y < 2 ? y : y + 2); }));
    EXPECT_EQ(dialog->sbPos->maximum(), 3) << "the limit follows the smaller layer";
    bar->button(33)->click();
    EXPECT_EQ(pictureOf(*w.app), start) << "undone";
    // leaving the tool closes the dialog; closing the dialog leaves the tool
    bar->button(12)->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(w.app->toolController()->currentTool(), bar->tool(12));
    bar->button(27)->click();
    dialog->btnClose->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(w.app->toolController()->currentTool(), bar->tool(14));
}

}  // namespace
