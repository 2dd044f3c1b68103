// The text tool on a real document, draw engine and view, with a font
// bundled with the tests and a font panel that gives the tool its text:
// the rendering (alignments, fill, crop), the layer it inserts (size under
// the document's aspect, place, mask, pixels, undo records, replacement),
// the drag, the right click that merges or drops it, and the refusal when
// every layer slot is taken.
#include "tools_fixture.h"

#include "canvasview.h"
#include "drawhelper.h"
#include "layer.h"
#include "penbrushutil.h"
#include "textfontselect.h"
#include "toolsctrl.h"
#include "writetool.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace {

const auto *const writetoolEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

QFont testFont()
{
    static const int id = QFontDatabase::addApplicationFont(
        QString::fromStdString(qtest::testdataDir() + "/fonts/DejaVuSansMono.ttf"));
    EXPECT_GE(id, 0) << "the bundled font";
    QFont f(QFontDatabase::applicationFontFamilies(id).value(0));
    f.setPixelSize(20);
    return f;
}

// The font panel as the tests fill it.
class FontPanel : public TextFontSelect {
public:
    FontPanel() : TextFontSelect(nullptr, "fontDlg") {}
    void showPanel() override { ++shows; }
    QStringList textLines() const override { return lines; }
    QFont currentFont() const override { return font; }
    QRect textRect(QList<QSize> *sizes) const override
    {
        if (lines.isEmpty()) return QRect();
        const QFontMetrics fm(font);
        int w = 0, h = 0;
        for (const QString &l : lines) {
            const QSize s(fm.horizontalAdvance(l), fm.height());
            if (sizes) sizes->append(s);
            w = std::max(w, s.width()), h += s.height();
        }
        return QRect(0, 0, w, h);
    }
    int alignment() const override { return align; }
    bool backgroundChoice() const override { return lettersAsMask; }
    QStringList lines;
    QFont font = testFont();
    int align = kAlignLeft;
    bool lettersAsMask = true;
    int shows = 0;
};

// The starts of the runs of set pixels in a row of a 1-bit image.
std::vector<int> runStarts(const QImage &mask, int y)
{
    std::vector<int> out;
    bool in = false;
    for (int x = 0; x < mask.width(); ++x) {
        const bool set = maskBitAt(mask, x, y);
        if (set && !in) out.push_back(x);
        in = set;
    }
    return out;
}

int advance() { return QFontMetrics(testFont()).horizontalAdvance(QLatin1Char('|')); }

QImage render(const QStringList &lines, int align)
{
    FontPanel panel;
    panel.lines = lines;
    QList<QSize> sizes;
    const QRect r = panel.textRect(&sizes);
    return renderTextMask(lines, panel.font, r, sizes, align);
}

TEST(WriteTool, AlignmentsPlaceTheLines)
{
    const int a = advance();
    ASSERT_GT(a, 6);
    // bars, so that every glyph is a run of its own; the first line's row
    // near the top of the ink, the second's near its bottom
    const struct {
        const char *name;
        QStringList lines;
        int align;
        std::vector<int> first;  // the first line's bars, in advances from the second's first bar
    } cases[] = {
        {"right", {"||", "||||||"}, TextFontSelect::kAlignRight, {4, 5}},
        {"left", {"||", "||||||"}, TextFontSelect::kAlignLeft, {0, 1}},
        {"unknown as left", {"||", "||||||"}, 5, {0, 1}},
        {"centre", {"||", "||||||"}, TextFontSelect::kAlignCentre, {2, 3}},
        {"fill, one word", {"||", "||||||"}, TextFontSelect::kAlignFill, {0, 1}},
        // three words of one bar share the spare width of 6 advances
        {"fill, three words", {"| | |", "|||||||||"}, TextFontSelect::kAlignFill, {0, 4, 8}},
        {"fill, words of two", {"|| ||  |", "|||||||||||"}, TextFontSelect::kAlignFill, {0, 1, 5, 6, 10}},
    };
    for (const auto &c : cases) {
        const QImage m = render(c.lines, c.align);
        ASSERT_FALSE(m.isNull()) << c.name;
        const std::vector<int> second = runStarts(m, m.height() - 2);
        ASSERT_EQ(int(second.size()), int(c.lines[1].size())) << c.name;
        std::vector<int> first;
        for (int x : runStarts(m, 1)) {
            EXPECT_EQ((x - second[0]) % a, 0) << c.name << " bar at " << x;
            first.push_back((x - second[0]) / a);
        }
        EXPECT_EQ(first, c.first) << c.name;
    }
    // six words share six advances of spare width in five gaps: word k
    // starts 6a * k / 5 (integer division) after the end of the words before
    const QImage m = render({"| | | | | |", "||||||||||||"}, TextFontSelect::kAlignFill);
    const std::vector<int> second = runStarts(m, m.height() - 2);
    ASSERT_EQ(second.size(), 12u);
    std::vector<int> first, want;
    for (int x : runStarts(m, 1)) first.push_back(x - second[0]);
    for (int k = 0; k < 6; ++k) want.push_back(6 * a * k / 5 + k * a);
    EXPECT_EQ(first, want);
}

// The baselines: each line moves the baseline down by its height less the
// font's descent. With the font panel's line boxes (the line's size plus 2
// in width and one descent in height) three lines follow each other at the
// font's height, not at the box height.
TEST(WriteTool, LinesFollowAtTheirHeightLessTheDescent)
{
    const QFont font = testFont();
    const QFontMetrics fm(font);
    ASSERT_GT(fm.descent(), 0);
    const QStringList lines{"-", "-", "-"};
    QList<QSize> sizes;
    int w = 0, h = 0;
    for (const QString &l : lines) {
        const QSize box = fm.size(0, l) + QSize(2, fm.descent());
        sizes.append(box);
        w = std::max(w, box.width()), h += box.height();
    }
    const QImage m = renderTextMask(lines, font, QRect(0, 0, w, h), sizes, TextFontSelect::kAlignLeft);
    ASSERT_FALSE(m.isNull());
    // the first row of each dash
    std::vector<int> tops;
    bool in = false;
    for (int y = 0; y < m.height(); ++y) {
        bool set = false;
        for (int x = 0; x < m.width() && !set; ++x) set = maskBitAt(m, x, y);
        if (set && !in) tops.push_back(y);
        in = set;
    }
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_EQ(tops[1] - tops[0], sizes[1].height() - fm.descent());
    EXPECT_EQ(tops[2] - tops[1], sizes[2].height() - fm.descent());
}

TEST(WriteTool, RenderingIsCroppedToTheInk)
{
    const QImage m = render({" |  ", "", "  |"}, TextFontSelect::kAlignLeft);
    ASSERT_FALSE(m.isNull());
    EXPECT_EQ(m.depth(), 1);
    const int a = advance();
    // the bars of the first and the third line, one advance apart
    EXPECT_EQ(runStarts(m, 0), std::vector<int>{0});
    EXPECT_EQ(runStarts(m, m.height() - 1), std::vector<int>{a});
    auto columnSet = [&](int x) {
        for (int y = 0; y < m.height(); ++y)
            if (maskBitAt(m, x, y)) return true;
        return false;
    };
    EXPECT_TRUE(columnSet(0));
    EXPECT_TRUE(columnSet(m.width() - 1));
    // nothing inked, nothing rendered
    EXPECT_TRUE(render({"   "}, TextFontSelect::kAlignLeft).isNull());
    EXPECT_TRUE(render({}, TextFontSelect::kAlignLeft).isNull());
}

// A document of w x h with a draw engine following the current layer, a
// view on it and the tool with the test panel, driven through a controller.
struct TextFixture {
    explicit TextFixture(const PictolImage &img)
        : f(img), helper(f.doc.get(), f.draw.get()), ctrl(&helper, f.doc.get(), f.draw.get())
    {
        QObject::connect(f.doc.get(), &PictolDoc::layerChanged, f.draw.get(), &PictolDraw::layerChangedSlot);
        QObject::connect(f.doc.get(), &PictolDoc::putUndoStackSig,
                         [this](Layer *, LayerChangeType t) { undo.push_back(int(t)); });
        f.draw->setFgColorIndx(2);
        f.draw->setFgColor(qRgb(200, 30, 90));
        f.draw->setBgColorIndx(0);
        view = std::make_unique<PictolView>(nullptr, f.doc.get());
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setFrameShape(QFrame::NoFrame);
        view->resize(120, 90);
        view->show();
        emit f.doc->newDocSig();
        pen = std::make_unique<PenBrushUtil>(nullptr, "colorPos", f.doc.get());
        pen->setBgFgIndxCol(2, qRgb(200, 30, 90), 0, qRgb(255, 255, 255));
        tool = std::make_unique<WriteTool>(nullptr, 1, &helper, f.doc.get(), view.get(), pen.get(), nullptr);
        panel = new FontPanel;
        tool->setFontPanel(panel);
        panel->lines = {"|| |"};
        ctrl.setTool(tool.get());
    }
    void mouse(QEvent::Type t, int x, int y, Qt::MouseButton b = Qt::LeftButton)
    {
        const Qt::MouseButtons held = t == QEvent::MouseButtonRelease || t == QEvent::MouseMove ? Qt::MouseButtons() : b;
        QMouseEvent e(t, QPointF(x, y), QPointF(x, y), t == QEvent::MouseMove ? Qt::NoButton : b,
                      t == QEvent::MouseMove && dragging ? Qt::MouseButtons(Qt::LeftButton) : held, {});
        if (t == QEvent::MouseButtonPress) ctrl.mousePressSlot(&e);
        else if (t == QEvent::MouseButtonRelease) ctrl.mouseReleaseSlot(&e);
        else ctrl.mouseMoveSlot(&e);
    }
    Layer *current() const { return f.doc->currentLayer(); }
    std::vector<int> takeUndo()
    {
        std::vector<int> out;
        out.swap(undo);
        return out;
    }
    tooltest::ServicesScope services;
    tooltest::DocFixture f;
    DrawHelper helper;
    ToolsCtrl ctrl;
    std::unique_ptr<PictolView> view;
    std::unique_ptr<PenBrushUtil> pen;
    std::unique_ptr<WriteTool> tool;
    FontPanel *panel = nullptr;
    std::vector<int> undo;
    bool dragging = false;
};

TEST(WriteTool, ActivationShowsThePanel)
{
    TextFixture t(tooltest::indexedBlank(200, 150));
    EXPECT_EQ(t.panel->shows, 1);
    EXPECT_EQ(t.tool->kind(), 1);
    EXPECT_EQ(t.tool->cursor().shape(), Qt::CrossCursor);
    EXPECT_FALSE(t.tool->currentIcon().isNull());
    EXPECT_EQ(t.tool->fontPanel()->objectName(), QStringLiteral("fontDlg"));
    t.panel->show();
    emit t.panel->closeSig();
    EXPECT_TRUE(t.panel->isHidden());
    EXPECT_FALSE(t.tool->isActive());
}

TEST(WriteTool, InsertPlacesAFloatingTextLayer)
{
    const struct {
        const char *name;
        bool lettersAsMask;
        double ax, ay;
    } cases[] = {{"letters as mask", true, 1, 1}, {"whole rectangle", false, 1, 1}, {"aspect 2 x 1", true, 2, 1}};
    for (const auto &c : cases) {
        TextFixture t(tooltest::indexedBlank(200, 150));
        t.f.doc->setAspectRatio(c.ax, c.ay);
        t.view->setContentsPos(30, 20);
        const QRect visible = t.view->visibleImageRect();
        ASSERT_EQ(visible.topLeft(), QPoint(30, 20)) << c.name;
        t.panel->lettersAsMask = c.lettersAsMask;
        const QImage text = render(t.panel->lines, t.panel->align);
        t.panel->insertBtnClicked();
        ASSERT_EQ(t.f.doc->layerCount(), 2) << c.name;
        Layer *l = t.current();
        EXPECT_NE(l, t.f.doc->mainLayer());
        EXPECT_TRUE(t.f.doc->hasSelection());
        EXPECT_EQ(t.takeUndo(), std::vector<int>{kChangeNewLayer}) << c.name;
        // the text at the visible picture's top-left, its size divided by the aspect
        EXPECT_EQ(l->rect(), QRect(30, 20, int(text.width() / c.ax), int(text.height() / c.ay))) << c.name;
        // the whole rectangle belongs to a layer without the letters as mask
        bool full = true;
        for (int y = 0; y < l->rect().height() && l->hasMask(); ++y)
            for (int x = 0; x < l->rect().width(); ++x) full = full && maskBitAt(l->mask(), x, y);
        EXPECT_EQ(full, !c.lettersAsMask) << c.name;
        if (c.ax != 1) continue;
        // letters in the foreground index, the rest in the background
        int fg = 0, bg = 0, wrong = 0;
        for (int y = 0; y < text.height(); ++y)
            for (int x = 0; x < text.width(); ++x) {
                const bool ink = maskBitAt(text, x, y);
                const int i = l->image().pixelIndex(x, y);
                (i == (ink ? 2 : 0) ? (ink ? fg : bg) : wrong)++;
                if (c.lettersAsMask) {
                    EXPECT_EQ(maskBitAt(l->mask(), x, y), ink);
                }
            }
        EXPECT_GT(fg, 20) << c.name;
        EXPECT_GT(bg, 20) << c.name;
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_TRUE(t.tool->textPlaced());
    }
}

TEST(WriteTool, NothingToInsert)
{
    TextFixture t(tooltest::indexedBlank(200, 150));
    for (const QStringList &lines : {QStringList(), QStringList{"   "}}) {
        t.panel->lines = lines;
        t.panel->insertBtnClicked();
        EXPECT_EQ(t.f.doc->layerCount(), 1);
        EXPECT_TRUE(t.takeUndo().empty());
    }
}

TEST(WriteTool, SecondInsertReplacesTheFirstAtItsCorner)
{
    TextFixture t(tooltest::indexedBlank(200, 150));
    t.view->setContentsPos(10, 5);
    t.panel->insertBtnClicked();
    const QPoint corner = t.current()->rect().topLeft();
    EXPECT_EQ(corner, QPoint(10, 5));
    // the layer is dragged by 7, 4 first: the replacement takes its new corner
    t.mouse(QEvent::MouseMove, corner.x() + 2, corner.y() + 2);
    t.dragging = true;
    t.mouse(QEvent::MouseButtonPress, corner.x() + 2, corner.y() + 2);
    t.mouse(QEvent::MouseMove, corner.x() + 9, corner.y() + 6);
    t.mouse(QEvent::MouseButtonRelease, corner.x() + 9, corner.y() + 6);
    t.dragging = false;
    EXPECT_EQ(t.current()->rect().topLeft(), corner + QPoint(7, 4));
    t.takeUndo();
    t.panel->lines = {"||||||", "|"};
    t.panel->insertBtnClicked();
    EXPECT_EQ(t.f.doc->layerCount(), 2);
    EXPECT_EQ(t.current()->rect().topLeft(), corner + QPoint(7, 4));
    EXPECT_EQ(t.current()->rect().size(), render(t.panel->lines, 1).size());
    EXPECT_EQ(t.takeUndo(), (std::vector<int>{kChangeRemoveLayer, kChangeNewLayer}));
}

TEST(WriteTool, DragMovesTheTextWithAnUndoRecord)
{
    TextFixture t(tooltest::indexedBlank(200, 150));
    t.panel->insertBtnClicked();
    t.takeUndo();
    const QRect start = t.current()->rect();
    // away from the text: the tool's cursor; over it: the move cursor
    std::vector<int> shapes;
    QObject::connect(t.tool.get(), &WriteTool::setCursor, [&](QCursor &c) { shapes.push_back(c.shape()); });
    t.mouse(QEvent::MouseMove, 150, 120);
    t.mouse(QEvent::MouseMove, start.x() + 1, start.y() + 1);
    EXPECT_EQ(shapes, (std::vector<int>{Qt::CrossCursor, Qt::SizeAllCursor}));
    t.dragging = true;
    t.mouse(QEvent::MouseButtonPress, start.x() + 1, start.y() + 1);
    EXPECT_EQ(t.takeUndo(), std::vector<int>{kChangePosition});
    t.mouse(QEvent::MouseMove, start.x() + 31, start.y() + 21);
    t.mouse(QEvent::MouseMove, start.x() + 41, start.y() + 11);
    t.mouse(QEvent::MouseButtonRelease, start.x() + 41, start.y() + 11);
    EXPECT_EQ(t.current()->rect(), start.translated(40, 10));
    // the pointer is held inside the picture: a drag beyond it stops at its edge
    t.dragging = false;
    t.mouse(QEvent::MouseMove, start.x() + 41, start.y() + 11);
    t.dragging = true;
    t.mouse(QEvent::MouseButtonPress, start.x() + 41, start.y() + 11);
    t.mouse(QEvent::MouseMove, 500, start.y() + 11);
    EXPECT_EQ(t.current()->rect().left(), start.left() + 40 + 199 - (start.x() + 41));
    t.mouse(QEvent::MouseButtonRelease, 500, start.y() + 11);
}

TEST(WriteTool, RightClickMergesOrDrops)
{
    const struct {
        const char *name;
        QPoint at;  // where the text layer lies
        int mergeMode;
        bool merged;
    } cases[] = {{"inside, paste", {20, 30}, PictolDoc::kMergePaste, true},
                 {"outside", {-300, 30}, PictolDoc::kMergePaste, false}};
    for (const auto &c : cases) {
        TextFixture t(tooltest::indexedBlank(200, 150));
        t.services.services.mergeMode = c.mergeMode;
        t.panel->insertBtnClicked();
        const QImage text = render(t.panel->lines, 1);
        t.f.doc->setCurrentLayerPos(c.at.x(), c.at.y());
        t.takeUndo();
        t.mouse(QEvent::MouseButtonPress, 5, 5, Qt::RightButton);
        t.mouse(QEvent::MouseButtonRelease, 5, 5, Qt::RightButton);
        EXPECT_EQ(t.f.doc->layerCount(), 1) << c.name;
        EXPECT_EQ(t.current(), t.f.doc->mainLayer()) << c.name;
        EXPECT_EQ(t.takeUndo(), c.merged ? std::vector<int>{kChangeRemoveLayer} : std::vector<int>{}) << c.name;
        // merged: the letters in the main layer in the foreground, where the text lay
        int fg = 0;
        for (int y = 0; y < text.height(); ++y)
            for (int x = 0; x < text.width(); ++x)
                if (maskBitAt(text, x, y) && c.at.x() + x >= 0)
                    fg += t.f.doc->mainLayer()->image().pixelIndex(c.at.x() + x, c.at.y() + y) == 2;
        EXPECT_EQ(fg > 0, c.merged) << c.name;
    }
}

// The letters as they look in the font, rendered apart from the tool: the
// dark pixels of the text drawn without smoothing, cut to their box.
QImage fontInk(const QStringList &lines, const QFont &font)
{
    QFont plain(font);
    plain.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics fm(plain);
    QImage page(400, fm.height() * int(lines.size()) + 20, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setFont(plain);
    p.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) p.drawText(10, 10 + fm.height() * (i + 1) - fm.descent(), lines[i]);
    p.end();
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
    QImage out(ink.size(), QImage::Format_Mono);
    out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    out.fill(0);
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            if (qGray(page.pixel(ink.x() + x, ink.y() + y)) < 128) out.setPixel(x, y, 1);
    return out;
}

// With a transparent background the committed text is the letters alone, in
// the foreground colour: the picture around and between them is unchanged.
TEST(WriteTool, TransparentTextCommitsOnlyTheLetters)
{
    const QRgb ground = qRgb(40, 180, 60), dark = qRgb(10, 20, 30), white = qRgb(250, 240, 230);
    const struct {
        const char *name;
        PictolImage picture;
    } cases[] = {{"indexed", [] {
                      PictolImage p = tooltest::indexedBlank(200, 150);
                      p.fill(3);
                      return p;
                  }()},
                 {"true colour", tooltest::rgbBlank(200, 150, ground)}};
    for (const auto &c : cases) {
        TextFixture t(c.picture);
        t.f.draw->setFgColorIndx(1);
        t.f.draw->setFgColor(dark);
        t.pen->setBgFgIndxCol(1, dark, 0, white);
        t.panel->lines = {"Hi ow"};
        t.panel->lettersAsMask = true;
        const QImage letters = fontInk(t.panel->lines, t.panel->font);
        t.panel->insertBtnClicked();
        ASSERT_EQ(t.f.doc->layerCount(), 2) << c.name;
        // the pen panel gets its own colours back, foreground as foreground
        EXPECT_EQ(t.pen->foregroundColor() & 0xffffff, dark & 0xffffff) << c.name;
        EXPECT_EQ(t.pen->backgroundColor() & 0xffffff, white & 0xffffff) << c.name;
        const QPoint at(40, 50);
        t.f.doc->setCurrentLayerPos(at.x(), at.y());
        t.mouse(QEvent::MouseButtonPress, 5, 5, Qt::RightButton);
        t.mouse(QEvent::MouseButtonRelease, 5, 5, Qt::RightButton);
        ASSERT_EQ(t.f.doc->layerCount(), 1) << c.name;
        const PictolImage &img = t.f.doc->mainLayer()->image();
        auto colour = [&](int x, int y) { return img.depth() == 8 ? img.color(img.pixelIndex(x, y)) : img.rgbPixel(x, y); };
        ASSERT_EQ(render(t.panel->lines, t.panel->align).size(), letters.size()) << c.name;
        int wrong = 0, inked = 0;
        for (int y = -3; y < letters.height() + 3; ++y)
            for (int x = -3; x < letters.width() + 3; ++x) {
                const bool ink = x >= 0 && y >= 0 && x < letters.width() && y < letters.height() && maskBitAt(letters, x, y);
                inked += ink;
                if ((colour(at.x() + x, at.y() + y) & 0xffffff) != ((ink ? dark : ground) & 0xffffff)) ++wrong;
            }
        EXPECT_GT(inked, 30) << c.name;
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(WriteTool, RightClickMergesWithThePanelsMode)
{
    // a true-colour picture: pasted letters take the foreground colour,
    // added ones the sum with the ground
    std::vector<QRgb> seen;
    for (int mode : {PictolDoc::kMergePaste, PictolDoc::kMergeAdd}) {
        TextFixture t(tooltest::rgbBlank(120, 90, qRgb(100, 60, 20)));
        t.f.draw->setFgColor(qRgb(120, 30, 90));
        t.services.services.mergeMode = mode;
        t.panel->insertBtnClicked();
        const QImage text = render(t.panel->lines, 1);
        const QPoint at = t.current()->rect().topLeft();
        t.mouse(QEvent::MouseButtonPress, 5, 5, Qt::RightButton);
        t.mouse(QEvent::MouseButtonRelease, 5, 5, Qt::RightButton);
        ASSERT_EQ(t.f.doc->layerCount(), 1);
        int x = 0;
        while (x < text.width() && !maskBitAt(text, x, text.height() / 2)) ++x;
        ASSERT_LT(x, text.width());
        seen.push_back(t.f.doc->mainLayer()->image().pixel(at.x() + x, at.y() + text.height() / 2));
    }
    EXPECT_EQ(seen[0], qRgb(120, 30, 90));
    EXPECT_NE(seen[1], seen[0]);
    EXPECT_NE(seen[1], qRgb(100, 60, 20));
}

TEST(WriteTool, RefusedWhenEveryLayerSlotIsTaken)
{
    TextFixture t(tooltest::indexedBlank(200, 150));
    // 19 layers besides the main layer
    for (int i = 1; i < PictolDoc::kMaxLayers; ++i) {
        PictolImage small = tooltest::indexedBlank(4, 4);
        small.fill(3);
        t.f.doc->addLayer(&small, nullptr, i, i);
    }
    ASSERT_EQ(t.f.doc->layerCount(), PictolDoc::kMaxLayers);
    t.tool->activate();
    Layer *before = t.current();
    t.takeUndo();
    t.panel->insertBtnClicked();
    EXPECT_EQ(t.f.doc->layerCount(), PictolDoc::kMaxLayers);
    EXPECT_EQ(t.current(), before);
    EXPECT_TRUE(t.takeUndo().empty());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(before->image().pixelIndex(x, y), 3);
    EXPECT_FALSE(t.tool->textPlaced());

    // with 19, the text takes the last slot, and a second text replaces it
    t.f.doc->deleteLayer(t.f.doc->currentIndex());
    t.panel->insertBtnClicked();
    EXPECT_EQ(t.f.doc->layerCount(), PictolDoc::kMaxLayers);
    t.takeUndo();
    t.panel->lines = {"|||"};
    t.panel->insertBtnClicked();
    EXPECT_EQ(t.f.doc->layerCount(), PictolDoc::kMaxLayers);
    EXPECT_EQ(t.takeUndo(), (std::vector<int>{kChangeRemoveLayer, kChangeNewLayer}));
    EXPECT_EQ(t.current()->rect().size(), render(t.panel->lines, 1).size());
}

}  // namespace
