// The main window's construction and its services: the start-up state, the
// selection alignment and typed position, the draw modes, the vector-file
// test, the repeat size and the question boxes.
#include "app_test_support.h"
#include "brushlist.h"

#include "canvasview.h"
#include "layer.h"
#include "pictoldoc.h"
#include "drawtoolbar.h"
#include "toolsctrl.h"
#include "toolpanels.h"
#include "tools.h"
#include "textfontselect.h"
#include "writetool.h"
#include "zoomtool.h"
#include "colordialog.h"
#include "colpalettedlg.h"
#include "dialogs.h"
#include "penbrushutil.h"
#include "unredo.h"

#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>
#include <QtCore/QTimer>

#include <functional>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QMessageBox>

namespace {

using Trace = std::vector<std::string>;

// A 24-bit picture with its samples set to 0. The tests here look at sizes, positions and modes,
// so the content only has to be the same on every run.
PictolImage rgbImage(int w, int h)
{
    PictolImage img;
    img.create(w, h, 24);
    img.fill(0);
    return img;
}

// A document of 100 x 100 with one floating layer w x h at (x, y).
Layer *floatingOver(PictolApp *app, int x, int y, int w, int h)
{
    PictolDoc *doc = app->document();
    // The main layer goes in first: the size caption below is taken from its rectangle, and the
    // tests measure the floating layer's position against these 100 x 100 pixels.
    doc->appendLayer(new Layer(rgbImage(100, 100), Layer::kMain));
    PictolImage img = rgbImage(w, h);
    doc->addLayer(&img, nullptr, x, y);
    // False marks the layer as one that has left the place it was cut from. With true the typed
    // position leaves it alone, as TypedPosition checks at its end.
    doc->setCurrentLayerKind(false);
    app->setSizeCaption(doc->mainLayer()->rect());
    return doc->currentLayer();
}

TEST(Window, CaptionAfterConstruction)
{
    // The settings have to be in place before the window is built, because its constructor reads
    // them. An empty list leaves the choice to the defaults.
    apptest::settingsWith({});
    // With true the trace keeps the slot calls made while the window is being constructed. A
    // window built without it starts with an empty trace, so the counts below would find nothing.
    apptest::Window w(true);
    // initConnections ends with documentChanged(false): the caption replaces
    // the constructor's title with its three blanks
    EXPECT_EQ(w.count("PictolApp::documentChanged"), 1);
    EXPECT_EQ(w.app->windowTitle(), QStringLiteral("Pictolume 5.0.1442"));
    EXPECT_FALSE(w.app->actionFor("revertToSaved()")->isEnabled());
    // Neither size nor zoom appears in the caption until it has been told them. The percentage is
    // the horizontal zoom: 1.5 gives 150%, and the vertical 2.0 does not show.
    w.app->setSizeCaption(QRect(0, 0, 640, 480));
    w.app->slotShowCaption(1.5, 2.0);
    EXPECT_EQ(w.app->windowTitle(), QStringLiteral("Pictolume 5.0.1442:   (640x480) 150%"));
}

TEST(Window, SmallFont)
{
    // The setting is in tenths of a point, cut down to whole points and never below 5 here: 80
    // gives 8 and 120 gives 12, 59 gives 5 and not 6, and 0 is raised to 5.
    for (const auto &[setting, points] : std::vector<std::pair<int, int>>{{0, 5}, {59, 5}, {80, 8}, {120, 12}}) {
        apptest::settingsWith({{SK_FONT_SMALL_PT, setting}});
        apptest::Window w;
        EXPECT_EQ(w.app->smallInterfaceFont().pointSize(), points) << setting;
        EXPECT_EQ(w.app->rulerH()->font().pointSize(), points) << setting;
    }
}

TEST(Window, SwitchesFromTheSettings)
{
    // One row ties a settings key to the action it checks and to the slot that the checked action
    // must run, the latter under the name it has in the trace.
    struct Case {
        int key;
        const char *action;
        const char *slot;
    } const cases[] = {{SK_RULER_ON, "showRuler(bool)", "PictolApp::showRuler"},
                       {SK_KEEP_COLORMAP, "setKeepOriginalCmap(bool)", "PictolApp::setKeepOriginalCmap"},
                       {SK_PAINT_INTEGER_VIEW, "setIntegerView(bool)", "PictolApp::setIntegerView"},
                       {SK_PAINT_PEN_PREVIEW, "penPreview(bool)", "PictolApp::penPreview"}};
    for (const Case &c : cases) {
        for (int on : {0, 1}) {
            SCOPED_TRACE(std::string(c.action) + (on ? " on" : " off"));
            // The four switches are first set to 0 and the one under test is then named again, so
            // the case relies on the later entry for a key winning. The other three stay off and
            // cannot blur the result.
            apptest::settingsWith({{SK_RULER_ON, 0}, {SK_KEEP_COLORMAP, 0}, {SK_PAINT_INTEGER_VIEW, 0},
                                   {SK_PAINT_PEN_PREVIEW, 0}, {c.key, on}});
            apptest::Window w(true);
            EXPECT_EQ(w.app->actionFor(c.action)->isChecked(), bool(on));
            // The slot runs once when the setting is on and not at all when it is off: an action
            // that stays unchecked changes nothing and so announces nothing.
            EXPECT_EQ(w.count(c.slot), on);
            if (c.key == SK_RULER_ON) {
                // isVisibleTo asks whether the ruler would show along with the window, so the
                // answer does not depend on the window itself being on the screen.
                EXPECT_EQ(w.app->rulerH()->isVisibleTo(w.app.get()), bool(on));
                EXPECT_EQ(w.app->rulerV()->isVisibleTo(w.app.get()), bool(on));
                EXPECT_EQ(w.app->rulerOn(), bool(on));
            }
            if (c.key == SK_KEEP_COLORMAP) {
                EXPECT_EQ(w.app->keepCmap(), bool(on));
            }
            if (c.key == SK_PAINT_INTEGER_VIEW) {
                EXPECT_EQ(w.app->integerView(), bool(on));
            }
        }
    }
}

TEST(Window, StartStateOfViewSwitchesAndPanels)
{
    // Both switches are pinned to 0 so that the zero counts for showRuler and penPreview below do
    // not depend on the default settings.
    apptest::settingsWith({{SK_RULER_ON, 0}, {SK_PAINT_PEN_PREVIEW, 0}});
    apptest::Window w(true);
    for (const char *a : {"showViewGrid(bool)", "showViewGrid2(bool)"}) EXPECT_TRUE(w.app->actionFor(a)->isChecked());
    // Exactly one call each: the grids are switched on during construction, and a second
    // announcement of the same state would count as 2.
    EXPECT_EQ(w.count("PictolApp::showViewGrid"), 1);
    EXPECT_EQ(w.count("PictolApp::showViewGrid2"), 1);
    EXPECT_TRUE(w.app->canvas()->gridOn());
    EXPECT_TRUE(w.app->canvas()->grid2On());
    for (const char *s : {"PictolApp::setAntialiasView", "PictolApp::setRepeatDelimiterView",
                          "PictolApp::setCrosshairView", "PictolApp::showRuler", "PictolApp::penPreview",
                          "PictolApp::setRepeatMode"})
        EXPECT_EQ(w.count(s), 0) << s;
    EXPECT_FALSE(w.app->crosshairView());
    // the colour button and only the common options show
    QWidget *panel = w.app->penBrushPanel();
    std::vector<std::string> visible;
    // Only direct children are looked at, since the parts inside a hidden group are of no
    // interest. They come in the order of the panel's child list, so the comparison below fixes
    // that order as well as the names.
    for (QWidget *c : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (c->isVisibleTo(panel)) visible.push_back(c->objectName().toStdString());
    EXPECT_EQ(visible, (std::vector<std::string>{"ColorChangeBtn", "penBrushSet", "coords widget", "commonProp"}));
    // the tool bar: 35 buttons in order, disabled; the first and last tips
    DrawToolBar *bar = w.app->toolBar();
    ASSERT_EQ(bar->count(), 35);
    EXPECT_EQ(bar->button(0)->toolTip(), messageText(683) + "   M");
    EXPECT_TRUE(bar->button(0)->hasVariant());
    EXPECT_EQ(bar->button(34)->toolTip(), messageText(600) + "   Ctrl+Y");
    // toolAt counts the tools in creation order while the bar counts them in button order, so the
    // two are compared as sets. Erasing gives 1 the first time a tool is met; a tool on two
    // buttons, or one the window does not know, gives 0.
    std::set<ToolBase *> tools;
    for (int i = 0; i < 35; ++i) tools.insert(w.app->toolAt(i));
    for (int i = 0; i < bar->count(); ++i) {
        // No document is open yet, so no button may be usable. The next test shows which ones a
        // new document enables.
        EXPECT_FALSE(bar->button(i)->isEnabled()) << i;
        EXPECT_EQ(tools.erase(bar->tool(i)), 1u) << "each tool once";
    }
    // the tab pages and the focus proxy
    EXPECT_EQ(w.app->focusProxy(), w.app->canvas());
    EXPECT_TRUE(w.app->acceptDrops());
}

TEST(Window, NewDocumentChoosesTheBrushAndEnablesTheTools)
{
    apptest::settingsWith({});
    apptest::Window w;
    PictolDoc *doc = w.app->document();
    DrawToolBar *bar = w.app->toolBar();
    ToolsCtrl *ctrl = w.app->toolController();
    // The layer is in place before the signal goes out, so that the receivers of newDocSig find a
    // document with a main layer.
    doc->appendLayer(new Layer(rgbImage(100, 80), Layer::kMain));
    emit doc->newDocSig();
    ToolBase *brush = bar->tool(14);
    EXPECT_EQ(ctrl->currentTool(), brush);
    EXPECT_TRUE(bar->button(14)->isChecked());
    EXPECT_EQ(bar->currentButton(), 14);
    // every button but unselect, layer move, undo and redo
    for (int i = 0; i < bar->count(); ++i)
        EXPECT_EQ(bar->button(i)->isEnabled(), i != 3 && i != 4 && i != 33 && i != 34) << i;
    // the kinds the tool set gives its instances
    const std::set<int> oneShot{3, 20, 21, 22, 30, 31, 32, 33, 34};
    const std::set<int> interactive{0, 1, 2, 4, 18, 19, 24, 25, 26, 27, 28};
    // Membership of the two sets gives the expected number: button 30 (zoom) is 2, button 24
    // (text) is 1, and button 14 (brush), found in neither, is 0.
    for (int i = 0; i < bar->count(); ++i)
        EXPECT_EQ(bar->tool(i)->kind(), oneShot.count(i) ? 2 : interactive.count(i) ? 1 : 0) << i;
    // a tool already current stays on a new document
    bar->button(12)->click();
    emit doc->newDocSig();
    EXPECT_EQ(ctrl->currentTool(), bar->tool(12));
    // the view's signals reach the controller
    QMouseEvent move(QEvent::MouseMove, QPointF(37.5, 21.25), QPointF(37.5, 21.25), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    emit w.app->canvas()->mouseMoveSig(&move);
    int x = 0, y = 0;
    ctrl->lastViewPos(&x, &y);
    // The fractions are cut off, not rounded: 37.5 becomes 37 where rounding would give 38.
    EXPECT_EQ(QPoint(x, y), QPoint(37, 21));
}

TEST(Window, TextAndZoomButtons)
{
    apptest::settingsWith({});
    apptest::Window w;
    PictolDoc *doc = w.app->document();
    DrawToolBar *bar = w.app->toolBar();
    ToolsCtrl *ctrl = w.app->toolController();
    doc->appendLayer(new Layer(rgbImage(100, 80), Layer::kMain));
    emit doc->newDocSig();
    // The cast gives null for a tool of another class, so a changed button order stops the test
    // here and not at a later use of the pointer.
    auto *text = qobject_cast<WriteTool *>(bar->tool(24));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(qobject_cast<ZoomTool *>(bar->tool(30)), nullptr);
    ASSERT_NE(qobject_cast<ZoomTool *>(bar->tool(31)), nullptr);
    // the font panel belongs to the main window and shows with its tool
    auto *panel = w.app->findChild<TextFontSelect *>(QStringLiteral("fontDlg"));
    ASSERT_EQ(panel, text->fontPanel());
    EXPECT_EQ(panel->parentWidget(), w.app.get());
    bar->button(24)->click();
    EXPECT_EQ(ctrl->currentTool(), text);
    EXPECT_TRUE(panel->isVisible());
    // the zoom buttons step the view and leave the text tool current
    const double zoom = w.app->canvas()->requestedZoomX();
    bar->button(30)->click();
    EXPECT_DOUBLE_EQ(w.app->canvas()->requestedZoomX(), zoom + 1);
    EXPECT_EQ(ctrl->currentTool(), text);
    EXPECT_TRUE(bar->button(24)->isChecked());
    bar->button(31)->click();
    EXPECT_DOUBLE_EQ(w.app->canvas()->requestedZoomX(), zoom);
    // Insert with no text places nothing; closing the panel leaves the tool
    panel->sampleEdit->setPlainText(QString());
    emit panel->insertBtnClicked();
    EXPECT_EQ(doc->layerCount(), 1);
    panel->close();
    EXPECT_FALSE(panel->isVisible());
    // Closing the panel has to end the text tool's work too, not just hide the window: the tool
    // must no longer report itself active.
    EXPECT_FALSE(text->isActive());
}

TEST(Window, DrawingToolButtonsAndPanels)
{
    apptest::settingsWith({});
    apptest::Window w;
    PictolDoc *doc = w.app->document();
    DrawToolBar *bar = w.app->toolBar();
    ToolsCtrl *ctrl = w.app->toolController();
    doc->appendLayer(new Layer(rgbImage(100, 80), Layer::kMain));
    emit doc->newDocSig();
    // The class alone does not identify a tool. Buttons 6 and 28 both hold a LineTool and buttons
    // 10 to 13 all hold a RectTool, so those checks compare type() as well.
    struct Button {
        int index;
        const char *panel;  // its option panel, none: null
        std::function<bool(ToolBase *)> isTheTool;
    } const buttons[] = {
        {5, nullptr, [](ToolBase *t) { return dynamic_cast<StraightLineTool *>(t) != nullptr; }},
        {6, nullptr, [](ToolBase *t) { auto *l = dynamic_cast<LineTool *>(t); return l && l->type() == 1; }},
        {10, "CircleToolProp", [](ToolBase *t) { auto *r = qobject_cast<RectTool *>(t); return r && r->type() == 3; }},
        {11, "EllipseToolProp", [](ToolBase *t) { auto *r = qobject_cast<RectTool *>(t); return r && r->type() == 2; }},
        {12, "RectToolProp", [](ToolBase *t) { auto *r = qobject_cast<RectTool *>(t); return r && r->type() == 0; }},
        {13, "QuadToolProp", [](ToolBase *t) { auto *r = qobject_cast<RectTool *>(t); return r && r->type() == 1; }},
        {14, "brushProp", [](ToolBase *t) { return qobject_cast<BrushTool *>(t) != nullptr; }},
        {28, "measureProp", [](ToolBase *t) { auto *l = dynamic_cast<LineTool *>(t); return l && l->type() == 2; }},
    };
    // The full list is walked after every click, which catches a panel left over from the previous
    // tool as well as one that fails to show.
    const char *const panels[] = {"CircleToolProp", "EllipseToolProp", "RectToolProp", "QuadToolProp", "brushProp",
                                  "measureProp"};
    for (const Button &b : buttons) {
        SCOPED_TRACE(b.index);
        EXPECT_TRUE(b.isTheTool(bar->tool(b.index)));
        bar->button(b.index)->click();
        EXPECT_EQ(ctrl->currentTool(), bar->tool(b.index));
        for (const char *name : panels) {
            auto *panel = w.app->findChild<QWidget *>(QString::fromLatin1(name));
            ASSERT_NE(panel, nullptr) << name;
            // A panel must be hidden when the tool has none or has another one: button 12 leaves
            // only RectToolProp showing, button 5 none of the six. The null test has to come
            // first, because a std::string must not be built from a null pointer.
            EXPECT_EQ(panel->isHidden(), !b.panel || std::string(b.panel) != name) << name;
        }
    }
    // the rectangle's panel has the full-width and full-height boxes, the
    // others the from-centre box
    auto *rect = w.app->findChild<RectProp *>(QStringLiteral("RectToolProp"));
    auto *circle = w.app->findChild<RectProp *>(QStringLiteral("CircleToolProp"));
    ASSERT_TRUE(rect && circle);
    EXPECT_FALSE(rect->fullWidthBox()->isHidden());
    EXPECT_TRUE(rect->fromCentreBox()->isHidden());
    EXPECT_TRUE(circle->fullWidthBox()->isHidden());
    EXPECT_FALSE(circle->fromCentreBox()->isHidden());
    // Brush to layer follows the brush library
    QAction *toLayer = w.app->actionFor("brushToLayerSlot()");
    ASSERT_NE(toLayer, nullptr);
    EXPECT_FALSE(toLayer->isEnabled());
    // The signal is emitted on the shared brush list itself, so the action is tested without
    // loading a brush library. The closing false returns it to its disabled state.
    emit PictolBrushList::instance()->hasBrushes(true);
    EXPECT_TRUE(toLayer->isEnabled());
    emit PictolBrushList::instance()->hasBrushes(false);
    EXPECT_FALSE(toLayer->isEnabled());
}

TEST(Window, ClosingWithoutAnImage)
{
    apptest::settingsWith({});
    apptest::Window w;
    w.app->show();
    // With no document there is nothing to save, so close() must be accepted without a question
    // box, which would hold the test in its own event loop.
    EXPECT_TRUE(w.app->close());
    EXPECT_TRUE(w.app->maySaveIfOpen());
}

TEST(Services, AlignSelection)
{
    apptest::settingsWith({});
    apptest::Window w;
    Layer *l = floatingOver(w.app.get(), 0, 40, 31, 20);
    // The layer is 31 wide and already touches the left edge, so aligning left again pushes half
    // of it out: 31 / 2 = 15, hence x = -15. From there it is no longer flush, and the next call
    // brings it back to 0.
    w.app->alignSelection(0);
    EXPECT_EQ(l->rect().x(), -15);
    w.app->alignSelection(0);
    EXPECT_EQ(l->rect().x(), 0);
    // Centred across: (100 - 31) / 2 = 69 / 2 = 34.
    w.app->alignSelection(4);
    EXPECT_EQ(l->rect().x(), 34);
    w.app->alignSelection(1);
    // QRect's right() is x + width - 1, so 99 is the last column of the picture and x is 69. The
    // second call finds the layer flush and leaves 15 columns inside, x = 85.
    EXPECT_EQ(l->rect().right(), 99);
    w.app->alignSelection(1);
    EXPECT_EQ(l->rect().x(), 100 - 15);
    w.app->alignSelection(3);
    EXPECT_EQ(l->rect().bottom(), 99);
    w.app->alignSelection(2);
    EXPECT_EQ(l->rect().y(), 0);
    // Centred down: (100 - 20) / 2 = 40. The horizontal position keeps the 85 from before.
    w.app->alignSelection(5);
    EXPECT_EQ(l->rect().y(), 40);
    // A number that stands for no alignment must leave the layer where it is, in both directions.
    w.app->alignSelection(9);
    EXPECT_EQ(l->rect().topLeft(), QPoint(100 - 15, 40));

    apptest::Window wide;
    Layer *big = floatingOver(wide.app.get(), 7, 0, 101, 10);
    // A layer wider than the picture: (100 - 101) / 2 is 0, because integer division cuts towards
    // zero. Rounding down would give -1.
    wide.app->alignSelection(4);
    EXPECT_EQ(big->rect().x(), 0);
}

TEST(Services, TypedPosition)
{
    apptest::settingsWith({});
    apptest::Window w;
    Layer *l = floatingOver(w.app.get(), 5, 10, 30, 20);
    // Typed positions count from 1, and the vertical one counts upwards from the bottom edge: 1
    // puts the 20 rows of the layer at the very bottom, y = 100 - 20 = 80.
    w.app->setSelectionY(1);
    EXPECT_EQ(l->rect().y(), 80);
    w.app->setSelectionX(1);
    EXPECT_EQ(l->rect().x(), 0);
    // Horizontally the count runs from the left edge, so 71 means x = 70, where the 30 columns
    // just fit into the picture.
    w.app->setSelectionX(71);
    EXPECT_EQ(l->rect().x(), 70);
    // a layer still where it was cut does not move
    w.app->document()->setCurrentLayerKind(true);
    // For a movable layer 3 would give x = 2; the unchanged 70 shows that the call was ignored.
    w.app->setSelectionX(3);
    EXPECT_EQ(l->rect().x(), 70);
}

// The selection panel's checks and mode button set as a user sets them.
void setModes(SelectProp *panel, bool transparent, bool merge, QRadioButton *mode)
{
    panel->cbTransparent->setChecked(transparent);
    panel->cbMerge->setChecked(merge);
    mode->setChecked(true);
}

TEST(Services, DrawModesAndMarkedLayers)
{
    apptest::settingsWith({});
    apptest::Window w;
    Layer *l = floatingOver(w.app.get(), 5, 10, 30, 20);
    SelectProp *panel = w.app->selectionPanel();
    setModes(panel, true, false, panel->rbAdd);
    // Without merging the Add button has no effect and the mode is 0. Marking the layer gives 2
    // under the same panel settings.
    EXPECT_EQ(w.app->layerDrawMode(l), 0);
    // The spy is attached after the panel has been set, so it counts only the redraws that marking
    // and unmarking cause.
    QSignalSpy refresh(w.app->document(), &PictolDoc::refreshSig);
    w.app->markSelectionLayer(true, l);
    EXPECT_EQ(w.app->layerDrawMode(l), 2);
    const int redraws = int(refresh.count());
    EXPECT_GT(redraws, 0);
    w.app->markSelectionLayer(true, l);
    EXPECT_EQ(refresh.count(), redraws) << "no redraw without a change";
    // The mark has to go before the merge cases below. A marked layer reports 2 by itself, and the
    // check for merging with Add would then prove nothing.
    w.app->markSelectionLayer(false, l);
    EXPECT_GT(refresh.count(), redraws);
    setModes(panel, true, true, panel->rbAdd);
    EXPECT_EQ(w.app->layerDrawMode(l), 2);
    EXPECT_EQ(w.app->selectionMergeMode(), 2);
    setModes(panel, false, true, panel->rbSubtract);
    EXPECT_EQ(w.app->layerDrawMode(l), 3);
    EXPECT_EQ(w.app->selectionTransparencyMode(), 0);
    // the renderer reaches the window through the services
    EXPECT_EQ(windowServices().layerDrawMode(l), 3);
}

TEST(Services, VectorFiles)
{
    struct Case {
        const char *name;
        bool vector;
    } const cases[] = {{"a.svg", true},  {"a.SVG", true},     {"a.Eps", true},      {"a.svgz", true},
                       {"a.pdf", true},  {"a.ps", true},      {"a.svg.png", false}, {"a.svgz.png", false},
                       {"a.png", false}, {"svg", false}};
    // Only the last extension counts, and its case does not matter: a.SVG is a vector file,
    // a.svg.png is not. A bare "svg" has no extension at all.
    for (const Case &c : cases) EXPECT_EQ(isVectorFile(QString::fromLatin1(c.name)), c.vector) << c.name;
}

TEST(Services, RepeatScreenSize)
{
    apptest::settingsWith({});
    apptest::Window w;
    // Without a main layer the size is 0 x 0, so callers get a defined answer before a document
    // exists.
    EXPECT_EQ(w.app->repeatScreenSize(), QSize(0, 0));
    PictolDoc *doc = w.app->document();
    doc->appendLayer(new Layer(rgbImage(100, 80), Layer::kMain));
    EXPECT_EQ(w.app->repeatScreenSize(), QSize(100, 80));
    // Two repeats across and three down: 2 * 100 = 200 and 3 * 80 = 240. No signal is sent in
    // between, so the size must follow the main layer's present state.
    doc->mainLayer()->setRepeat(2, 3, 0, 0);
    EXPECT_EQ(w.app->repeatScreenSize(), QSize(200, 240));
}

TEST(Services, QuestionBoxes)
{
    apptest::settingsWith({});
    apptest::Window w;
    for (int button : {0, 1, 2}) {
        for (bool revert : {false, true}) {
            QString text;
            // The question call blocks until the box is answered, so the answer is queued
            // beforehand and runs inside the box's own event loop. The captured locals are still
            // alive then, because the call has not yet returned.
            QTimer::singleShot(0, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                text = box->text();
                EXPECT_EQ(box->windowTitle(), messageText(9));
                ASSERT_EQ(box->buttons().size(), 3);
                EXPECT_EQ(box->buttons()[0]->text(), messageText(1));
                EXPECT_EQ(box->buttons()[2]->text(), messageText(5));
                // defaultButton() returns a QPushButton and buttons() a list of QAbstractButton,
                // so the cast gives the comparison one common type.
                EXPECT_EQ(static_cast<QAbstractButton *>(box->defaultButton()), box->buttons()[0]);
                // No button stands for Escape, so that key cannot pass for one of the three
                // answers.
                EXPECT_EQ(box->escapeButton(), nullptr);
                box->buttons()[button]->click();
            });
            // The returned number is the position of the clicked button, 0 to 2, for both
            // questions. They differ only in their text, checked next.
            EXPECT_EQ(revert ? w.app->askRevert() : w.app->askSaveChanges(), button);
            EXPECT_EQ(text, messageText(revert ? 759 : 504));
        }
    }
}

}  // namespace

TEST(Window, NewFileRepeatAndPaletteCommands)
{
    apptest::settingsWith({});
    apptest::Window w;
    PictolDoc *doc = w.app->document();
    auto *newFile = w.app->findChild<NewFileDlg *>(QStringLiteral("new file dlg"));
    ASSERT_NE(newFile, nullptr);
    EXPECT_TRUE(newFile->isModal());
    // File > New with OK: a white 1200 x 800 palette picture, shown on the palette page
    QTimer::singleShot(0, newFile, [newFile] { newFile->OkBtn->click(); });
    // The dialog is modal and trigger() returns only once it has closed. The click on OK therefore
    // has to be queued first, or the test would wait here for good.
    w.app->actionFor("slotFileNew()")->trigger();
    ASSERT_NE(doc->mainLayer(), nullptr);
    EXPECT_EQ(doc->mainLayer()->image().width(), 1200);
    EXPECT_EQ(doc->mainLayer()->image().height(), 800);
    // The alpha bits are set before comparing, since qRgb() always yields an opaque colour and
    // only the red, green and blue of the table entry matter.
    EXPECT_EQ(doc->mainLayer()->image().colorTable()[0] | 0xff000000, qRgb(255, 255, 255));
    // a new empty picture holds nothing to save
    EXPECT_FALSE(w.app->undoManager()->isModified());
    EXPECT_FALSE(w.app->windowTitle().contains(messageText(817))) << w.app->windowTitle().toStdString();
    auto *palette = w.app->findChild<ColPaletteDlg *>(QStringLiteral("ColorPalette"));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->grid()->colorCount(), 15);
    // the layer panel's create button adds a layer through the dialog
    auto *layers = w.app->findChild<LayerSelDlg *>(QStringLiteral("layer selection dialog"));
    ASSERT_NE(layers, nullptr);
    // The same dialog object serves for new files and new layers. Its width is set to 30 before
    // OK, so the new layer can be told from the 1200 wide main layer.
    QTimer::singleShot(0, newFile, [newFile] {
        newFile->wid->setValue(30);
        newFile->OkBtn->click();
    });
    emit layers->newLayerSig();
    EXPECT_EQ(doc->layerCount(), 2);
    EXPECT_EQ(doc->currentLayer()->image().width(), 30);
    // Image > Repeat... shows the repeat dialog for the main layer
    auto *repeat = w.app->findChild<DrawingInRepeatDlg *>(QStringLiteral("DrawingInRepeatDlg"));
    ASSERT_NE(repeat, nullptr);
    // No click is queued this time: the repeat dialog does not block, so trigger() returns with it
    // still open and it can be examined directly.
    w.app->actionFor("slotViewRepeat()")->trigger();
    EXPECT_TRUE(repeat->isVisible());
    EXPECT_EQ(repeat->unitRect().size(), QSize(1200, 800));
    repeat->hide();
    // the colour button's chooser: a double click opens it, its colour is the foreground
    PenBrushUtil *pen = w.app->findChild<PenBrushUtil *>(QStringLiteral("colorPos"));
    ASSERT_NE(pen, nullptr);
    ColorChangeBtn *button = pen->colorButton();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    // sendEvent delivers the event before it returns, so an event on the stack will do and the
    // chooser can be checked in the next statement.
    QCoreApplication::sendEvent(button, &dbl);
    ASSERT_TRUE(button->colorDialog()->isVisible());
    emit button->colorDialog()->colorChg(qRgb(0, 0, 255));
    EXPECT_EQ(w.app->foregroundColor(), qRgb(0, 0, 255));
    button->colorDialog()->hide();
}
