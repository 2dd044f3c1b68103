// The steps that change the picture's size (rotate, resize, canvas size,
// crop), made through the window's own commands and dialogs on pictures
// opened from files in a folder with accented names, then undone and redone:
// the document's size, the view's contents, the rulers (their lengths and
// the numbers they draw) and the caption with the file's name come back to
// what they were before the step, and to what they were after it.
#include "app_test_support.h"

#include "docfile.h"
#include "drawtoolbar.h"
#include "imageio.h"
#include "layer.h"
#include "penbrushutil.h"
#include "pictoldoc.h"
#include "resizedlg.h"
#include "ruler.h"
#include "canvasview.h"
#include "toolsctrl.h"
#include "unredo.h"

#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <filesystem>
#include <functional>
#include <sstream>

namespace {

const auto *const env = ::testing::AddGlobalTestEnvironment(new apptest::Environment);

// What the user sees of the document's size.
struct Seen {
    QSize picture;
    QSize contents;
    int rulerLengthX = 0, rulerLengthY = 0;
    double rulerScaleX = 0, rulerScaleY = 0;
    std::vector<std::pair<int, QString>> numbersX, numbersY;
    QString title;
    bool operator==(const Seen &o) const
    {
        return picture == o.picture && contents == o.contents && rulerLengthX == o.rulerLengthX &&
               rulerLengthY == o.rulerLengthY && rulerScaleX == o.rulerScaleX && rulerScaleY == o.rulerScaleY &&
               numbersX == o.numbersX && numbersY == o.numbersY && title == o.title;
    }
};

std::ostream &operator<<(std::ostream &os, const Seen &s)
{
    os << "picture " << s.picture.width() << "x" << s.picture.height() << ", contents " << s.contents.width() << "x"
       << s.contents.height() << ", rulers " << s.rulerLengthX << "/" << s.rulerLengthY << " at " << s.rulerScaleX
       << "/" << s.rulerScaleY << ", numbers";
    for (const auto &[at, text] : s.numbersX) os << " " << text.toStdString() << "@" << at;
    os << " |";
    for (const auto &[at, text] : s.numbersY) os << " " << text.toStdString() << "@" << at;
    return os << ", title \"" << s.title.toStdString() << "\"";
}

std::vector<std::pair<int, QString>> numbersOf(Ruler *r)
{
    r->grab();  // paints, which lays out the numbers
    std::vector<std::pair<int, QString>> out;
    for (const Ruler::Label &l : r->labels()) out.emplace_back(l.at, l.text);
    return out;
}

Seen seen(PictolApp &app)
{
    QCoreApplication::processEvents();
    Seen s;
    const PictolImage &img = app.document()->mainLayer()->image();
    s.picture = QSize(img.width(), img.height());
    s.contents = QSize(app.canvas()->contentsWidth(), app.canvas()->contentsHeight());
    s.rulerLengthX = app.rulerH()->maximum();
    s.rulerLengthY = app.rulerV()->maximum();
    s.rulerScaleX = app.rulerH()->scale();
    s.rulerScaleY = app.rulerV()->scale();
    s.numbersX = numbersOf(app.rulerH());
    s.numbersY = numbersOf(app.rulerV());
    s.title = app.windowTitle();
    return s;
}

// The view and its rulers agree with the picture: the contents are the
// picture at the view's zoom, the rulers as long as the contents, and the
// vertical ruler's 0 stands at the picture's bottom row.
void expectConsistent(PictolApp &app, const Seen &s, const QString &name)
{
    const PictolView *view = app.canvas();
    EXPECT_EQ(s.contents, QSize(int(view->zoomXValue() * s.picture.width()), int(view->zoomYValue() * s.picture.height())))
        << s;
    EXPECT_EQ(s.rulerLengthX, s.contents.width()) << s;
    EXPECT_EQ(s.rulerLengthY, s.contents.height()) << s;
    const int bottom = s.contents.height() - app.rulerV()->offset();
    bool zeroSeen = false;
    for (const auto &[at, text] : s.numbersY)
        if (text == QStringLiteral("0")) {
            zeroSeen = true;
            EXPECT_NEAR(at, bottom, 2) << s;
        }
    if (bottom < app.rulerV()->height()) {
        EXPECT_TRUE(zeroSeen) << s;
    }
    EXPECT_TRUE(s.title.contains(name)) << s;
    EXPECT_TRUE(s.title.contains(QStringLiteral("(%1x%2)").arg(s.picture.width()).arg(s.picture.height()))) << s;
}

QAction *action(PictolApp &app, const char *slot)
{
    QAction *a = app.actionFor(slot);
    EXPECT_NE(a, nullptr) << slot;
    return a;
}

DialogResize *resizeDialog(PictolApp &app) { return app.findChild<DialogResize *>(); }

// A drag with the left button from document pixel a to b at the view's zoom.
void canvasDrag(PictolApp &app, QPoint a, QPoint b)
{
    const double zx = app.toolController()->zoomXValue(), zy = app.toolController()->zoomYValue();
    const auto at = [&](QPoint p) { return QPointF((p.x() + 0.5) * zx, (p.y() + 0.5) * zy); };
    QMouseEvent press(QEvent::MouseButtonPress, at(a), at(a), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    emit app.canvas()->mousePressSig(&press);
    for (int i = 1; i <= 4; ++i) {
        const QPointF p = at(a + (b - a) * i / 4);
        QMouseEvent move(QEvent::MouseMove, p, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        emit app.canvas()->mouseMoveSig(&move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, at(b), at(b), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    emit app.canvas()->mouseReleaseSig(&release);
}

struct Operation {
    const char *name;
    std::function<void(PictolApp &)> run;
    std::function<void(PictolApp &)> prepare = [](PictolApp &) {};
};

const Operation kOperations[] = {
    {"rotate 33", [](PictolApp &app) {
         action(app, "imageRotate()")->trigger();
         DialogResize *d = resizeDialog(app);
         ASSERT_NE(d, nullptr);
         d->form().doubleSpinBoxAngle->setValue(33);
         d->form().pushButton->click();
     }},
    {"resize", [](PictolApp &app) {
         action(app, "imageResize()")->trigger();
         DialogResize *d = resizeDialog(app);
         ASSERT_NE(d, nullptr);
         d->form().sbWid->setValue(d->form().sbWid->value() / 2);
         d->form().pushButton->click();
     }},
    {"canvas size", [](PictolApp &app) {
         action(app, "imageResize()")->trigger();
         DialogResize *d = resizeDialog(app);
         ASSERT_NE(d, nullptr);
         d->form().pushButtonCenter->click();
         d->form().pushButtonUnlink->setChecked(true);
         d->form().sbWid->setValue(d->form().sbWid->value() + 24);
         d->form().sbHei->setValue(d->form().sbHei->value() + 8);
         d->form().pushButton->click();
     }},
    {"crop",
     [](PictolApp &app) {
         ASSERT_EQ(app.document()->layerCount(), 2);
         action(app, "slotEditScale()")->trigger();
     },
     [](PictolApp &app) {
         // the piece to crop to, made with the rectangle selection
         app.toolBar()->button(0)->click();
         const PictolImage &img = app.document()->mainLayer()->image();
         canvasDrag(app, QPoint(img.width() / 4, img.height() / 4), QPoint(img.width() / 2, img.height() * 2 / 3));
     }},
};

// The pictures: a true-colour PNG shown at a quarter and a small indexed GIF
// at full size, in a folder and under names with accents.
struct Picture {
    const char *name;
    int width, height, depth;
    int zoomOutSteps;
};
const Picture kPictures[] = {
    {"Ström ü.png", 400, 300, 24, 2},
    {"Gewebe é.gif", 40, 30, 8, 0},
};

QString writePicture(const qtest::TempDir &dir, const Picture &p)
{
    const std::filesystem::path folder = std::filesystem::path(dir.path()) / "Mušter dossier é";
    std::filesystem::create_directories(folder);
    const QString file = QString::fromStdString((folder / p.name).string());
    PictolDoc doc(nullptr);
    newDocument(doc, p.width, p.height, p.depth, qRgb(250, 250, 250), p.depth == 8 ? 16 : 0);
    PictolImage &img = doc.mainLayer()->image();
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (p.depth == 8)
                img.setPixel(x, y, uint((x / 4 + y / 3) % 16));
            else
                img.setRgbPixel(x, y, uchar(x * 255 / p.width), uchar(y * 255 / p.height), uchar((x + y) % 256));
        }
    if (p.depth == 8) {
        for (int i = 0; i < 16; ++i) img.setColor(i, qRgb(16 * i, 255 - 16 * i, (97 * i) % 256));
        img.syncPaletteFromTable();
    }
    if (!PictolImageIO::instance().saveFile(file.toLocal8Bit().constData(), img)) return QString();
    return file;
}

TEST(SizeUndo, EveryStepThatChangesTheSizeComesBackWhole)
{
    qtest::TempDir dir;
    for (const Picture &p : kPictures) {
        const QString file = writePicture(dir, p);
        ASSERT_FALSE(file.isEmpty()) << p.name;
        for (const Operation &op : kOperations) {
            SCOPED_TRACE(std::string(p.name) + ", " + op.name);
            apptest::settingsWith({});
            apptest::Window w;
            PictolApp &app = *w.app;
            app.resize(900, 700);
            app.show();
            QString f = file;
            app.loadDocSlot(f);
            ASSERT_EQ(app.document()->mainLayer()->image().width(), p.width);
            for (int i = 0; i < p.zoomOutSteps; ++i) action(app, "zoomOutBtnClicked()")->trigger();
            const QString name = QString::fromUtf8(p.name);
            op.prepare(app);
            const Seen before = seen(app);
            expectConsistent(app, before, name);
            op.run(app);
            app.toolBar()->button(14)->click();  // the brush: the step is over
            const Seen after = seen(app);
            ASSERT_NE(after.picture, before.picture) << after;
            expectConsistent(app, after, name);
            action(app, "slotEditUndo()")->trigger();
            const Seen undone = seen(app);
            EXPECT_EQ(undone, before) << "undone: " << undone << "\nbefore: " << before;
            expectConsistent(app, undone, name);
            action(app, "slotEditRedo()")->trigger();
            const Seen redone = seen(app);
            EXPECT_EQ(redone, after) << "redone: " << redone << "\nafter: " << after;
            expectConsistent(app, redone, name);
            action(app, "slotEditUndo()")->trigger();
            EXPECT_EQ(seen(app), before);
        }
    }
}

// The Resize and Rotate dialogs open with nothing applied: the picture is
// not marked "(changed)" and leaving asks nothing; once a size is applied it
// is, until that is undone.
TEST(SizeUndo, AnOpenDialogIsNoChange)
{
    qtest::TempDir dir;
    const QString file = writePicture(dir, kPictures[0]);
    const QString mark = QLatin1Char(' ') + messageText(817);
    for (const char *command : {"imageResize()", "imageRotate()"}) {
        SCOPED_TRACE(command);
        apptest::settingsWith({});
        apptest::Window w;
        PictolApp &app = *w.app;
        app.show();
        QString f = file;
        app.loadDocSlot(f);
        action(app, command)->trigger();
        DialogResize *d = resizeDialog(app);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(d->isVisible());
        EXPECT_FALSE(app.windowTitle().endsWith(mark)) << app.windowTitle().toStdString();
        {
            apptest::ModalAnswer none;
            EXPECT_TRUE(app.maySave());
            EXPECT_EQ(none.seen, 0);
        }
        if (std::string(command) == "imageResize()")
            d->form().sbWid->setValue(d->form().sbWid->value() / 2);
        else
            d->form().doubleSpinBoxAngle->setValue(33);
        d->form().pushButton->click();
        EXPECT_TRUE(app.windowTitle().endsWith(mark)) << app.windowTitle().toStdString();
        action(app, "slotEditUndo()")->trigger();
        app.toolBar()->button(14)->click();  // the brush
        EXPECT_FALSE(app.windowTitle().endsWith(mark)) << app.windowTitle().toStdString();
    }
}

// A turn uncovers the corners of the larger canvas: they are black on a
// true-colour picture and index 0 on an indexed one, whatever the
// background colour of the colour panel.
TEST(SizeUndo, RotationLeavesTheUncoveredCornersBlackOrIndexZero)
{
    qtest::TempDir dir;
    struct Case {
        const char *what;
        int picture;         // in kPictures
        bool setBackground;  // a background other than the one at start
        int filter;          // the dialog's resampling: nearest, bilinear, B-spline
    } const cases[] = {
        {"true colour, white background at start", 0, false, 0},
        {"true colour, green background", 0, true, 0},
        {"true colour, green background, bilinear", 0, true, 1},
        {"indexed, background entry 3", 1, true, 0},
        {"indexed, background entry 3, bilinear", 1, true, 1},
    };
    const QRgb green = qRgb(30, 200, 90);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Picture &p = kPictures[c.picture];
        const QString file = writePicture(dir, p);
        ASSERT_FALSE(file.isEmpty());
        apptest::settingsWith({});
        apptest::Window w;
        PictolApp &app = *w.app;
        app.show();
        QString f = file;
        app.loadDocSlot(f);
        Layer *main = app.document()->mainLayer();
        ASSERT_EQ(main->image().width(), p.width);
        PenBrushUtil *panel = app.penBrushPanel();
        if (c.setBackground && p.depth == 24) panel->colorButton()->setBackground(QColor(green));
        if (c.setBackground && p.depth == 8)
            panel->setBgFgIndxCol(1, main->image().color(1), 3, main->image().color(3));
        action(app, "imageRotate()")->trigger();
        DialogResize *d = resizeDialog(app);
        ASSERT_NE(d, nullptr);
        d->form().comboBoxFilter->setCurrentIndex(c.filter);
        d->form().doubleSpinBoxAngle->setValue(33);
        d->form().pushButton->click();
        main = app.document()->mainLayer();
        const PictolImage &img = main->image();
        ASSERT_GT(img.width(), p.width);
        const QPoint corners[] = {{0, 0}, {img.width() - 1, 0}, {0, img.height() - 1}, {img.width() - 1, img.height() - 1}};
        if (p.depth == 24)
            EXPECT_EQ(panel->backgroundColor() | 0xff000000u, c.setBackground ? green : qRgb(255, 255, 255));
        for (const QPoint &q : corners) {
            if (p.depth == 24)
                EXPECT_EQ(img.rgbPixel(q.x(), q.y()) | 0xff000000u, qRgb(0, 0, 0)) << q.x() << "," << q.y();
            else
                EXPECT_EQ(img.pixelIndex(q.x(), q.y()), 0) << q.x() << "," << q.y();
        }
    }
}

}  // namespace

namespace {

// A picture opened after another: the view keeps the zoom it was asked for
// and the colour panel its colours on a true-colour picture (the user's
// drawing colours); on an indexed picture the squares show the new
// picture's own palette entries, the ones its drawing uses.
TEST(SizeUndo, OpenedPictureTakesTheZoomAndColoursItShould)
{
    qtest::TempDir dir;
    const QString rgb = writePicture(dir, kPictures[0]);
    const QString gif = writePicture(dir, kPictures[1]);
    ASSERT_FALSE(rgb.isEmpty());
    ASSERT_FALSE(gif.isEmpty());
    apptest::settingsWith({});
    apptest::Window w;
    PictolApp &app = *w.app;
    app.show();
    QString f = rgb;
    app.loadDocSlot(f);
    action(app, "zoomOutBtnClicked()")->trigger();
    const double zoom = app.canvas()->zoomXValue();
    ASSERT_LT(zoom, 1.0);
    const QRgb green = qRgb(30, 200, 90), red = qRgb(220, 20, 20);
    PenBrushUtil *panel = app.penBrushPanel();
    panel->colorButton()->setBackground(QColor(green));
    panel->colorButton()->setForeground(QColor(red));
    // the GIF: its own entries
    f = gif;
    app.loadDocSlot(f);
    Layer *main = app.document()->mainLayer();
    ASSERT_EQ(main->image().type(), int(kIndexed));
    EXPECT_EQ(app.canvas()->zoomXValue(), zoom);
    const QRgb opaque = 0xff000000u;
    EXPECT_EQ(panel->fgIndex(), main->fgIndex());
    EXPECT_EQ(panel->bgIndex(), main->bgIndex());
    EXPECT_EQ(panel->foregroundColor() | opaque, main->image().color(main->fgIndex()) | opaque);
    EXPECT_EQ(panel->backgroundColor() | opaque, main->image().color(main->bgIndex()) | opaque);
    EXPECT_NE(panel->backgroundColor() | opaque, green);
    // back to a true-colour picture: the user's colours stay
    f = rgb;
    app.loadDocSlot(f);
    main = app.document()->mainLayer();
    const QRgb fg = panel->foregroundColor(), bg = panel->backgroundColor();
    EXPECT_EQ(panel->fgIndex(), -1);
    EXPECT_EQ(main->fgRgb() | opaque, fg | opaque);
    EXPECT_EQ(main->bgRgb() | opaque, bg | opaque);
    // and a true-colour picture after a true-colour one keeps the user's colours
    panel->colorButton()->setBackground(QColor(green));
    panel->colorButton()->setForeground(QColor(red));
    f = rgb;
    app.loadDocSlot(f);
    main = app.document()->mainLayer();
    EXPECT_EQ(panel->foregroundColor() | opaque, red);
    EXPECT_EQ(panel->backgroundColor() | opaque, green);
    EXPECT_EQ(main->fgRgb() | opaque, red);
    EXPECT_EQ(main->bgRgb() | opaque, green);
    EXPECT_EQ(app.canvas()->zoomXValue(), zoom);
}

}  // namespace

namespace {

// A change of the picture that keeps its size (colours inverted, and that
// undone) at a zoom other than 1: the rulers stay as long as the view's
// contents, their numbers on the picture.
TEST(SizeUndo, RulersKeepTheirLengthThroughOtherChanges)
{
    qtest::TempDir dir;
    const Picture &p = kPictures[0];
    const QString file = writePicture(dir, p);
    ASSERT_FALSE(file.isEmpty());
    apptest::settingsWith({});
    apptest::Window w;
    PictolApp &app = *w.app;
    app.resize(900, 700);
    app.show();
    QString f = file;
    app.loadDocSlot(f);
    for (int i = 0; i < p.zoomOutSteps; ++i) action(app, "zoomOutBtnClicked()")->trigger();
    ASSERT_LT(app.canvas()->zoomXValue(), 1.0);
    const QString name = QString::fromUtf8(p.name);
    const Seen before = seen(app);
    expectConsistent(app, before, name);
    app.slotColorInvertAll();
    const Seen inverted = seen(app);
    expectConsistent(app, inverted, name);
    EXPECT_EQ(inverted.numbersY, before.numbersY);
    app.toolBar()->button(20)->click();  // a quarter turn
    const Seen turned = seen(app);
    expectConsistent(app, turned, name);
    app.toolBar()->button(20)->click();
    app.toolBar()->button(20)->click();
    app.toolBar()->button(20)->click();
    expectConsistent(app, seen(app), name);
    for (int i = 0; i < 4; ++i) action(app, "slotEditUndo()")->trigger();
    action(app, "slotEditUndo()")->trigger();
    const Seen undone = seen(app);
    expectConsistent(app, undone, name);
    EXPECT_EQ(undone, before) << "undone: " << undone << "\nbefore: " << before;
}

}  // namespace
