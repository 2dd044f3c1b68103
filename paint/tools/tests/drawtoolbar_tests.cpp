// The tool bar: the grid of rows of five, the current button kept checked
// and highlighted, one-shot buttons, the switch that stops tool changes,
// the variant switch of a group by a double click on the real tool set's
// shape tools, and the buttons' tool tips and marks.
#include "tools_fixture.h"

#include "drawhelper.h"
#include "drawtoolbar.h"
#include "iconpath.h"
#include "toolbase.h"
#include "tools.h"
#include "toolsctrl.h"

#include <QtTest/QTest>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGridLayout>

namespace {

// Runs during static initialisation, before any test starts. GoogleTest takes ownership of the
// registered environment, so nothing here deletes it.
const auto *const drawtoolbarEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

using Log = std::vector<std::string>;

// A tool that records its calls in a log shared with the others, so a test can compare the order
// of calls across several tools. activate and deactivate write their entry first and then run the
// base behaviour; runOnce only writes. The log is held by pointer and must outlive every call.
class NamedTool : public ToolBase {
public:
    NamedTool(int kind, Log *log, std::string name) : ToolBase(kind, nullptr), log_(log), n_(std::move(name)) {}
    void activate() override { log_->push_back(n_ + " activate"), ToolBase::activate(); }
    void deactivate() override { log_->push_back(n_ + " deactivate"), ToolBase::deactivate(); }
    void runOnce() override { log_->push_back(n_ + " runOnce"); }

private:
    Log *log_;
    std::string n_;
};

// Member order matters: f is built first because helper and ctrl take pointers from it, and bar
// needs ctrl. Destruction runs backwards, so log goes before the tools, and a NamedTool destructor
// must not write to it.
struct Bar {
    Bar() : f(tooltest::indexedBlank(20, 16)), helper(f.doc.get(), f.draw.get()), ctrl(&helper, f.doc.get(), f.draw.get()),
            bar(nullptr, "draw operations", &ctrl)
    {
    }
    // n tools, kinds from the list (repeated), all enabled.
    void fill(std::vector<int> kinds)
    {
        // Names follow the loop index, not the place in tools: with one tool already stored, t0
        // sits at tools[1].
        for (size_t i = 0; i < kinds.size(); ++i) {
            tools.push_back(std::make_unique<NamedTool>(kinds[i], &log, "t" + std::to_string(i)));
            // Tool 1 gets an empty tip and tool 0 alone gets true as last argument, which
            // RowsOfFive reads back through hasVariant.
            bar.addTool(tools.back().get(), i == 1 ? QString() : QString("tip %1").arg(i), i == 0);
        }
        bar.layoutButtons();
        // Goes over the whole vector, so it also reaches tools a test stored before calling fill
        // and has not yet added to the bar.
        for (auto &t : tools) bar.setToolEnabled(t.get(), true);
    }
    QColor background(int i) const { return bar.button(i)->palette().color(bar.button(i)->backgroundRole()); }
    tooltest::DocFixture f;
    DrawHelper helper;
    ToolsCtrl ctrl;
    DrawToolBar bar;
    std::vector<std::unique_ptr<NamedTool>> tools;
    Log log;
};

// The same colour as rgb(210, 200, 10) in the style sheet that RowsOfFive expects; the two must
// change together.
const QColor kHighlight(210, 200, 10);

TEST(DrawToolBar, RowsOfFive)
{
    // 35 buttons fill seven rows exactly; the 36th must open an eighth row and stand there alone.
    for (int n : {35, 36}) {
        Bar b;
        b.fill(std::vector<int>(size_t(n), 0));
        QGridLayout *g = b.bar.gridLayout();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->rowCount(), n == 35 ? 7 : 8);
        EXPECT_EQ(g->columnCount(), 5);
        EXPECT_EQ(g->contentsMargins(), QMargins(0, 0, 0, 0));
        EXPECT_EQ(g->spacing(), 0);
        int lastRow = 0;
        // An empty cell gives a null item, so each comparison adds 0 or 1 and the sum is the
        // number of buttons in the last row.
        for (int c = 0; c < 5; ++c) lastRow += g->itemAtPosition(g->rowCount() - 1, c) != nullptr;
        EXPECT_EQ(lastRow, n == 35 ? 5 : 1);
        // Row 1, column 2 holds button 1 * 5 + 2 = 7.
        EXPECT_EQ(g->itemAtPosition(1, 2)->widget(), b.bar.button(7));
    }
    // the buttons as built: name, no focus, checkable unless one-shot, tips
    Bar b;
    // Stored first but added to the bar last, so this tool is tools[0] and yet button 2.
    b.tools.push_back(std::make_unique<NamedTool>(2, &b.log, "once"));
    b.fill({0, 1});
    b.bar.addTool(b.tools[0].get(), "   +", false);
    // The second layout comes after fill enabled its tools, and the loop below still expects every
    // button disabled: enabling has to follow the last layout.
    b.bar.layoutButtons();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.bar.button(i)->objectName(), "tButton");
        EXPECT_EQ(b.bar.button(i)->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(b.bar.button(i)->isEnabled());  // until a document is open
        EXPECT_EQ(b.bar.buttonGroup()->id(b.bar.button(i)), i);
    }
    EXPECT_TRUE(b.bar.button(0)->isCheckable());
    EXPECT_TRUE(b.bar.button(0)->hasVariant());
    EXPECT_FALSE(b.bar.button(2)->isCheckable());
    EXPECT_EQ(b.bar.button(0)->toolTip(), "tip 0");
    EXPECT_TRUE(b.bar.button(1)->toolTip().isEmpty());  // an empty tip leaves none
    EXPECT_EQ(b.bar.button(2)->toolTip(), "   +");
    EXPECT_EQ(b.bar.buttonGroup()->objectName(), "drawToolBarBtnGroup");
    EXPECT_EQ(b.bar.styleSheet(), QString("QPushButton:checked {\nbackground-color: rgb(210, 200, 10);\n"
                                          "border-width: 2px;\nborder-color: darkkhaki;\nborder-style: inset;\n"
                                          "border-radius: 5;\n}\n"));
}

TEST(DrawToolBar, ClicksChooseAndKeepTheCurrentTool)
{
    Bar b;
    b.fill({0, 1, 2});
    // Read before the first click, to check later that a button left behind gets exactly this
    // colour back.
    const QColor plain = b.background(0);
    b.bar.button(0)->click();
    EXPECT_EQ(b.log, (Log{"t0 activate"}));
    EXPECT_TRUE(b.bar.button(0)->isChecked());
    EXPECT_EQ(b.background(0), kHighlight);
    EXPECT_EQ(b.bar.currentButton(), 0);
    // the current tool's button again: still checked and highlighted, the
    // tool left and entered again
    b.log.clear();
    b.bar.button(0)->click();
    EXPECT_EQ(b.log, (Log{"t0 deactivate", "t0 activate"}));
    EXPECT_TRUE(b.bar.button(0)->isChecked());
    EXPECT_EQ(b.background(0), kHighlight);
    // a one-shot button runs; the previous button stays checked
    b.log.clear();
    // The one-shot tool must leave the current one alone, so the log may hold neither a deactivate
    // nor an activate.
    b.bar.button(2)->click();
    EXPECT_EQ(b.log, Log{"t2 runOnce"});
    EXPECT_TRUE(b.bar.button(0)->isChecked());
    EXPECT_EQ(b.background(0), kHighlight);
    EXPECT_EQ(b.ctrl.currentTool(), b.tools[0].get());
    // another tool: the old button unchecked and given its colour back
    b.log.clear();
    b.bar.button(1)->click();
    EXPECT_EQ(b.log, (Log{"t0 deactivate", "t1 activate"}));
    EXPECT_FALSE(b.bar.button(0)->isChecked());
    EXPECT_EQ(b.background(0), plain);
    EXPECT_TRUE(b.bar.button(1)->isChecked());
    EXPECT_EQ(b.background(1), kHighlight);
    // chosen from the window's side
    b.log.clear();
    // Must take the same path as a click: the old tool is left before the new one is entered, and
    // the buttons follow.
    b.bar.setCurrentTool(b.tools[0].get(), true);
    EXPECT_EQ(b.log, (Log{"t1 deactivate", "t0 activate"}));
    EXPECT_TRUE(b.bar.button(0)->isChecked());
    EXPECT_FALSE(b.bar.button(1)->isChecked());
    EXPECT_EQ(b.bar.currentButton(), 0);
    b.bar.clearCurrentTool();
    EXPECT_FALSE(b.bar.button(0)->isChecked());
    EXPECT_EQ(b.bar.currentButton(), -1);
}

TEST(DrawToolBar, ToolChangesOff)
{
    Bar b;
    b.fill({0, 1});
    b.bar.button(0)->click();
    b.log.clear();
    b.bar.enableToolChange(false);
    b.bar.button(1)->click();  // toggled back, nothing else
    EXPECT_FALSE(b.bar.button(1)->isChecked());
    EXPECT_TRUE(b.bar.button(0)->isChecked());
    // The switch blocks direct calls as well as clicks, both choosing another tool and leaving the
    // current one.
    b.bar.setCurrentTool(b.tools[1].get(), true);
    b.bar.setCurrentTool(b.tools[0].get(), false);
    EXPECT_TRUE(b.log.empty());
    EXPECT_EQ(b.ctrl.currentTool(), b.tools[0].get());
    b.bar.enableToolChange(true);
    // The same call that was ignored above now takes effect: false leaves the tool and no current
    // tool remains.
    b.bar.setCurrentTool(b.tools[0].get(), false);
    EXPECT_EQ(b.log, Log{"t0 deactivate"});
    EXPECT_EQ(b.ctrl.currentTool(), nullptr);
}

QImage iconImage(const char *name) { return QPixmap(iconFilePath(name)).toImage(); }
QImage buttonImage(QPushButton *b) { return b->icon().pixmap(b->iconSize()).toImage(); }

TEST(DrawToolBar, DoubleClickSwitchesTheGroup)
{
    Bar b;
    PictolDoc *d = b.f.doc.get();
    // The fourth argument picks the shape: 0 rectangle, 1 square, 2 ellipse, 3 circle.
    RectTool circle(&b.helper, d, 0, 3, nullptr), ellipse(&b.helper, d, 0, 2, nullptr),
        rectangle(&b.helper, d, 0, 0, nullptr), square(&b.helper, d, 0, 1, nullptr);
    LineTool polyline(&b.helper, d, 0, 1, nullptr), measure(&b.helper, d, 0, 2, nullptr);
    StraightLineTool straight(&b.helper, d, 0);
    BrushTool brush(&b.helper, 0, nullptr, d);
    // The order here is the button index, and both icon tables below follow it: 0 is the circle, 4
    // the polyline, 7 the brush.
    ToolBase *const set[] = {&circle, &ellipse, &rectangle, &square, &polyline, &measure, &straight, &brush};
    for (ToolBase *t : set) b.bar.addTool(t, QString(), false);
    b.bar.layoutButtons();
    for (ToolBase *t : set) b.bar.setToolEnabled(t, true);
    const char *const outline[] = {"draw-circle", "draw-ellipse", "draw-rectangle", "draw-square", "draw-polyline",
                                   "measure", "draw-line", "draw-freehand"};
    // The last three names equal those in outline, so a switch must change the first five buttons
    // only.
    const char *const filled[] = {"draw-circle-filled", "draw-ellipse-filled", "draw-rectangle-filled",
                                  "draw-square-filled", "draw-polyline-filled", "measure", "draw-line",
                                  "draw-freehand"};
    for (int i = 0; i < 8; ++i) {
        // A missing icon file gives a null image, and two null images compare equal, so this has
        // to hold before the comparisons mean anything.
        ASSERT_FALSE(iconImage(outline[i]).isNull()) << outline[i];
        EXPECT_EQ(buttonImage(b.bar.button(i)), iconImage(outline[i])) << outline[i];
        EXPECT_EQ(b.bar.button(i)->iconSize(), QSize(22, 22));
    }
    // If both variants looked alike, the checks after the double click would pass without any
    // switch.
    ASSERT_NE(iconImage("draw-circle"), iconImage("draw-circle-filled"));
    b.bar.show();
    QTest::mouseDClick(b.bar.button(0), Qt::LeftButton);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buttonImage(b.bar.button(i)), iconImage(filled[i])) << filled[i];
    EXPECT_EQ(b.ctrl.currentTool(), &circle);  // and the circle made current
    EXPECT_EQ(circle.currentIcon().toImage(), iconImage("draw-circle-filled"));
    // again from the polyline: back to the outlines
    QTest::mouseDClick(b.bar.button(4), Qt::LeftButton);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buttonImage(b.bar.button(i)), iconImage(outline[i])) << outline[i];
    EXPECT_EQ(b.ctrl.currentTool(), &polyline);
    // a group 0 tool switches nobody
    QTest::mouseDClick(b.bar.button(7), Qt::LeftButton);
    // The circle keeps the outline from the previous switch, though the brush itself becomes
    // current.
    EXPECT_EQ(buttonImage(b.bar.button(0)), iconImage("draw-circle"));
    EXPECT_EQ(b.ctrl.currentTool(), &brush);
}

}  // namespace
