// The rulers and their corner box on the offscreen platform: a ruler is
// painted into an image and read pixel by pixel (ticks, their lengths, the
// pointer and guide triangles); guides are added, removed, dragged along
// with the zoom and dropped beyond the range; the window feeds the rulers
// its view's size, scroll position, pointer and zoom and switches their
// unit from the corner box.
#include "app_test_support.h"

#include "canvasview.h"
#include "docfile.h"
#include "guide.h"
#include "layer.h"
#include "pictoldoc.h"
#include "ruler.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QScrollArea>

namespace {

const auto *const env = ::testing::AddGlobalTestEnvironment(new apptest::Environment);

bool dark(const QImage &img, int x, int y) { return qGray(img.pixel(x, y)) < 60; }
bool blue(const QImage &img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}

// A tick: where it stands along the ruler and the first row (column on a
// vertical ruler) it covers across it.
struct Tick {
    int at, start;
    bool operator==(const Tick &o) const { return at == o.at && start == o.start; }
};

// The ticks of a painted ruler, read along its edge next to the view and
// followed inwards while dark.
std::vector<Tick> ticks(const Ruler &r, const QImage &img)
{
    const int T = Ruler::rulerThickness();
    const bool h = r.orientation() == 1;
    const int length = h ? img.width() : img.height();
    std::vector<Tick> out;
    for (int a = 0; a < length; ++a) {
        auto at = [&](int across) { return h ? dark(img, a, across) : dark(img, across, a); };
        if (!at(T - 1)) continue;
        int s = T - 1;
        while (s > 0 && at(s - 1)) --s;
        out.push_back({a, s});
    }
    return out;
}

QImage paint(Ruler &r)
{
    QImage img(r.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    r.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// A horizontal ruler of the given length over a picture as long, with a
// font small enough to leave the tick rows free.
struct Fixture {
    explicit Fixture(int orientation = 1, int length = 420)
        : ruler(orientation, &view, nullptr)
    {
        QFont f = ruler.font();
        f.setPixelSize(7);
        ruler.setFont(f);
        if (orientation == 1)
            ruler.resize(length, Ruler::rulerThickness());
        else
            ruler.resize(Ruler::rulerThickness(), length);
        ruler.setRange(0, length);
        ruler.setPointerShown(false);
        view.resize(400, 300);
    }
    std::vector<std::string> labels() const
    {
        std::vector<std::string> out;
        for (const Ruler::Label &l : ruler.labels()) out.push_back(l.text.toStdString());
        return out;
    }
    QScrollArea view;
    Ruler ruler;
};

void doubleClick(Ruler &r, int x, int y)
{
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&r, &e);
}

void mouse(Ruler &r, QEvent::Type type, int x, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent e(type, QPointF(x, 5), QPointF(x, 5), button, type == QEvent::MouseMove ? Qt::NoButton : button,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&r, &e);
}

TEST(Ruler, ThicknessAndTickSpansFollowTheInterfaceZoom)
{
    struct Case {
        int zoom, T, small, medium, big;
    } const cases[] = {{100, 30, 25, 23, 20}, {50, 15, 13, 12, 10}, {200, 60, 50, 45, 40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zoom);
        apptest::settingsWith({{SK_INTERFACE_ZOOM, c.zoom}});
        Fixture f;
        EXPECT_EQ(Ruler::rulerThickness(), c.T);
        EXPECT_EQ(f.ruler.height(), c.T);
        EXPECT_EQ(f.ruler.maximumHeight(), c.T);
        // at zoom 1 in pixels, counted up from the bottom of a picture 300
        // high: mark 0 big, mark 1 small, mark 5 medium, mark 10 big
        Fixture v(2);
        EXPECT_EQ(v.ruler.width(), c.T);
        v.ruler.setRange(0, 300);
        v.ruler.setReverse(true);
        const std::vector<Tick> t = ticks(v.ruler, paint(v.ruler));
        ASSERT_GE(t.size(), 11u);
        const size_t last = t.size() - 1;
        EXPECT_EQ(t[last].at, 302);
        EXPECT_EQ(t[last].start, c.big);
        EXPECT_EQ(t[last - 1].start, c.small);
        EXPECT_EQ(t[last - 5].start, c.medium);
        EXPECT_EQ(t[last - 10].start, c.big);
    }
}

// Pixels at zoom 1: a tick every 5 pixels, a medium one every 25 and a
// numbered big one every 50; at 0.25 big ticks alone every 100 screen
// pixels, numbered in picture pixels.
TEST(Ruler, PixelStyleAtZoomOneAndAQuarter)
{
    apptest::settingsWith({});
    Fixture f;
    std::vector<Tick> t = ticks(f.ruler, paint(f.ruler));
    ASSERT_GE(t.size(), 80u);
    EXPECT_LE(t[0].at, 2);
    for (size_t i = 1; i < t.size(); ++i) {
        if (i > 1) {
            EXPECT_EQ(t[i].at - t[i - 1].at, 5) << i;
        }
        EXPECT_EQ(t[i].start, i % 10 == 0 ? 20 : i % 5 == 0 ? 23 : 25) << i;
    }
    EXPECT_EQ(f.labels(), (std::vector<std::string>{"0", "50", "100", "150", "200", "250", "300", "350", "400"}));
    EXPECT_EQ(f.ruler.labels()[1].at, t[10].at);

    f.ruler.setScale(0.25, 1, 1);
    t = ticks(f.ruler, paint(f.ruler));
    ASSERT_EQ(t.size(), 5u);
    for (size_t i = 1; i < t.size(); ++i) {
        EXPECT_EQ(t[i].start, 20);
        if (i > 1) {
            EXPECT_EQ(t[i].at - t[i - 1].at, 100);
        }
    }
    EXPECT_EQ(f.labels(), (std::vector<std::string>{"0", "400", "800", "1200", "1600"}));
}

TEST(Ruler, PixelStyleTableAtItsRowsAndEdges)
{
    apptest::settingsWith({});
    struct Case {
        double zoom;
        bool small, medium, big;
        double distance;
    } const cases[] = {{0.05, false, false, true, 80}, {0.1, false, false, true, 80}, {0.2, false, false, true, 40},
                       {0.3, false, false, true, 20},  {0.5, false, false, true, 20}, {0.7, false, true, true, 10},
                       {1, true, true, true, 5},       {2.9, true, true, true, 5},    {3, true, true, true, 3},
                       {5, true, true, true, 3},       {6, true, true, true, 1}};
    Fixture f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zoom);
        f.ruler.setScale(c.zoom, 4, 1);  // the divisor counts only in the unit styles
        EXPECT_EQ(f.ruler.scale(), c.zoom);
        EXPECT_EQ(f.ruler.smallMarks(), c.small);
        EXPECT_EQ(f.ruler.mediumMarks(), c.medium);
        EXPECT_EQ(f.ruler.bigMarks(), c.big);
        EXPECT_EQ(f.ruler.markDistance(), c.distance);
        EXPECT_EQ(f.ruler.markStep(), 1);
    }
}

// Units: the mark distance from the resolution, the mark step keeping
// marks 5 screen pixels apart, numbers counting units.
TEST(Ruler, UnitStyles)
{
    apptest::settingsWith({});
    struct Case {
        Ruler::MetricStyle style;
        double dpi, zoom;
        int divisor;
        double distance;
        int step, spacing;  // between drawn ticks
        bool small, medium;
        std::vector<std::string> labels;
    } const cases[] = {
        {Ruler::Centimetres, 254, 1, 1, 10, 1, 10, true, true, {"0", "1", "2", "3", "4"}},
        {Ruler::Centimetres, 254, 0.05, 1, 10, 10, 5, false, false, {"0", "10", "20", "30", "40", "50", "60", "70", "80"}},
        {Ruler::Inches, 100, 1, 1, 10, 1, 10, true, true, {"0", "1", "2", "3", "4"}},
        {Ruler::Inches, 0, 2, 2, 10, 1, 10, true, true, {"0", "1", "2", "3", "4"}},
        {Ruler::Inches, 100, 2, 1, 10, 1, 20, true, true, {"0", "1", "2"}},
        {Ruler::Inches, 100, 0.3, 1, 10, 2, 6, false, true, {"0", "2", "4", "6", "8", "10", "12"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " " + std::to_string(c.dpi) + " " + std::to_string(c.zoom));
        Fixture f;
        f.ruler.setStyle(c.style, c.dpi);
        f.ruler.setScale(c.zoom, c.divisor, 1);
        EXPECT_EQ(f.ruler.resolution(), c.dpi == 0 ? 100 : c.dpi);
        EXPECT_DOUBLE_EQ(f.ruler.markDistance(), c.distance);
        EXPECT_EQ(f.ruler.markStep(), c.step);
        EXPECT_EQ(f.ruler.smallMarks(), c.small);
        EXPECT_EQ(f.ruler.mediumMarks(), c.medium);
        const std::vector<Tick> t = ticks(f.ruler, paint(f.ruler));
        ASSERT_GE(t.size(), 3u);
        const int every = c.small ? 1 : c.medium ? 5 : 10;
        EXPECT_EQ(t[2].at - t[1].at, c.spacing * every);
        EXPECT_EQ(f.labels(), c.labels);
    }
}

// The vertical ruler counts from the bottom of the picture with reverse set.
TEST(Ruler, VerticalRulerCountsFromTheBottom)
{
    apptest::settingsWith({});
    Fixture f(2, 200);
    f.ruler.setRange(0, 150);
    f.ruler.setReverse(true);
    paint(f.ruler);
    std::vector<std::pair<int, std::string>> seen;
    for (const Ruler::Label &l : f.ruler.labels()) seen.push_back({l.at, l.text.toStdString()});
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{152, "0"}, {102, "50"}, {52, "100"}, {2, "150"}}));
    const std::vector<Tick> t = ticks(f.ruler, paint(f.ruler));
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back().at, 152);
    EXPECT_EQ(t.back().start, 20);
    EXPECT_EQ(t.back().at - t[t.size() - 2].at, 5);
    // scrolled down by 30 rows the marks move up with the picture
    f.ruler.setOffset(30);
    paint(f.ruler);
    ASSERT_FALSE(f.ruler.labels().empty());
    EXPECT_EQ(f.ruler.labels()[0].at, 122);
    EXPECT_EQ(f.ruler.labels()[0].text, "0");
}

TEST(Ruler, OffsetMovesTheMarksAndThePointer)
{
    apptest::settingsWith({});
    Fixture f;
    f.ruler.setRange(0, 1000);
    paint(f.ruler);
    const int fifty = f.ruler.labels()[1].at;
    f.ruler.setOffset(37);
    paint(f.ruler);
    ASSERT_GE(f.ruler.labels().size(), 2u);
    EXPECT_EQ(f.ruler.labels()[0].text, "50");
    EXPECT_EQ(f.ruler.labels()[0].at, fifty - 37);
    EXPECT_EQ(f.ruler.labels()[1].text, "100");
    EXPECT_EQ(f.ruler.labels()[1].at, fifty + 50 - 37);
    // the black triangle at the pointer, less the offset
    f.ruler.setPointerShown(true);
    f.ruler.setValue(137);
    QImage img = paint(f.ruler);
    EXPECT_TRUE(dark(img, 100, 30 - 8));
    EXPECT_TRUE(dark(img, 95, 30 - 10));
    EXPECT_FALSE(dark(img, 92, 30 - 8));
    EXPECT_FALSE(dark(img, 137, 30 - 8));
}

TEST(Ruler, ValueOutsideTheRangeIsIgnored)
{
    apptest::settingsWith({});
    Fixture f;
    f.ruler.setRange(0, 100);
    for (auto [set, seen] : std::vector<std::pair<int, int>>{{50, 50}, {101, 50}, {-1, 50}, {100, 100}, {0, 0}}) {
        f.ruler.setValue(set);
        EXPECT_EQ(f.ruler.value(), seen) << set;
    }
    // a vertical ruler's triangle points at the row
    Fixture v(2, 200);
    v.ruler.setPointerShown(true);
    v.ruler.setValue(80);
    const QImage img = paint(v.ruler);
    EXPECT_TRUE(dark(img, 30 - 8, 80));
    EXPECT_FALSE(dark(img, 30 - 8, 70));
}

TEST(Ruler, FindGuideWithinThreePixels)
{
    const std::vector<double> list{10, 50};
    struct Case {
        double at;
        int found;
    } const cases[] = {{10, 0}, {13, 0}, {14, -1}, {7, 0}, {6.5, 0}, {6, -1}, {53.9, 1}, {47, 1}, {46, -1}, {30, -1}};
    for (const Case &c : cases) EXPECT_EQ(Ruler::findGuide(list, c.at), c.found) << c.at;
    EXPECT_EQ(Ruler::findGuide({}, 0), -1);
}

TEST(Ruler, DoubleClicksAddAndRemoveGuides)
{
    apptest::settingsWith({});
    Fixture f;
    f.ruler.setOffset(10);
    doubleClick(f.ruler, 30, 5);
    ASSERT_EQ(f.ruler.guides(), (std::vector<double>{40}));
    ASSERT_EQ(f.ruler.guideLines().size(), 1u);
    QPointer<Guide> line = f.ruler.guideLines()[0];
    EXPECT_EQ(line->parentWidget(), f.view.viewport());
    EXPECT_EQ(line->type(), Guide::Vertical);
    // painting places the blue triangle and the line at the viewport column
    QImage img = paint(f.ruler);
    EXPECT_TRUE(blue(img, 30, 30 - 8));
    EXPECT_FALSE(blue(img, 45, 30 - 8));
    EXPECT_EQ(line->pos(), QPoint(30, 0));
    // a second guide, then a double click near the first removes it
    doubleClick(f.ruler, 90, 5);
    doubleClick(f.ruler, 32, 5);
    EXPECT_EQ(f.ruler.guides(), (std::vector<double>{100}));
    EXPECT_TRUE(line.isNull());
    // a vertical ruler makes horizontal lines
    Fixture v(2, 200);
    doubleClick(v.ruler, 5, 60);
    ASSERT_EQ(v.ruler.guideLines().size(), 1u);
    EXPECT_EQ(v.ruler.guideLines()[0]->type(), Guide::Horizontal);
    paint(v.ruler);
    EXPECT_EQ(v.ruler.guideLines()[0]->pos(), QPoint(0, 60));
}

TEST(Ruler, DraggingAGuideAndTheCursors)
{
    apptest::settingsWith({});
    Fixture f;
    std::vector<Qt::CursorShape> shapes;
    int unset = 0;
    QObject::connect(&f.ruler, &Ruler::setCursor, [&](QCursor &c) { shapes.push_back(c.shape()); });
    QObject::connect(&f.ruler, &Ruler::unsetCursor, [&] { ++unset; });
    doubleClick(f.ruler, 40, 5);
    mouse(f.ruler, QEvent::MouseMove, 100);
    EXPECT_EQ(shapes, (std::vector<Qt::CursorShape>{Qt::ArrowCursor}));
    EXPECT_EQ(f.ruler.value(), 100);
    shapes.clear();
    mouse(f.ruler, QEvent::MouseMove, 42);
    EXPECT_EQ(shapes, (std::vector<Qt::CursorShape>{Qt::ArrowCursor, Qt::SizeHorCursor}));
    // a right press drags nothing; a left one on the guide does
    mouse(f.ruler, QEvent::MouseButtonPress, 42, Qt::RightButton);
    mouse(f.ruler, QEvent::MouseMove, 70);
    EXPECT_EQ(f.ruler.guides(), (std::vector<double>{40}));
    mouse(f.ruler, QEvent::MouseButtonPress, 42);
    shapes.clear();
    mouse(f.ruler, QEvent::MouseMove, 120);
    EXPECT_EQ(f.ruler.guides(), (std::vector<double>{120}));
    EXPECT_TRUE(shapes.empty());
    mouse(f.ruler, QEvent::MouseMove, 121);
    EXPECT_EQ(f.ruler.guides(), (std::vector<double>{121}));
    EXPECT_EQ(shapes, (std::vector<Qt::CursorShape>{Qt::SizeHorCursor}));
    mouse(f.ruler, QEvent::MouseButtonRelease, 121);
    mouse(f.ruler, QEvent::MouseMove, 200);
    EXPECT_EQ(f.ruler.guides(), (std::vector<double>{121}));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&f.ruler, &leave);
    EXPECT_EQ(unset, 1);
}

// Guides keep their place on the picture through zooms, go when the
// picture shrinks below them, and all go on request.
TEST(Ruler, GuidesFollowTheZoomAndTheRange)
{
    apptest::settingsWith({});
    Fixture f(1, 400);
    f.ruler.setRange(0, 400);
    doubleClick(f.ruler, 40, 5);
    doubleClick(f.ruler, 100, 5);
    f.ruler.setScale(2, 1, 1);
    EXPECT_EQ(f.ruler.guides(), (std::vector<double>{80, 200}));
    f.ruler.setScale(2, 1, 1);
    EXPECT_EQ(f.ruler.guides(), (std::vector<double>{80, 200}));
    f.ruler.setScale(0.5, 1, 1);
    EXPECT_EQ(f.ruler.guides(), (std::vector<double>{20, 50}));
    f.ruler.setScale(1, 1, 1);
    f.ruler.setRange(0, 90);
    f.ruler.updateGuides(false);
    EXPECT_EQ(f.ruler.guides(), (std::vector<double>{40}));
    EXPECT_EQ(f.ruler.guideLines().size(), 1u);
    f.ruler.setRange(0, 40);
    f.ruler.updateGuides(false);
    EXPECT_EQ(f.ruler.guides(), (std::vector<double>{40}));
    f.ruler.updateGuides(true);
    EXPECT_TRUE(f.ruler.guides().empty());
    EXPECT_TRUE(f.ruler.guideLines().empty());
    EXPECT_TRUE(f.view.viewport()->findChildren<Guide *>().empty());
}

TEST(RulerInfo, ClicksSwitchBetweenPixelsAndTheSystemsUnit)
{
    struct Case {
        int metric;
        std::vector<int> styles;
        std::vector<std::string> texts;
    } const cases[] = {{1, {2, 0, 2}, {"cm", "Pixel", "cm"}}, {0, {1, 0, 1}, {"Inch", "Pixel", "Inch"}}};
    for (const Case &c : cases) {
        apptest::settingsWith({{SK_METRIC_SYSTEM, c.metric}});
        RulerInfo box(nullptr, "rInfo");
        box.resize(30, 30);
        EXPECT_EQ(box.objectName(), "rInfo");
        EXPECT_EQ(box.text(), messageText(713));
        QSignalSpy spy(&box, &RulerInfo::styleChanged);
        std::vector<int> styles;
        std::vector<std::string> texts;
        for (int i = 0; i < 3; ++i) {
            for (Qt::MouseButton b : {Qt::LeftButton}) {
                QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), b, b, Qt::NoModifier);
                QCoreApplication::sendEvent(&box, &e);
            }
            styles.push_back(spy.last().at(0).value<Ruler::MetricStyle>());
            texts.push_back(box.text().toStdString());
        }
        EXPECT_EQ(styles, c.styles);
        EXPECT_EQ(texts, c.texts);
        // the text is drawn at the left
        QImage img(box.size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        box.render(&img);
        int inked = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 15; ++x) inked += dark(img, x, y);
        EXPECT_GT(inked, 5);
    }
}

// The window: the view's size, scroll position and pointer reach the
// rulers; the corner box switches both rulers' unit at the main layer's
// resolution once a layer has been seen; Remove guides clears both.
TEST(RulerWindow, ViewSignalsAndTheCornerBox)
{
    apptest::settingsWith({{SK_METRIC_SYSTEM, 1}});
    apptest::Window w;
    PictolApp &app = *w.app;
    Ruler *h = app.rulerH(), *v = app.rulerV();
    EXPECT_TRUE(v->reverse());
    EXPECT_FALSE(h->reverse());
    EXPECT_EQ(h->endMargin(), 0);
    auto *corner = app.findChild<RulerInfo *>(QStringLiteral("rInfo"));
    ASSERT_NE(corner, nullptr);
    // before any layer the corner switches only itself
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(corner, &press);
    EXPECT_EQ(h->style(), Ruler::Pixels);
    QCoreApplication::sendEvent(corner, &press);

    PictolDoc &doc = *app.document();
    newDocument(doc, 300, 200, 24, qRgb(255, 255, 255), 0);
    doc.mainLayer()->image().setDpi(254000, 127000);
    emit doc.layerChanged(doc.mainLayer());
    PictolView *view = app.canvas();
    emit view->contentsSizeChanged(600, 400);
    EXPECT_EQ(h->maximum(), 600);
    EXPECT_EQ(v->maximum(), 400);
    emit view->viewOffsetChanged(30, 20);
    EXPECT_EQ(h->offset(), 30);
    EXPECT_EQ(v->offset(), 20);
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 70), QPointF(120, 70), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    emit view->mouseMoveSig(&move);
    EXPECT_EQ(h->value(), 120);
    EXPECT_EQ(v->value(), 70);
    app.mouseMoveSlot(nullptr);
    EXPECT_EQ(h->value(), 120);

    QCoreApplication::sendEvent(corner, &press);
    EXPECT_EQ(h->style(), Ruler::Centimetres);
    EXPECT_EQ(v->style(), Ruler::Centimetres);
    EXPECT_EQ(h->resolution(), 254);
    EXPECT_EQ(v->resolution(), 127);
    EXPECT_DOUBLE_EQ(h->markDistance(), 10);
    EXPECT_DOUBLE_EQ(v->markDistance(), 5);
    EXPECT_EQ(h->scale(), view->xScale());
    QCoreApplication::sendEvent(corner, &press);
    EXPECT_EQ(h->style(), Ruler::Pixels);
    EXPECT_EQ(v->style(), Ruler::Pixels);

    // a changed aspect re-reads the resolution
    QCoreApplication::sendEvent(corner, &press);
    doc.mainLayer()->image().setDpi(0, 300000);
    app.slotAspectChanged(1, 1);
    EXPECT_EQ(h->resolution(), 100);
    EXPECT_EQ(v->resolution(), 300);

    // guides: a smaller picture drops those beyond it; Remove guides all
    doubleClick(*h, 200, 5);
    doubleClick(*h, 500, 5);
    doubleClick(*v, 5, 100);
    emit view->contentsSizeChanged(400, 400);
    EXPECT_EQ(h->guides(), (std::vector<double>{230}));
    EXPECT_EQ(v->guides(), (std::vector<double>{120}));
    app.slotRemoveGuides();
    EXPECT_TRUE(h->guides().empty());
    EXPECT_TRUE(v->guides().empty());
}

}  // namespace
