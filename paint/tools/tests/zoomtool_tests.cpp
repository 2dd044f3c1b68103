// The zoom buttons' tools against a real view: the step each asks for, the
// view's limits, and that choosing one never changes the current tool.
#include "tools_fixture.h"

#include "canvasview.h"
#include "drawhelper.h"
#include "toolsctrl.h"
#include "zoomtool.h"

#include <QtTest/QSignalSpy>

namespace {

// GoogleTest takes ownership of the environment; the constant is there so that the registration
// runs at start-up, before the tests do.
const auto *const zoomtoolEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

// Joins both zoom tools to a real view, so that a tool's runOnce changes the zoom the view
// reports.
struct ZoomFixture {
    ZoomFixture() : f(tooltest::indexedBlank(20, 10))
    {
        view = std::make_unique<PictolView>(nullptr, f.doc.get());
        view->resize(200, 150);
        emit f.doc->newDocSig();
        QObject::connect(&in, &ZoomTool::scaleUp, view.get(), &PictolView::scaleUp);
        QObject::connect(&out, &ZoomTool::scaleDown, view.get(), &PictolView::scaleDown);
    }
    // Declared before the view, so the view is destroyed first, while the document it was given
    // still exists.
    tooltest::DocFixture f;
    std::unique_ptr<PictolView> view;
    ZoomTool in{2, 0};
    ZoomTool out{2, 1};
};

TEST(ZoomTool, ModesIconsAndSignals)
{
    // Modes other than 0 and 1 must be inert: no name, a null icon and no signal.
    const struct {
        int mode;
        const char *name;
        int ups, downs;
    } cases[] = {{0, "Zoom in", 1, 0}, {1, "Zoom out", 0, 1}, {2, "", 0, 0}, {-1, "", 0, 0}};
    for (const auto &c : cases) {
        ZoomTool t(2, c.mode);
        EXPECT_EQ(t.kind(), 2);
        EXPECT_EQ(t.toolName().toStdString(), c.name) << c.mode;
        EXPECT_EQ(t.currentIcon().isNull(), c.ups + c.downs == 0) << c.mode;
        EXPECT_FALSE(t.hasProperties());
        // The spies must exist before runOnce, because they record only what is emitted after
        // their creation.
        QSignalSpy up(&t, &ZoomTool::scaleUp), down(&t, &ZoomTool::scaleDown);
        t.runOnce();
        // A wrong count must end the test here, since at(0) below needs a recorded signal.
        ASSERT_EQ(up.count(), c.ups) << c.mode;
        ASSERT_EQ(down.count(), c.downs) << c.mode;
        const QList<QVariant> args = c.ups ? up.at(0) : c.downs ? down.at(0) : QList<QVariant>();
        if (!args.isEmpty()) {
            EXPECT_EQ(args, (QList<QVariant>{0, 0, true})) << c.mode;
        }
    }
}

TEST(ZoomTool, StepsAndLimitsOfTheView)
{
    ZoomFixture z;
    // The step depends on zoom and direction: 1 goes up to 2 but down to 0.9, while 0.15 goes up
    // by 0.05. The ends 0.05 and 30 stay where they are.
    const struct {
        double from;
        bool up;
        double to;
    } cases[] = {{0.15, true, 0.2}, {0.05, false, 0.05}, {0.1, false, 0.05}, {1, true, 2},
                 {2, false, 1},     {1, false, 0.9},     {30, true, 30},     {29, true, 30}};
    for (const auto &c : cases) {
        z.view->scale(c.from, c.from, true, 0, 0);
        (c.up ? z.in : z.out).runOnce();
        EXPECT_NEAR(z.view->requestedZoomX(), c.to, 1e-9) << c.from << (c.up ? " in" : " out");
        EXPECT_NEAR(z.view->requestedZoomY(), c.to, 1e-9);
    }
}

TEST(ZoomTool, NeverBecomesTheCurrentTool)
{
    ZoomFixture z;
    DrawHelper helper(z.f.doc.get(), z.f.draw.get());
    ToolsCtrl ctrl(&helper, z.f.doc.get(), z.f.draw.get());
    ToolBase plain(1, nullptr);
    ctrl.setTool(&plain);
    z.view->scale(1, 1, true, 0, 0);
    // Choosing the same one-shot tool twice must run it twice, taking the zoom from 1 through 2 to
    // 3.
    ctrl.setTool(&z.in);
    ctrl.setTool(&z.in);
    EXPECT_EQ(ctrl.currentTool(), &plain);
    EXPECT_DOUBLE_EQ(z.view->requestedZoomX(), 3);
    ctrl.setTool(&z.out);
    EXPECT_EQ(ctrl.currentTool(), &plain);
    EXPECT_DOUBLE_EQ(z.view->requestedZoomX(), 2);
    EXPECT_FALSE(z.in.isActive());
}

}  // namespace
