// Guide lines on a real view's viewport, checked in grabbed pixels: size
// and length, the length following the view, the colours following the
// parity of the second, and removal with the guide.
#include "tools_fixture.h"

#include "canvasview.h"
#include "guide.h"

#include <QtWidgets/QApplication>

namespace {

// Initialising this variable registers the environment before main starts the tests. GoogleTest
// takes ownership of the object, so nothing here may delete it.
const auto *const guideEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

// The tests share this value and nothing resets it. The size test needs an even second: it finds 0
// when it runs first and 1700000004 when it runs after the colour test.
long long fakeSeconds = 0;
long long fakeClock() { return fakeSeconds; }

struct GuideFixture {
    GuideFixture() : f(tooltest::indexedBlank(40, 30))
    {
        // The clock belongs to the class and not to one guide, so it is replaced before any guide
        // exists; the destructor passes nullptr when the fixture goes.
        Guide::setClock(fakeClock);
        view = std::make_unique<PictolView>(nullptr, f.doc.get());
        // Without scroll bars and a frame the viewport fills the whole view, so the 180 x 120 set
        // below is also the length the guides are checked against.
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setFrameShape(QFrame::NoFrame);
        view->resize(180, 120);
        view->show();
        emit f.doc->newDocSig();
    }
    ~GuideFixture() { Guide::setClock(nullptr); }
    // The guide as it paints itself now.
    static QImage paint(Guide *g)
    {
        g->repaint();
        QApplication::processEvents();
        // grab() renders the guide once more, and RGB32 makes the pixels opaque, so they can be
        // compared with qRgb() values exactly.
        return g->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Declared before the view and so destroyed after it, because the view holds a bare pointer to
    // this document.
    tooltest::DocFixture f;
    std::unique_ptr<PictolView> view;
};

// The counts of red and blue pixels and of other colours in a row or column.
struct Colours {
    int red = 0, blue = 0, other = 0;
};
// `at` is a y for a row and an x for a column, and must lie inside the image. The match is exact,
// so a blended pixel counts as other.
Colours count(const QImage &img, bool row, int at)
{
    Colours c;
    const int n = row ? img.width() : img.height();
    for (int i = 0; i < n; ++i) {
        const QRgb p = row ? img.pixel(i, at) : img.pixel(at, i);
        if (p == qRgb(255, 0, 0))
            ++c.red;
        else if (p == qRgb(0, 0, 255))
            ++c.blue;
        else
            ++c.other;
    }
    return c;
}

TEST(Guide, SizeFollowsTheTypeAndTheView)
{
    GuideFixture g;
    const struct {
        int type;
        bool row;
    } cases[] = {{Guide::Vertical, false}, {Guide::Horizontal, true}};
    for (const auto &c : cases) {
        auto *guide = new Guide(g.view.get(), c.type);
        EXPECT_EQ(guide->parentWidget(), g.view->viewport());
        EXPECT_TRUE(guide->objectName().isEmpty());
        guide->move(c.row ? 0 : 30, c.row ? 20 : 0);
        guide->show();
        QImage img = GuideFixture::paint(guide);
        const QSize want = c.row ? QSize(180, 2) : QSize(2, 120);
        EXPECT_EQ(guide->size(), want) << c.type;
        img = GuideFixture::paint(guide);
        ASSERT_EQ(img.size(), want) << c.type;
        // the line lies along the first row or column, dotted in two colours
        const Colours first = count(img, c.row, 0);
        EXPECT_GT(first.red, 10) << c.type;
        EXPECT_GT(first.blue, 10) << c.type;
        EXPECT_EQ(first.other, 0) << c.type;
        EXPECT_GT(first.red, first.blue) << "red dots over blue in an even second";
        // a longer view makes a longer guide at the next repaint
        g.view->resize(c.row ? 230 : 180, c.row ? 120 : 95);
        // The guide takes its new length while it repaints, so this image is dropped and the next
        // one is measured.
        img = GuideFixture::paint(guide);
        img = GuideFixture::paint(guide);
        EXPECT_EQ(img.size(), c.row ? QSize(230, 2) : QSize(2, 95)) << c.type;
        EXPECT_EQ(count(img, c.row, 0).other, 0) << c.type;
        // Both cases share one view, so the size the next case expects is put back.
        g.view->resize(180, 120);
        delete guide;
    }
}

TEST(Guide, ColoursSwapWithTheParityOfTheSecond)
{
    GuideFixture g;
    auto *guide = new Guide(g.view.get(), Guide::Horizontal);
    guide->show();
    fakeSeconds = 1700000000;
    GuideFixture::paint(guide);
    const QImage even = GuideFixture::paint(guide);
    fakeSeconds = 1700000003;
    const QImage odd = GuideFixture::paint(guide);
    fakeSeconds = 1700000004;
    const QImage evenAgain = GuideFixture::paint(guide);
    ASSERT_EQ(even.size(), odd.size());
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    int swapped = 0;
    for (int x = 0; x < even.width(); ++x) {
        const QRgb a = even.pixel(x, 0), b = odd.pixel(x, 0);
        EXPECT_TRUE((a == red && b == blue) || (a == blue && b == red)) << x;
        swapped += a != b;
    }
    EXPECT_EQ(swapped, even.width());
    EXPECT_EQ(evenAgain, even);
    delete guide;
}

TEST(Guide, DeletingRemovesItFromTheViewport)
{
    GuideFixture g;
    auto *a = new Guide(g.view.get(), Guide::Vertical);
    auto *b = new Guide(g.view.get(), Guide::Horizontal);
    a->show(), b->show();
    EXPECT_EQ(g.view->viewport()->findChildren<Guide *>().size(), 2);
    delete a;
    const QList<Guide *> left = g.view->viewport()->findChildren<Guide *>();
    // front() needs a non-empty list, hence ASSERT. The remaining guide is a child of the viewport
    // and is deleted with it.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.front(), b);
    EXPECT_EQ(left.front()->type(), Guide::Horizontal);
}

}  // namespace
