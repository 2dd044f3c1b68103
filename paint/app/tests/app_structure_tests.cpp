// The structure buttons of the tool bar in the main window: the column
// and row shift used on the canvas, the four one-shot transforms clicked
// while another tool is current, the undo and redo buttons taking each one
// back and repeating it, the insert and remove pixels tool with its
// dialog, and the lasso's keys as the window's focus delivers them.
#include "app_test_support.h"

#include "docfile.h"
#include "drawtoolbar.h"
#include "insremovedlg.h"
#include "layer.h"
#include "pictoldoc.h"
#include "penbrushutil.h"
#include "resizedlg.h"
#include "textfontselect.h"
#include "toolpanels.h"
#include "tools.h"
#include "toolsctrl.h"
#include "colnumdlg.h"
#include "workprogress.h"
#include "unredo.h"
#include "canvasview.h"
#include "drawtools.h"
#include "pictolentry.h"
#include "printdlg.h"

#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QSpinBox>

#include <algorithm>
#include <set>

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
Picture pictureOfApp(const PictolApp &app)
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

// The window with the test picture, shown and active (for keys).
bool shownWithPicture(PictolApp &app)
{
    makePicture(app);
    app.show();
    app.activateWindow();
    return QTest::qWaitForWindowActive(&app);
}

// Every tool button shows a picture of its own at the size the bar shows
// it, and so do the shape tools' filled variants.
TEST(StructureButtons, EveryToolShowsItsOwnPicture)
{
    apptest::settingsWith({});
    apptest::Window w;
    DrawToolBar *bar = w.app->toolBar();
    ASSERT_EQ(bar->count(), 35);
    std::vector<std::pair<QString, QImage>> seen;
    auto check = [&](int i) {
        ToolPushButton *b = bar->button(i);
        const QString what = QStringLiteral("button %1 (%2)").arg(i).arg(b->toolTip());
        EXPECT_EQ(b->iconSize(), QSize(22, 22)) << what.toStdString();
        const QImage picture = b->icon().pixmap(b->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(picture.size(), QSize(22, 22)) << what.toStdString();
        for (const auto &[other, image] : seen)
            EXPECT_NE(picture, image) << what.toStdString() << " shows the picture of " << other.toStdString();
        seen.emplace_back(what, picture);
    };
    for (int i = 0; i < bar->count(); ++i) check(i);
    // the circle's double click turns the shape tools and the polyline to
    // their filled variants
    bar->changeTool(bar->tool(10));
    for (int i : {6, 10, 11, 12, 13}) check(i);
}

// Ctrl+Z and Ctrl+Y are the window's while a tool panel's number field (the
// fill's tolerance) has the keyboard; a text field keeps them for its own
// undo.
TEST(StructureButtons, UndoKeysFromAPanelsNumberField)
{
    apptest::settingsWith({});
    apptest::Window w;
    ASSERT_TRUE(shownWithPicture(*w.app));
    DrawToolBar *bar = w.app->toolBar();
    const Picture start = pictureOfApp(*w.app);
    bar->button(21)->click();  // flip: one undo step
    const Picture flipped = pictureOfApp(*w.app);
    ASSERT_FALSE(flipped == start);
    bar->button(29)->click();  // the fill tool, its panel shown
    auto *tolerance = w.app->findChild<QSpinBox *>(QStringLiteral("sbTolerance"));
    ASSERT_NE(tolerance, nullptr);
    ASSERT_TRUE(tolerance->isVisible());
    tolerance->setFocus();
    ASSERT_TRUE(tolerance->hasFocus());
    QTest::keyClick(tolerance, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(pictureOfApp(*w.app) == start) << "undone";
    QTest::keyClick(tolerance, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(pictureOfApp(*w.app) == flipped) << "redone";
    // a text field of the window undoes its own typing
    QLineEdit text(w.app.get());
    text.show();
    text.setFocus();
    QTest::keyClicks(&text, QStringLiteral("ab"));
    QTest::keyClick(&text, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text.text(), QString());
    EXPECT_TRUE(pictureOfApp(*w.app) == flipped) << "the picture stays";
}

// Image > Rotate: the dialog is the window's child, comes up with the
// keyboard in its angle field and follows a typed angle at every digit; the
// turn does not write the field under the typing.
TEST(StructureButtons, RotateDialogTakesATypedAngle)
{
    apptest::settingsWith({});
    apptest::Window w;
    ASSERT_TRUE(shownWithPicture(*w.app));
    w.app->imageRotate();
    auto *d = w.app->findChild<DialogResize *>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->parentWidget(), w.app.get());
    ASSERT_TRUE(d->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(d));
    QDoubleSpinBox *angle = d->form().doubleSpinBoxAngle;
    EXPECT_EQ(d->focusWidget(), angle) << (d->focusWidget() ? d->focusWidget()->objectName().toStdString() : "none");
    QTest::keyClicks(angle, QStringLiteral("33"));
    EXPECT_EQ(angle->text(), QStringLiteral("33"));
    EXPECT_EQ(angle->value(), 33.0);
    // 7 x 5 turned by 33 degrees (not by 3) needs a larger canvas both ways
    const PictolImage &img = w.app->document()->mainLayer()->image();
    EXPECT_GE(img.width(), 8);
    EXPECT_GE(img.height(), 7);
}

// The progress bar of long operations, reached as the user reaches them: with
// no delay every operation counts as slow, and the bar shows while the work
// runs (rising values up to 100) and is gone when it ends; with the usual
// delay a small picture's operations show nothing. A save too.
TEST(StructureButtons, ProgressShowsWhileSlowOperationsRun)
{
    apptest::settingsWith({});
    apptest::Window w;
    ASSERT_TRUE(shownWithPicture(*w.app));
    auto *bar = w.app->findChild<QProgressBar *>(QStringLiteral("workProgress"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    const WorkProgress::Display shown = WorkProgress::display();
    ASSERT_TRUE(shown.show && shown.hide);
    std::vector<int> seen;  // values while the bar was on the screen
    int hidden = 0;
    WorkProgress::setDisplay({[&](int p) {
                                  shown.show(p);
                                  if (bar->isVisible()) seen.push_back(bar->value());
                              },
                              [&] {
                                  shown.hide();
                                  ++hidden;
                              }});
    PictolApp &app = *w.app;
    qtest::TempDir saved;
    struct Operation {
        const char *name;
        std::function<void()> run;
        bool changes = true;
    };
    const Operation operations[] = {
        {"rotate", [&] {
             app.imageRotate();
             auto *d = app.findChild<DialogResize *>();
             ASSERT_NE(d, nullptr);
             d->form().doubleSpinBoxAngle->setValue(33);
             d->form().pushButtonClose->click();
         }},
        {"undo", [&] { app.slotEditUndo(); }},
        {"reduce colours", [&] {
             auto *d = app.findChild<ColNumDlg *>();
             ASSERT_NE(d, nullptr);
             app.showColNumDlg();
             d->sbMaxVal->setValue(4);
             d->btnOk->click();
         }},
        {"fill", [&] {
             app.toolBar()->button(29)->click();
             canvasClick(app, 3, 2);
         }},
        {"save", [&] { ASSERT_TRUE(saveDocumentTo(*app.document(), QString::fromStdString(saved.file("p.png")))); },
         false},
    };
    for (int delay : {0, WorkProgress::delay()}) {
        makePicture(app);
        const int usual = WorkProgress::delay();
        WorkProgress::setDelay(delay);
        for (const Operation &op : operations) {
            SCOPED_TRACE(std::string(op.name) + (delay ? ", usual delay" : ", no delay"));
            seen.clear();
            hidden = 0;
            const Picture before = pictureOfApp(app);
            op.run();
            QCoreApplication::processEvents();
            if (op.changes) EXPECT_FALSE(pictureOfApp(app) == before) << "the operation changed the picture";
            if (delay == 0) {
                ASSERT_FALSE(seen.empty());
                EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
                EXPECT_LE(seen.back(), 100);
                EXPECT_EQ(hidden, 1);
            } else {
                EXPECT_TRUE(seen.empty());
            }
            EXPECT_FALSE(bar->isVisible());
        }
        WorkProgress::setDelay(usual);
    }
    WorkProgress::setDisplay(shown);
}

// Image > Resize opened and closed, and Image > Rotate by 0 with Return,
// change nothing: the picture is not marked changed and no undo step is
// left; a real rotation then is.
TEST(StructureButtons, DialogsThatChangeNothingLeaveThePictureUnchanged)
{
    apptest::settingsWith({});
    apptest::Window w;
    ASSERT_TRUE(shownWithPicture(*w.app));
    PictolApp &app = *w.app;
    app.undoManager()->setSaved();
    const size_t depth = app.undoManager()->undoStack().size();
    auto dialog = [&] { return app.findChild<DialogResize *>(); };
    const struct {
        const char *name;
        std::function<void()> run;
    } cases[] = {
        {"resize, then Close", [&] {
             app.imageResize();
             ASSERT_NE(dialog(), nullptr);
             dialog()->form().pushButtonClose->click();
         }},
        {"rotate by 0, then Close", [&] {
             app.imageRotate();
             ASSERT_NE(dialog(), nullptr);
             QDoubleSpinBox *angle = dialog()->form().doubleSpinBoxAngle;
             angle->selectAll();
             QTest::keyClicks(angle, QStringLiteral("0"));
             QTest::keyClick(angle, Qt::Key_Return);
             dialog()->form().pushButtonClose->click();
         }},
    };
    const Picture start = pictureOfApp(app);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        EXPECT_TRUE(pictureOfApp(app) == start);
        EXPECT_FALSE(app.undoManager()->isModified());
        EXPECT_FALSE(app.windowTitle().contains(messageText(817))) << app.windowTitle().toStdString();
        EXPECT_EQ(app.undoManager()->undoStack().size(), depth);
    }
    app.imageRotate();
    ASSERT_NE(dialog(), nullptr);
    dialog()->form().doubleSpinBoxAngle->setValue(33);
    dialog()->form().pushButtonClose->click();
    EXPECT_TRUE(app.undoManager()->isModified()) << "a real rotation";
}

// A rotation made through Image > Rotate is one undo step: the first undo
// takes it back, the second the step before it (a flip).
TEST(StructureButtons, RotationIsOneUndoStep)
{
    apptest::settingsWith({});
    apptest::Window w;
    ASSERT_TRUE(shownWithPicture(*w.app));
    const Picture start = pictureOfApp(*w.app);
    w.app->toolBar()->button(21)->click();  // flip
    const Picture flipped = pictureOfApp(*w.app);
    ASSERT_FALSE(flipped == start);
    w.app->imageRotate();
    auto *d = w.app->findChild<DialogResize *>();
    ASSERT_NE(d, nullptr);
    d->form().doubleSpinBoxAngle->setValue(33);
    d->form().pushButtonClose->click();
    ASSERT_FALSE(pictureOfApp(*w.app) == flipped) << "turned";
    w.app->slotEditUndo();
    EXPECT_TRUE(pictureOfApp(*w.app) == flipped) << "the rotation undone";
    w.app->slotEditUndo();
    EXPECT_TRUE(pictureOfApp(*w.app) == start) << "the flip undone";
}

// Text with the background "Transparency" and a dark foreground: once
// committed, the picture holds the letters in the foreground colour and
// nothing else changed (no block of the background colour around them).
TEST(StructureButtons, TransparentTextIsOnlyTheLetters)
{
    apptest::settingsWith({});
    apptest::Window w;
    PictolDoc &doc = *w.app->document();
    const QRgb ground = qRgb(40, 180, 60), dark = qRgb(10, 20, 30), white = qRgb(255, 255, 255);
    newDocument(doc, 160, 80, 24, ground, 0);
    w.app->newDocSlot();
    emit doc.newDocSig();
    w.app->penBrushPanel()->setBgFgIndxCol(1, dark, 0, white);
    DrawToolBar *bar = w.app->toolBar();
    bar->button(24)->click();
    auto *panel = w.app->findChild<TextFontSelect *>(QStringLiteral("fontDlg"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->backgroundChoice());
    panel->sampleEdit->setPlainText(QStringLiteral("Hi"));
    panel->insertButton->click();
    ASSERT_EQ(doc.layerCount(), 2);
    // a second Insert replaces the first text, in the same colours
    panel->insertButton->click();
    ASSERT_EQ(doc.layerCount(), 2);
    const QRect text = doc.currentLayer()->rect();
    canvasClick(*w.app, 1, 1, Qt::RightButton);
    ASSERT_EQ(doc.layerCount(), 1);
    const PictolImage &img = doc.mainLayer()->image();
    int letters = 0, other = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.rgbPixel(x, y) & 0xffffff;
            if (c == (dark & 0xffffff))
                ++letters;
            else if (c != (ground & 0xffffff))
                ++other;
        }
    EXPECT_GT(letters, 10) << "text at " << text.x() << "," << text.y() << " " << text.width() << "x" << text.height();
    EXPECT_EQ(other, 0);
    // the pen keeps its colours
    EXPECT_EQ(w.app->penBrushPanel()->foregroundColor() & 0xffffff, dark & 0xffffff);
}

// The two colour reductions of the Colours menu say what they reduce to:
// a number of colours, or colours the user chooses.
TEST(StructureButtons, ColourReductionEntriesNameTheirWay)
{
    apptest::settingsWith({});
    apptest::Window w;
    EXPECT_EQ(w.app->actionFor("showColNumDlg()")->text(), QStringLiteral("Reduce to a number of colours..."));
    EXPECT_EQ(w.app->actionFor("showReduceColDlg()")->text(), QStringLiteral("Reduce to chosen colours..."));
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
    const Picture start = pictureOfApp(*w.app);
    struct Case {
        int button;
        Picture expect;
    } const cases[] = {
        {21, computed(7, 5, [](int x, int y) { return QPoint(x, 4 - y); })},
        {22, computed(7, 5, [](int x, int y) { return QPoint(6 - x, y); })},
        {20, computed(7, 5, [](int x, int y) { return QPoint(6 - x, 4 - y); })},
        {32, computed(7, 5, [](int x, int y) { return QPoint((x + 3) % 7, (y + 2) % 5); })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        bar->button(c.button)->click();
        EXPECT_EQ(pictureOfApp(*w.app), c.expect);
        EXPECT_EQ(ctrl->currentTool(), brush) << "the brush stays current";
        EXPECT_TRUE(w.app->brushPanel()->isVisibleTo(w.app.get())) << "with its panel";
        ASSERT_TRUE(bar->button(33)->isEnabled());
        bar->button(33)->click();
        EXPECT_EQ(pictureOfApp(*w.app), start) << "undone";
        ASSERT_TRUE(bar->button(34)->isEnabled());
        bar->button(34)->click();
        EXPECT_EQ(pictureOfApp(*w.app), c.expect) << "redone";
        bar->button(33)->click();
        EXPECT_EQ(pictureOfApp(*w.app), start);
    }
}

TEST(StructureButtons, ShiftToolsOnTheCanvas)
{
    apptest::settingsWith({});
    apptest::Window w;
    makePicture(*w.app);
    DrawToolBar *bar = w.app->toolBar();
    const Picture start = pictureOfApp(*w.app);
    bar->button(18)->click();
    EXPECT_EQ(w.app->toolController()->currentTool(), bar->tool(18));
    canvasClick(*w.app, 4, 1);
    EXPECT_EQ(pictureOfApp(*w.app), computed(7, 5, [](int x, int y) { return QPoint((x + 4) % 7, y); }));
    bar->button(19)->click();
    canvasClick(*w.app, 1, 2);
    EXPECT_EQ(pictureOfApp(*w.app), computed(7, 5, [](int x, int y) { return QPoint((x + 4) % 7, (y + 2) % 5); }));
    bar->button(33)->click();
    bar->button(33)->click();
    EXPECT_EQ(pictureOfApp(*w.app), start);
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
    const Picture start = pictureOfApp(*w.app);
    // remove two rows typed in the dialog: the two below the fourth from the
    // bottom
    dialog->rbRemoveVert->click();
    dialog->sbPos->setValue(4);
    dialog->sbNumPix->setValue(2);
    dialog->btnOK->click();
    EXPECT_EQ(pictureOfApp(*w.app), computed(7, 3, [](int x, int y) { return QPoint(x, y < 2 ? y : y + 2); }));
    EXPECT_EQ(dialog->sbPos->maximum(), 3) << "the limit follows the smaller layer";
    bar->button(33)->click();
    EXPECT_EQ(pictureOfApp(*w.app), start) << "undone";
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

// The undo of a rotation of a true-colour picture writes the layer as it
// is and reads the one it had back: the bar moves with the rows of both,
// not only between them.
TEST(StructureButtons, UndoOfATrueColourRotationShowsItsProgress)
{
    apptest::settingsWith({});
    apptest::Window w;
    PictolApp &app = *w.app;
    PictolDoc &doc = *app.document();
    newDocument(doc, 400, 300, 24, qRgb(255, 255, 255), 0);
    PictolImage &img = doc.mainLayer()->image();
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) img.setRgbPixel(x, y, x % 256, y % 256, (x * y) % 256);
    doc.mainLayer()->backup() = img.copy();
    app.newDocSlot();
    emit doc.newDocSig();
    app.imageRotate();
    auto *d = app.findChild<DialogResize *>();
    ASSERT_NE(d, nullptr);
    d->form().doubleSpinBoxAngle->setValue(33);
    d->form().pushButtonClose->click();
    ASSERT_NE(doc.mainLayer()->image().width(), 400);
    const WorkProgress::Display shown = WorkProgress::display();
    const int usual = WorkProgress::delay();
    std::vector<int> seen;
    int hidden = 0;
    WorkProgress::setDelay(0);
    WorkProgress::setDisplay({[&](int p) { seen.push_back(p); }, [&] { ++hidden; }});
    app.slotEditUndo();
    WorkProgress::setDisplay(shown);
    WorkProgress::setDelay(usual);
    EXPECT_EQ(doc.mainLayer()->image().width(), 400) << "undone";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(std::set<int>(seen.begin(), seen.end()).size(), 6u) << "the bar stands still through the work";
    EXPECT_EQ(hidden, 1);
}

// The lasso walked as a user does it, the keys going where the window sends
// them (its key focus, not a widget named by the test): with no selection
// the arrows scroll; three corners and a right click make a floating
// selection and leave the keyboard with the view; Right moves the selection
// by 1 and Shift+Right by 10.
TEST(StructureButtons, LassoKeysReachTheToolThroughTheWindowsFocus)
{
    apptest::settingsWith({});
    apptest::Window w;
    PictolApp &app = *w.app;
    PictolDoc &doc = *app.document();
    newDocument(doc, 600, 400, 24, qRgb(255, 255, 255), 0);
    app.newDocSlot();
    emit doc.newDocSig();
    app.resize(500, 400);
    app.show();
    app.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
    QWindow *window = app.windowHandle();
    ASSERT_NE(window, nullptr);
    auto keys = [window](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        if (mods & Qt::ShiftModifier) QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyClick(window, key, mods);
        if (mods & Qt::ShiftModifier) QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
        QApplication::processEvents();
    };
    app.toolBar()->button(1)->click();
    ASSERT_EQ(app.toolController()->currentTool(), app.toolBar()->tool(1)) << "the lasso is not current";
    PictolView *view = app.canvas();
    QWidget *port = view->viewport();
    const double zx = view->xScale(), zy = view->yScale();
    auto at = [&](int x, int y) {
        return QPoint(int((x + 0.5) * zx) - view->contentsX(), int((y + 0.5) * zy) - view->contentsY());
    };

    // no selection: the arrows scroll the view by 20
    QTest::mouseMove(port, at(20, 20));
    const int scrolled = view->contentsX();
    keys(Qt::Key_Right);
    EXPECT_EQ(view->contentsX(), scrolled + 20) << "Right did not scroll the view";
    keys(Qt::Key_Left);
    EXPECT_EQ(view->contentsX(), scrolled);

    // three corners and a right click: a floating polygon selection
    const QPoint corners[] = {{60, 50}, {150, 50}, {100, 120}};
    for (const QPoint &c : corners) {
        QTest::mouseMove(port, at(c.x(), c.y()));
        QTest::mouseClick(port, Qt::LeftButton, {}, at(c.x(), c.y()));
    }
    QTest::mouseMove(port, at(100, 80));
    QTest::mouseClick(port, Qt::RightButton, {}, at(100, 80));
    QApplication::processEvents();
    ASSERT_EQ(doc.layerCount(), 2) << "no selection layer";
    EXPECT_TRUE(port->hasFocus() || view->hasFocus())
        << "the keyboard is with " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nobody");
    const QPoint start = doc.currentLayer()->rect().topLeft();
    keys(Qt::Key_Right);
    EXPECT_EQ(doc.currentLayer()->rect().topLeft(), start + QPoint(1, 0)) << "Right moves the selection by 1";
    keys(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(doc.currentLayer()->rect().topLeft(), start + QPoint(11, 0)) << "Shift+Right moves it by 10";
    keys(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(doc.currentLayer()->rect().topLeft(), start + QPoint(11, -10)) << "Shift+Up moves it by 10";
}

namespace {

// Records what the window has shown before its picture came: a painting of
// the window, and the work progress bar.
struct BeforeThePicture : QObject {
    explicit BeforeThePicture(PictolApp &app) : app_(app)
    {
        app.installEventFilter(this);
        if (QWidget *bar = app.findChild<QProgressBar *>(QStringLiteral("workProgress"))) bar->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        const bool noPicture = !app_.document()->mainLayer();
        if (e->type() == QEvent::Paint && watched == &app_ && noPicture) painted = true;
        if (e->type() == QEvent::Show && watched != &app_ && noPicture) progress = true;
        return false;
    }
    PictolApp &app_;
    bool painted = false, progress = false;
};

}  // namespace

// The file named at start comes after the window: the window is painted
// before the picture is there, with the progress bar while it is read, and
// the picture is then the unchanged document.
TEST(StructureButtons, StartFileComesAfterTheWindowWithProgress)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    QImage big(1600, 1200, QImage::Format_RGB888);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) big.setPixel(x, y, qRgb((x * 13) & 255, (y * 7) & 255, (x ^ y) & 255));
    const QString file = QString::fromStdString(dir.file("start.png"));
    ASSERT_TRUE(big.save(file, "PNG"));
    apptest::Window w;
    BeforeThePicture seen(*w.app);
    w.app->show();
    openStartFile(w.app.get(), file);
    ASSERT_NE(w.app->document()->mainLayer(), nullptr);
    EXPECT_EQ(w.app->document()->mainLayer()->image().width(), 1600);
    EXPECT_EQ(w.app->document()->mainLayer()->filePath(), file);
    EXPECT_FALSE(w.app->undoManager()->isModified());
    EXPECT_TRUE(seen.painted) << "the window was first painted with the picture";
    EXPECT_TRUE(seen.progress) << "no progress while the picture was read";
    EXPECT_FALSE(w.app->findChild<QProgressBar *>(QStringLiteral("workProgress"))->isVisible());
}

// While the print dialog is open the picture it prints does not change: a
// click on the canvas paints nothing (and brings the dialog up), a key of
// the window does nothing; once it is closed, the same click paints.
TEST(StructureButtons, PictureDoesNotChangeWhileThePrintDialogIsOpen)
{
    apptest::settingsWith({});
    apptest::Window w;
    PictolApp &app = *w.app;
    PictolDoc &doc = *app.document();
    newDocument(doc, 300, 200, 24, qRgb(255, 255, 255), 0);
    app.newDocSlot();
    emit doc.newDocSig();
    app.resize(500, 400);
    app.show();
    app.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
    for (int i = 0; i < 35; ++i)
        if (dynamic_cast<BrushTool *>(app.toolAt(i))) app.toolBar()->setCurrentTool(app.toolAt(i), true);
    ASSERT_NE(dynamic_cast<BrushTool *>(app.toolController()->currentTool()), nullptr);
    PictolView *view = app.canvas();
    QWidget *port = view->viewport();
    const QPoint at(int(40.5 * view->xScale()) - view->contentsX(), int(30.5 * view->yScale()) - view->contentsY());
    const QRgb white = doc.mainLayer()->image().pixel(40, 30);
    app.actionFor("slotFilePrint()")->trigger();
    auto *print = app.findChild<PrintDialog *>();
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(print->isVisible());
    app.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&app));
    QTest::mouseClick(port, Qt::LeftButton, {}, at);
    QTest::keyClick(app.windowHandle(), Qt::Key_F);  // the mirror key
    QApplication::processEvents();
    EXPECT_EQ(doc.mainLayer()->image().pixel(40, 30), white) << "the click painted into the picture being printed";
    EXPECT_FALSE(app.undoManager()->isModified());
    EXPECT_TRUE(app.undoManager()->undoStack().empty());
    print->close();
    QApplication::processEvents();
    QTest::mouseClick(port, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_NE(doc.mainLayer()->image().pixel(40, 30), white) << "the click does not paint: the test shows nothing";
    EXPECT_TRUE(app.undoManager()->isModified());
}
