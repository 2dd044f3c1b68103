// The pen, brush and colour panel on the offscreen platform: the line width
// and its pen, the read-out's 1-based bottom-up coordinates, selection size
// and colour, the colour squares' geometry, clicks, swap, palette numbers
// and the shared palette entry, each watched through its signals.
#include "app_test_support.h"

#include "brushlist.h"
#include "colordialog.h"
#include "docfile.h"
#include "layer.h"
#include "penbrushutil.h"
#include "pictolimage.h"
#include "pictoldoc.h"
#include "selecttool.h"
#include "toolpanels.h"

#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLayout>
#include <QtWidgets/QSpinBox>

#include <memory>

namespace {

// A log of the colour button's signals in the order they came.
struct Log {
    // Each connection appends one line in emission order, so a test can compare the whole sequence
    // and also catch an extra or a missing signal.
    explicit Log(ColorChangeBtn *b)
    {
        // The mask drops the alpha byte that qRgb sets to ff, so qRgb(0, 0, 90) is logged as
        // "00005a".
        auto rgb = [](QRgb c) { return QString::asprintf("%06x", c & 0xffffff).toStdString(); };
        // The inner lambda copies name and rgb because it runs long after the constructor has
        // returned; capturing them by reference would leave it with dangling references.
        auto colour = [&](void (ColorChangeBtn::*signal)(QRgb), const std::string &name) {
            QObject::connect(b, signal, &context, [=, this](QRgb c) { lines.push_back(name + " " + rgb(c)); });
        };
        auto index = [&](void (ColorChangeBtn::*signal)(int), const std::string &name) {
            QObject::connect(b, signal, &context, [=, this](int i) { lines.push_back(name + " " + std::to_string(i)); });
        };
        colour(&ColorChangeBtn::fgChanged, "fg");
        colour(&ColorChangeBtn::bgChanged, "bg");
        index(&ColorChangeBtn::fgChangedIndx, "fgIndx");
        index(&ColorChangeBtn::bgChangedIndx, "bgIndx");
        index(&ColorChangeBtn::setColorSigIndx, "pos");
        colour(&ColorChangeBtn::setColorSig, "entry");
        colour(&ColorChangeBtn::setCurrentColor, "chooser");
    }
    QObject context;  // the connections end with the log
    std::vector<std::string> lines;
};

// sendEvent delivers at once and doesn't take ownership, so the event may live on the stack and
// the log is complete when this returns. The same point serves as local and global position.
void click(QWidget *w, QPoint p, QEvent::Type type = QEvent::MouseButtonPress)
{
    QMouseEvent e(type, QPointF(p), QPointF(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

struct Panel {
    // The settings must be in place before this runs, which is why the tests call settingsWith
    // first. CommonProp is created here because the line width test reads its thick lines check
    // box through instance().
    Panel()
    {
        CommonProp::create(&parent, "commonProp");
        panel = std::make_unique<PenBrushUtil>(&parent, "colorPos", &doc);
        button = panel->colorButton();
    }
    QWidget parent;
    PictolDoc doc{nullptr};
    // Declared after parent and doc, so it is destroyed before them; it was given pointers to
    // both.
    std::unique_ptr<PenBrushUtil> panel;
    // Borrowed from the panel and valid only as long as the panel lives.
    ColorChangeBtn *button;
};

// A line size of 1 becomes a pen of width 0, Qt's cosmetic pen, which stays one pixel wide under
// scaling; from 2 up the pen has the size itself. Thick lines are possible at size 1 alone.
TEST(PenBrushSet, LineWidthPenAndThickLines)
{
    apptest::settingsWith({});
    Panel p;
    QSpinBox *box = p.panel->penBrush()->lineSizeBox();
    EXPECT_EQ(box->objectName(), "line size widget");
    EXPECT_EQ(box->minimum(), 1);
    EXPECT_EQ(box->maximum(), 999);
    EXPECT_EQ(p.panel->penBrush()->brushBox()->text(), messageText(722));
    EXPECT_EQ(p.panel->penBrush()->brushBox()->focusPolicy(), Qt::NoFocus);
    // The spy is attached before initPenBrush so that the first pen is counted too.
    QSignalSpy pens(p.panel.get(), &PenBrushUtil::lineSizeChg);
    // the first pen: width 0, thick lines possible
    p.panel->initPenBrush();
    // Fatal on failure, since last() on an empty spy is not valid.
    ASSERT_EQ(pens.count(), 1);
    EXPECT_EQ(pens.last().at(0).value<QPen>().width(), 0);
    // Every value differs from the one before it, as a spin box doesn't signal an unchanged value
    // and last() would then give an old pen. 1 comes back after 5 and after 2 to see the check box
    // enabled again, and 999 comes last because the step test below starts from it.
    struct Case {
        int value, width;
        bool thick;
    } const cases[] = {{5, 5, false}, {1, 0, true}, {2, 2, false}, {1, 0, true}, {999, 999, false}};
    for (const Case &c : cases) {
        box->setValue(c.value);
        const QPen pen = pens.last().at(0).value<QPen>();
        EXPECT_EQ(pen.width(), c.width) << c.value;
        EXPECT_EQ(pen.color(), QColor(Qt::white));
        EXPECT_EQ(pen.style(), Qt::SolidLine);
        EXPECT_EQ(pen.capStyle(), Qt::RoundCap);
        EXPECT_EQ(pen.joinStyle(), Qt::BevelJoin);
        EXPECT_EQ(CommonProp::instance()->cbThickLines->isEnabled(), c.thick) << c.value;
        EXPECT_EQ(p.panel->lineSize(), c.value);
    }
    // the keys' steps stop at the box's ends
    p.panel->increaseLineSize();
    EXPECT_EQ(p.panel->lineSize(), 999);
    box->setValue(1);
    p.panel->decreaseLineSize();
    EXPECT_EQ(p.panel->lineSize(), 1);
    p.panel->increaseLineSize();
    EXPECT_EQ(pens.last().at(0).value<QPen>().width(), 2);
    // the brush switch reaches the brush library
    const bool on = PictolBrushList::instance()->customBrushOn();
    p.panel->toggleBrush();
    // The brush list is a shared instance, so the test compares with the state it found and
    // toggles twice to leave it as it was.
    EXPECT_EQ(PictolBrushList::instance()->customBrushOn(), !on);
    p.panel->toggleBrush();
    EXPECT_EQ(PictolBrushList::instance()->customBrushOn(), on);
}

TEST(CoordsWidget, PositionsSelectionAndColour)
{
    apptest::settingsWith({{SK_FIRST_PALETTE_COLOR, 1}});
    CoordsWidget c(nullptr, "coords widget");
    EXPECT_EQ(c.frameStyle(), QFrame::StyledPanel | QFrame::Sunken);
    ASSERT_NE(c.findChild<QLayout *>(QStringLiteral("cordsWidLayout")), nullptr);
    EXPECT_EQ(c.findChild<QLayout *>(QStringLiteral("cordsWidLayout"))->spacing(), 1);
    // The height of 100 is what turns the rows round: a shown y is 100 - y, a shown x is x + 1.
    c.setArea(QRect(0, 0, 50, 100));
    // The order matters. (49, 50) leaves "50" and "50", since 49 + 1 = 50 and 100 - 50 = 50, and
    // the three points after it lie just outside the area, so they must leave those texts
    // standing. Without the range check, (50, 10) would show "51" and "90".
    struct Case {
        int x, y;
        const char *xText, *yText;
    } const cases[] = {{0, 99, "1", "1"},    {0, 0, "1", "100"},  {49, 50, "50", "50"},
                       {50, 10, "50", "50"}, {10, 100, "50", "50"}, {-1, 5, "50", "50"}};
    for (const Case &k : cases) {
        c.showCoords(k.x, k.y);
        EXPECT_EQ(c.xText().toStdString(), k.xText) << k.x << "," << k.y;
        EXPECT_EQ(c.yText().toStdString(), k.yText) << k.x << "," << k.y;
    }
    // colours: i is the palette index + 1
    c.setRGB(10, 20, 30, 1);
    // The number shown is i - 1 plus the first-colour setting: 1 - 1 + 1 = 1 here, and 256 - 1 + 0
    // = 255 further down. An i of 0 means no palette entry and drops the prefix.
    EXPECT_EQ(c.infoText(), "1-RGB(10,20,30)");
    c.setRGB(200, 100, 0, 0);
    EXPECT_EQ(c.infoText(), "RGB(200,100,0)");
    // Changed while the widget exists: the next setRGB has to use the new base.
    apptest::settingsWith({{SK_FIRST_PALETTE_COLOR, 0}});
    c.setRGB(1, 2, 3, 256);
    EXPECT_EQ(c.infoText(), "255-RGB(1,2,3)");
    // a selection: its size, and its bottom-left corner into the selection panel
    SelectProp select(nullptr, "SelectToolProp");
    c.setSelectProp(&select);
    c.showSelection(QRect(5, 10, 30, 20));
    EXPECT_EQ(c.infoText(), "30x20");
    // The left edge 5 is shown as 6. The bottom row is 10 + 20 - 1 = 29, which counts from below
    // as 100 - 29 = 71.
    EXPECT_EQ(select.sbX->value(), 6);
    EXPECT_EQ(select.sbY->value(), 71);
    c.clearSelection();
    EXPECT_TRUE(c.infoText().isEmpty());
}

TEST(ColorChangeBtn, GeometryAndNumberColours)
{
    apptest::settingsWith({});
    Panel p;
    EXPECT_EQ(p.button->minimumSize(), QSize(80, 60));
    // The squares keep their size and move with the middle of the widget: the foreground's left is
    // width / 2 - 24 and its top is height / 2 - 19, so 120 x 90 gives 36 and 26. The background
    // lies 17 further right and down. The 81 x 61 row checks that odd sizes round down to the
    // places of 80 x 60.
    struct Case {
        QSize size;
        QRect fg, bg;
        QPoint swap;
    } const cases[] = {{{80, 60}, {16, 11, 35, 25}, {33, 28, 35, 25}, {55, 11}},
                       {{120, 90}, {36, 26, 35, 25}, {53, 43, 35, 25}, {75, 26}},
                       {{81, 61}, {16, 11, 35, 25}, {33, 28, 35, 25}, {55, 11}}};
    ColorChangeBtn b(nullptr, "ColorChangeBtn");
    for (const Case &c : cases) {
        b.resize(c.size);
        EXPECT_EQ(b.foregroundRect(), c.fg) << c.size.width();
        EXPECT_EQ(b.backgroundRect(), c.bg) << c.size.width();
        EXPECT_EQ(b.swapRect().topLeft(), c.swap) << c.size.width();
        EXPECT_EQ(b.swapRect().size(), QSize(16, 16));
    }
    // The expected colours follow the plain mean of the channels, with the turn at 127: a sum of
    // 380 gets white, 381 gets black. (255, 100, 25) and its mirror both add up to 380; the usual
    // luminance weights would rate the first at about 138 and so tell the two apart.
    struct Shade {
        QRgb square;
        QColor number;
    } const shades[] = {{qRgb(0, 0, 0), Qt::white},       {qRgb(127, 127, 126), Qt::white},
                        {qRgb(127, 127, 127), Qt::black}, {qRgb(255, 100, 25), Qt::white},
                        {qRgb(25, 100, 255), Qt::white},  {qRgb(255, 255, 0), Qt::black}};
    for (const Shade &s : shades) EXPECT_EQ(ColorChangeBtn::numberColour(s.square), s.number) << s.square;
}

// The numbers show on indexed colours only, in the contrasting colour.
TEST(ColorChangeBtn, PaletteNumbersAndTrueColourLayers)
{
    apptest::settingsWith({{SK_FIRST_PALETTE_COLOR, 1}});
    Panel p;
    ColorChangeBtn *b = p.button;
    b->resize(80, 60);
    // Counts the pixels near colour c inside r, leaving out a margin of 3 pixels for the square's
    // border. The tolerance of 60 a channel takes in the smoothed edges of the digits.
    auto count = [&](QRect r, QRgb c) {
        QImage img(b->size(), QImage::Format_RGB32);
        b->render(&img);
        int n = 0;
        for (int y = r.top() + 3; y <= r.bottom() - 3; ++y)
            for (int x = r.left() + 3; x <= r.right() - 3; ++x) {
                const QRgb p = img.pixel(x, y);
                n += std::abs(qRed(p) - qRed(c)) < 60 && std::abs(qGreen(p) - qGreen(c)) < 60 &&
                     std::abs(qBlue(p) - qBlue(c)) < 60;
            }
        return n;
    };
    // The foreground's index and colour come first, whatever the name suggests. The foreground is
    // dark so that near-white pixels there can only be its number; the background colour would
    // itself count as near white, but the foreground covers it where the squares overlap.
    b->setBgFgIndxCol(7, qRgb(0, 0, 90), 2, qRgb(250, 240, 200));
    const QRect fg = b->foregroundRect();
    EXPECT_GT(count(fg, qRgb(255, 255, 255)), 5);
    // a true-colour layer clears the numbers
    PictolImage image;
    image.create(4, 3, 24);
    Layer layer(image);
    Log log(b);
    p.panel->layerChangedSlot(&layer);
    EXPECT_EQ(b->fgIndx(), -1);
    EXPECT_EQ(b->bgIndx(), -1);
    // The colours are announced again unchanged, before the indices turn to -1.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"fg 00005a", "bg faf0c8", "fgIndx -1", "bgIndx -1"}));
    EXPECT_EQ(count(fg, qRgb(255, 255, 255)), 0);
}

TEST(ColorChangeBtn, ClicksChooseTheTargetAndSwap)
{
    apptest::settingsWith({});
    Panel p;
    ColorChangeBtn *b = p.button;
    b->resize(80, 60);
    b->setBgFgIndxCol(3, qRgb(200, 0, 0), 5, qRgb(0, 0, 150));
    Log log(b);
    // the overlap of the squares is the foreground's
    click(b, QPoint(40, 30));
    // Target 0 is the foreground and 1 the background. At 80 x 60 the squares overlap in x 33 to
    // 50 and y 28 to 35, which holds (40, 30).
    EXPECT_EQ(b->target(), 0);
    click(b, QPoint(60, 45));
    EXPECT_EQ(b->target(), 1);
    // This point is in neither square: the target stays and nothing is signalled.
    click(b, QPoint(2, 2));
    EXPECT_EQ(b->target(), 1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"pos 3", "pos 5"}));
    log.lines.clear();
    click(b, b->swapRect().center());
    // The target is still the background, so the last line gives the index the background has
    // after the swap, 3.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"fg 000096", "bg c80000", "fgIndx 5", "bgIndx 3", "pos 3"}));
    EXPECT_EQ(b->foreground(), qRgb(0, 0, 150));
    EXPECT_EQ(b->background(), qRgb(200, 0, 0));
    // the panel's swap is the same
    p.panel->swapColors();
    EXPECT_EQ(p.panel->foregroundColor(), qRgb(200, 0, 0));
    EXPECT_EQ(p.panel->fgIndex(), 3);
    EXPECT_EQ(p.panel->bgIndex(), 5);
}

TEST(ColorChangeBtn, PaletteClicksPickedColoursAndTheChooser)
{
    apptest::settingsWith({});
    Panel p;
    ColorChangeBtn *b = p.button;
    b->resize(80, 60);
    b->setBgFgIndxCol(1, qRgb(10, 0, 0), 2, qRgb(0, 20, 0));
    Log log(b);
    QSignalSpy entry(p.panel.get(), &PenBrushUtil::setColorSig);
    // a palette cell for the target only
    p.panel->setColorSlot(qRgb(0, 0, 30), 6);
    // No square was clicked yet, so the target is the foreground. A palette click announces the
    // index but not the colour, unlike the picked colour below.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"fgIndx 6", "chooser 00001e"}));
    EXPECT_EQ(b->foreground(), qRgb(0, 0, 30));
    EXPECT_EQ(b->background(), qRgb(0, 20, 0));
    // a colour picked in the view keeps the index
    log.lines.clear();
    // At 80 x 60 this is (65, 50), clear of the overlap, so the background becomes the target. The
    // log is emptied afterwards to drop the click's own line.
    click(b, b->backgroundRect().bottomRight() - QPoint(2, 2));
    log.lines.clear();
    p.panel->setColorSlot(qRgb(40, 40, 40));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"bg 282828", "bgIndx 2", "chooser 282828"}));
    // the chooser's live colour goes to the target and into the palette entry
    log.lines.clear();
    // Emitting the dialog's signal stands in for a user choosing a colour; the dialog isn't
    // opened.
    emit b->colorDialog()->colorChg(qRgb(1, 2, 3));
    EXPECT_EQ(b->background(), qRgb(1, 2, 3));
    EXPECT_EQ(b->foreground(), qRgb(0, 0, 30));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"bg 010203", "bgIndx 2", "entry 010203"}));
    // The spy has run since the start, so a count of 1 also shows that the palette click and the
    // picked colour left the entry alone.
    ASSERT_EQ(entry.count(), 1);
    EXPECT_EQ(entry.last().at(0).value<QRgb>(), qRgb(1, 2, 3));
    EXPECT_TRUE(entry.last().at(1).toBool());

    // a shared entry: a palette click and the chooser set both squares
    b->setBgFgIndxCol(4, qRgb(9, 9, 9), 4, qRgb(9, 9, 9));
    log.lines.clear();
    p.panel->setColorSlot(qRgb(50, 60, 70), 4);
    EXPECT_EQ(b->foreground(), qRgb(50, 60, 70));
    EXPECT_EQ(b->background(), qRgb(50, 60, 70));
    // The background is still the target, yet the foreground is set first, and the chooser is told
    // once for each square.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"fgIndx 4", "chooser 323c46", "bgIndx 4", "chooser 323c46"}));
    emit b->colorDialog()->colorChg(qRgb(80, 90, 100));
    EXPECT_EQ(b->foreground(), qRgb(80, 90, 100));
    EXPECT_EQ(b->background(), qRgb(80, 90, 100));
}

TEST(ColorChangeBtn, RefreshClearsIndicesNotAboveN)
{
    apptest::settingsWith({});
    // With the indices 3 and 5, both are cleared together up to n = 3 and both stay from n = 4 on,
    // even though 5 is above 4.
    struct Case {
        int n;
        bool cleared;
    } const cases[] = {{0, true}, {3, true}, {4, false}, {5, false}, {6, false}, {-1, true}};
    Panel p;
    for (const Case &c : cases) {
        p.button->setBgFgIndxCol(3, qRgb(1, 1, 1), 5, qRgb(2, 2, 2));
        // Made after the colours are set, so it holds the signals of refresh alone, and ended with
        // each round, so that no connection writes to an earlier log.
        Log log(p.button);
        p.button->refresh(c.n);
        EXPECT_EQ(p.button->fgIndx(), c.cleared ? -1 : 3) << c.n;
        EXPECT_EQ(p.button->bgIndx(), c.cleared ? -1 : 5) << c.n;
        // Four signals come whether or not the indices were cleared.
        EXPECT_EQ(log.lines.size(), 4u);
    }
}

// The read-out follows the layers: the main layer's area, a selection's size.
TEST(PenBrushUtil, LayerChangesFeedTheReadOut)
{
    apptest::settingsWith({});
    Panel p;
    newDocument(p.doc, 40, 30, 8, qRgb(255, 255, 255), 4);
    CoordsWidget *c = p.panel->coordsWidget();
    p.panel->layerChangedSlot(p.doc.mainLayer());
    // The last column and row of 40 x 30: 39 + 1 = 40 and 30 - 29 = 1.
    p.panel->showCoords(39, 29);
    EXPECT_EQ(c->xText(), "40");
    EXPECT_EQ(c->yText(), "1");
    p.panel->showCoords(40, 29);
    // Column 40 is outside, so the old text stays; it would otherwise read 41.
    EXPECT_EQ(c->xText(), "40");
    // an indexed layer keeps the palette numbers
    p.button->setBgFgIndxCol(1, qRgb(0, 0, 0), 0, qRgb(255, 255, 255));
    p.panel->layerChangedSlot(p.doc.mainLayer());
    EXPECT_EQ(p.panel->fgIndex(), 1);
    // a floating selection shows its size until the main layer is current again
    PictolImage part;
    part.create(10, 8, 8);
    Layer selection(part, 5, 6, nullptr, 1);
    p.panel->layerChangedSlot(&selection);
    EXPECT_EQ(c->infoText(), "10x8");
    // Colour and size share one text, so the size that follows has to replace this.
    p.panel->setRGB(1, 2, 3, 0);
    p.panel->showSizeSlot(QRect(0, 0, 3, 4));
    EXPECT_EQ(c->infoText(), "3x4");
    p.panel->clearSizeSlot();
    EXPECT_TRUE(c->infoText().isEmpty());
    // Puts a size back in the read-out, so that the main layer has something to clear.
    p.panel->layerChangedSlot(&selection);
    p.panel->layerChangedSlot(p.doc.mainLayer());
    EXPECT_TRUE(c->infoText().isEmpty());
    // No expectation follows: the check is that a null layer is accepted without a crash.
    p.panel->layerChangedSlot(nullptr);
}

}  // namespace

namespace {

// In the window: the chooser's colour goes into the palette entry of the
// foreground square and no other.
TEST(PenBrushWindow, ChooserColourGoesIntoThePaletteEntry)
{
    apptest::settingsWith({});
    apptest::Window w;
    PictolApp &app = *w.app;
    PictolDoc &doc = *app.document();
    newDocument(doc, 20, 10, 8, qRgb(255, 255, 255), 4);
    app.newDocSlot();
    PenBrushUtil *pen = app.penBrushPanel();
    ColorChangeBtn *b = pen->colorButton();
    // The squares start with the colours of their own entries, so the changes seen below come from
    // the chooser.
    b->setBgFgIndxCol(2, doc.mainLayer()->image().colorTable()[2], 1, doc.mainLayer()->image().colorTable()[1]);
    emit pen->setColorSigIndx(2);
    // Nothing was clicked, so the colour goes to the foreground, the first target, and from there
    // through the panel into the document's colour table.
    emit b->colorDialog()->colorChg(qRgb(12, 34, 56));
    EXPECT_EQ(pen->foregroundColor(), qRgb(12, 34, 56));
    EXPECT_EQ(doc.mainLayer()->image().colorTable()[2], qRgb(12, 34, 56));
    EXPECT_NE(doc.mainLayer()->image().colorTable()[1], qRgb(12, 34, 56));
    EXPECT_EQ(pen->fgIndex(), 2);
    EXPECT_EQ(pen->bgIndex(), 1);
}

}  // namespace
