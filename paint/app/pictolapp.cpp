// The main window: construction, destruction, the window services and the
// open path of the file commands.
#include "pictolapp.h"

#include "canvasdraw.h"
#include "canvasview.h"
#include "colpalettedlg.h"
#include "contourdlg.h"
#include "dialogs.h"
#include "docfile.h"
#include "gridpropdlg.h"
#include "iconpath.h"
#include "imageio.h"
#include "layer.h"
#include "messages.h"
#include "penbrushutil.h"
#include "pictoldoc.h"
#include "qbase/random.h"
#include "qprint.h"
#include "screenbuffer.h"
#include "settings.h"
#include "brushlist.h"
#include "call_trace.h"
#include "drawhelper.h"
#include "drawtoolbar.h"
#include "toolhelpers.h"
#include "tooldialogs.h"
#include "toolsctrl.h"
#include "toolpanels.h"
#include "tools.h"
#include "transformtool.h"
#include "writetool.h"
#include "zoomtool.h"
#include "unredo.h"
#include "workprogress.h"

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QCloseEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QIcon>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <ctime>
#include <libgen.h>
#include <unistd.h>

// Builds and wires the main window of a paint program, answers its window services, and runs the
// save question, the open path, the caption and the rulers. The constructor creates menus,
// widgets, tools and the undo manager in an order where later steps take pointers made by earlier
// ones. Signals from unRedo lead to documentChanged, which refreshes the Revert entry and the
// caption. Opening, quitting and closing go through maySave, which rests on documentModified.
// documentRect, set along with the caption, is also the frame that alignSelection works in. The
// destructor detaches the window from the application before it deletes the members.
PictolApp *appWindow = nullptr;

namespace {

constexpr const char *kVersionTitle = "Pictolume 5.0.1442   ";
constexpr const char *kSoftwareName = "Pictolume 5.0.1442";

}  // namespace

bool isVectorFile(const QString &name)
{
    // Each suffix carries its dot, so "A.PDF" matches and a file named plain "pdf" does not.
    // ".svgz" needs its own entry because "x.svgz" does not end in ".svg".
    static const char *const suffixes[] = {".svg", ".svgz", ".pdf", ".ps", ".eps"};
    for (const char *s : suffixes)
        if (name.endsWith(QLatin1String(s), Qt::CaseInsensitive)) return true;
    return false;
}

// The sequence matters: simple state first, then menus, widgets and connections, and only then the
// action states, because setting a check mark can trigger slots that use the finished widgets.
PictolApp::PictolApp() : QWidget(nullptr)
{
    // 2
    appWindow = this;
    // Registered before any member widget exists, so the services can be called during
    // initWidgets. Services such as foregroundColor, antialiasView and redrawLayers need their
    // null tests for that stretch; foregroundColor, for instance, answers black until penBrushUtil
    // is there.
    setWindowServices(this);
    lastFilterId = -1;
    multiLayer = true;
    copied = undoAvailable = redoAvailable = false;
    // 3, 4, 5
    setWindowTitle(QString::fromLatin1(kVersionTitle));
    setGeometry(0, 0, getDefMainWidth(), getDefMainHeight());
    zoomPercent = 100;
    penWidth = 1;
    layerSeen = false;
    layerEditable = true;
    // 6, 7, 8
    setSoftwareNamePlib(kSoftwareName);
    setWindowIcon(QIcon(QPixmap(iconFilePath("Pictolume5-one"))));
    // the undo keys reach the window from its number fields too
    if (QCoreApplication *app = QCoreApplication::instance()) app->installEventFilter(this);
    // The seed has a resolution of one second: two starts within the same second get the same
    // seed.
    qbase::seedRandom(unsigned(std::time(nullptr)));
    // 9, 10, 11, 12
    initActions();
    // menuBar has to exist before initWidgets, which places it in the window's layout above
    // centralWidget.
    initMenus();
    // Both flags are read from the settings here and passed to their menu entries further down,
    // once the widgets that the slots act on have been built.
    keepCmapFlag = getKeepColormap();
    integerViewFlag = getPaintIntegerView();
    initWidgets();
    initConnections();
    initWorkProgress();
    // The transform tool (its dialogs Resize and Rotate) records the layer
    // as it starts; closed with nothing applied, the record goes again and
    // the picture is not shown as changed.
    connect(transformTool, &TransformTool::settingUp, this,
            [this] { transformUndoDepth = int(unRedo->undoStack().size()); });
    // settingUp has stored the undo depth from before the tool's own record. With 3 records before
    // and 4 now, the record is the tool's and transformUndoDepth becomes 4; if the depth is still
    // 3, nothing was added and -1 switches the special handling off.
    connect(transformTool, &TransformTool::setUpRecorded, this, [this] {
        // only a record of its own, never one of an earlier change
        const int depth = int(unRedo->undoStack().size());
        transformUndoDepth = depth == transformUndoDepth + 1 ? depth : -1;
        documentChanged(documentModified());
    });
    connect(transformTool, &TransformTool::firstApplied, this, [this] { documentChanged(documentModified()); });
    connect(transformTool, &TransformTool::leftUnchanged, this, [this] {
        // Only a positive depth names a record that the tool added itself, so an earlier change by
        // the user is not thrown away. The reset to -1 afterwards makes documentModified use the
        // plain isModified test again.
        if (transformUndoDepth > 0) unRedo->discardUnusedLayerRecord(transformUndoDepth);
        transformUndoDepth = -1;
    });
    // 13
    view->setFocusPolicy(Qt::StrongFocus);
    // Focus given to the window is handed on to the view, so keys land on the picture.
    setFocusProxy(view);
    // 14
    penBrushUtil->initPenBrush();
    // 15
    auto check = [this](const char *slot, bool on) {
        // setChecked emits toggled only when the state really changes, so an entry that already
        // has the wanted state runs no slot. The rulers are therefore hidden directly below
        // instead of relying on their entry.
        if (QAction *a = actionFor(slot)) a->setChecked(on);
    };
    check("setAntialiasView(bool)", false);
    check("setRepeatDelimiterView(bool)", false);
    crosshairFlag = false;
    check("setCrosshairView(bool)", false);
    check("setKeepOriginalCmap(bool)", keepCmapFlag);
    check("setIntegerView(bool)", integerViewFlag);
    check("showViewGrid(bool)", true);
    check("showViewGrid2(bool)", true);
    check("showRuler(bool)", false);
    verticalRuler->hide();
    horizontalRuler->hide();
    check("penPreview(bool)", false);
    check("setRepeatMode(bool)", false);
    // 16
    smallFont = QFont(font().family(), getFontSmallPointSize());
    iconView->setListFont(smallFont);
    verticalRuler->setFont(smallFont);
    horizontalRuler->setFont(smallFont);
    rulerInfo->setFont(smallFont);
    // 17
    if (getRulerOn() && !actionFor("showRuler(bool)")->isChecked()) actionFor("showRuler(bool)")->toggle();
    // The saved preferences come last, after every entry has its default, and toggle is used so
    // that the slot runs as if the user had chosen the entry. The isChecked test keeps toggle from
    // switching an entry off that is already on.
    if (getPaintPenPreview() && !actionFor("penPreview(bool)")->isChecked()) actionFor("penPreview(bool)")->toggle();
    // 18
    connect(QApplication::clipboard(), SIGNAL(dataChanged()), this, SLOT(clipBChanged()));
    // The clipboard signals only later changes, so the slot is called once by hand to take account
    // of what is already there at start-up.
    clipBChanged();
    // 19
    setAcceptDrops(true);
}

// Creates the object graph from the bottom up: document, view, drawing helpers, dialogs, side
// panel, property panels, their PropObjects, tools, undo manager. Moving a block up can hand a
// constructor a pointer that is not set yet, as nearly all of them store what they are given at
// this moment.
void PictolApp::initWidgets()
{
    // 1, 2, 3
    doc = new PictolDoc(this);
    centralWidget = new QWidget(this);
    centralWidget->setObjectName("centralWidget");
    centralWidget->setAttribute(Qt::WA_StaticContents);
    auto *grid = new QGridLayout(centralWidget);
    grid->setContentsMargins(0, 0, 0, 0);
    // 4 .. 7
    view = new PictolView(centralWidget, doc);
    fileDialog = new QFileDialog(this, QStringLiteral("fileDialog"));
    fileDialog->setObjectName("fileDialog");
    iconView = new IconViewDlg(this, "iconViewDialog", doc);
    verticalRuler = new Ruler(2, view, centralWidget, nullptr, Qt::WindowFlags());
    verticalRuler->setReverse(true);
    verticalRuler->setEndMargin(0);
    horizontalRuler = new Ruler(1, view, centralWidget, nullptr, Qt::WindowFlags());
    horizontalRuler->setEndMargin(0);
    rulerInfo = new RulerInfo(centralWidget, "rInfo");
    // 8
    grid->addWidget(rulerInfo, 0, 0);
    // The grid has two rows and two columns: rulerInfo sits in the corner, the horizontal ruler
    // above the view and the vertical one to its left, so each ruler shares an edge with the view
    // it measures.
    grid->addWidget(horizontalRuler, 0, 1);
    grid->addWidget(verticalRuler, 1, 0);
    grid->addWidget(view, 1, 1);
    // A ruler can set the view's cursor while the pointer is busy in the ruler, and the
    // unsetCursor link in the next loop gives it back; the two connections belong together.
    for (Ruler *r : {horizontalRuler, verticalRuler})
        connect(r, SIGNAL(setCursor(QCursor &)), view, SLOT(setViewCur(QCursor &)));
    for (Ruler *r : {horizontalRuler, verticalRuler}) connect(r, SIGNAL(unsetCursor()), view, SLOT(unsetViewCur()));
    // 9, 10
    draw = new PictolDraw(doc, view);
    drawHelper = new DrawHelper(doc, draw);
    toolsCtrl = new ToolsCtrl(drawHelper, doc, draw);
    dialogResize = new DialogResize(doc, draw, this);
    colNumDlg = new ColNumDlg(this, "color num dialog", doc);
    reduceColorDlg = new ReduceColorDlg(this, "reduce color dialog", doc, fileDialog, iconView);
    colorRemapDlg = new ColorRemapDialog(this, "color remap dialog", doc);
    // 11
    sidePanel = new VerticalyAlignedWidget(this, "vertical align");
    sidePanel->setMaximumWidth(193);
    drawToolBar = new DrawToolBar(sidePanel, "draw operations", toolsCtrl);
    penBrushUtil = new PenBrushUtil(sidePanel, "colorPos", doc);
    toolTab = new QTabWidget(sidePanel);
    toolTab->setObjectName("toolTab");
    sidePanel->addWidget(drawToolBar);
    sidePanel->addWidget(penBrushUtil);
    // 12
    colPalette = new ColPaletteDlg(toolTab, "ColorPalette", doc);
    layerSelDlg = new LayerSelDlg(toolTab, "layer selection dialog", doc);
    layerSelSimple = new LayerSelSimpleWid(sidePanel, "layer selection simple", doc);
    brushList = new BrushListWidget(toolTab, "brush list widget", doc);
    struct Page {
        QWidget *page;
        const char *icon;
        int tip;
        const char *key;
    } pages[] = {{colPalette, "applications-graphics", 61, "   F6"},
                 {layerSelDlg, "layers", 645, "   F5"},
                 {brushList, "draw-clone", 722, "   F7"}};
    for (const Page &p : pages) {
        // The tabs show only an icon, their text is empty. The name and the key go into the tool
        // tip through the index that addTab returns, for example message 61 followed by "   F6".
        const int i = toolTab->addTab(p.page, QIcon(QPixmap(iconFilePath(p.icon))), QString());
        toolTab->setTabToolTip(i, messageText(p.tip) + QLatin1String(p.key));
    }
    sidePanel->addWidget(layerSelSimple);
    sidePanel->addWidget(toolTab);
    // 13
    drawToolBar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    penBrushUtil->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    toolTab->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    sidePanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // 14
    auto *vbox = new QVBoxLayout();
    vbox->setObjectName("vboxlay");
    vbox->setSpacing(0);
    vbox->setContentsMargins(0, 0, 0, 0);
    // The layouts nest: menu bar over central widget in vbox, and vbox beside the side panel in
    // hbox. hbox is created with the window as parent and is thus the window's own layout.
    vbox->addWidget(menuBar, 0);
    vbox->addWidget(centralWidget, 0);
    auto *hbox = new QHBoxLayout(this);
    hbox->setContentsMargins(0, 0, 0, 0);
    hbox->setSpacing(0);
    hbox->addLayout(vbox, 0);
    hbox->addWidget(sidePanel, 0);
    // 15
    sprayProp = new SprayPropWid(penBrushUtil, "Spray prop.");
    // CommonProp is reached through create and instance rather than new, so the panel has to be
    // created before commonProp can be fetched.
    CommonProp::create(penBrushUtil, "commonProp");
    commonProp = CommonProp::instance();
    stitchProp = new StitchPropWid(penBrushUtil, "stitchProp");
    cleanupProp = new CleanupProp(penBrushUtil, "cleanupProp");
    brushProp = new BrushToolProp(penBrushUtil, "brushProp");
    fillProp = new FillToolProp(penBrushUtil, "fillProp");
    measureProp = new MeasureToolProp(penBrushUtil, "measureProp");
    selectProp = new SelectProp(penBrushUtil, "SelectToolProp");
    penBrushUtil->setSelectProp(selectProp);
    rectProp = new RectProp(penBrushUtil, "RectToolProp");
    circleProp = new RectProp(penBrushUtil, "CircleToolProp");
    ellipseProp = new RectProp(penBrushUtil, "EllipseToolProp");
    quadProp = new RectProp(penBrushUtil, "QuadToolProp");
    // The magic wand panel takes selectProp as an argument, so selectProp must be built before it.
    magicWandProp = new MagicToolProp(penBrushUtil, "magicWandProp", selectProp);
    bezierProp = new BezierToolProp(penBrushUtil, "bezierProp");
    // 16
    QWidget *panels[] = {commonProp, sprayProp, stitchProp, cleanupProp, brushProp, fillProp, measureProp,
                         selectProp, rectProp, circleProp, ellipseProp, quadProp, magicWandProp, bezierProp};
    for (QWidget *w : panels) penBrushUtil->addWidget(w);
    // Eleven of the fourteen panels start hidden. The common and selection panels stay as they
    // are, and the magic wand panel is put away by its own hidePanel instead of hide.
    for (QWidget *w : panels)
        if (w != commonProp && w != selectProp && w != magicWandProp) w->hide();
    magicWandProp->hidePanel();
    // 17
    sprayPO = new PropObject(sprayProp);
    // One PropObject wraps each property panel; initTools passes them to the tools. They are not
    // widgets with a parent here, so the destructor deletes them one by one.
    stitchPO = new PropObject(stitchProp);
    cleanupPO = new PropObject(cleanupProp);
    brushPO = new PropObject(brushProp);
    fillPO = new PropObject(fillProp);
    magicWandPO = new PropObject(magicWandProp);
    measurePO = new PropObject(measureProp);
    selectPO = new PropObject(selectProp);
    rectPO = new PropObject(rectProp);
    circlePO = new PropObject(circleProp);
    ellipsePO = new PropObject(ellipseProp);
    quadPO = new PropObject(quadProp);
    bezierPO = new PropObject(bezierProp);
    // 18
    insRemDialog = new InsertRemovePixelsDialog(this, "InsertRemovePixelsDialog");
    freeTransformDlg = new FreeTransformDialog(this, "FreeTransform dialog");
    // 19, 20
    initTools();
    // 21, 22
    unRedo = new PictolUnRedo(doc, transformTool, colPalette);
    // the undo manager's state reaches the Edit entries, the undo and redo
    // tool buttons and the caption
    connect(unRedo, &PictolUnRedo::emptyUndo, this, &PictolApp::emptyUndo);
    connect(unRedo, &PictolUnRedo::emptyRedo, this, &PictolApp::emptyRedo);
    connect(unRedo, &PictolUnRedo::documentChanged, this, &PictolApp::documentChanged);
    // The undo manager is made only after initTools because its constructor takes transformTool.
    // The dialogs from here on need just doc, colPalette or penBrushUtil, all of which exist by
    // now.
    multiplePasteDlg = new MultiplePasteDlg(this, "multiple paste dlg", 0, doc);
    newFileDlg = new NewFileDlg(this, "new file dlg", 1, doc, penBrushUtil);
    gridPropDlg = new GridPropDlg(this, "gridProperties");
    gridPropDlg->sbWid->setValue(8);
    gridPropDlg->sbHei->setValue(8);
    drawingInRepeatDlg = new DrawingInRepeatDlg(this, "DrawingInRepeatDlg", doc);
    histogramDlg = new HistogramDlg(this, "HistoDlg", doc);
    // 24
    dialogContour = new DialogContour(this, "ContouR Dialog", doc, colPalette);
    guessWeaveDlg = new GuessWeaveDialog(this, doc, "GuessWeaveDialog");
    printDialog = new PrintDialog(this, "PrintDialog", doc);
    // 25
    idleTool = new ToolBase(1, nullptr);
    // savedTool starts as a second pointer to idleTool, so it holds a valid tool from the start.
    // The destructor deletes idleTool and must not delete savedTool as well.
    savedTool = idleTool;
}

// Creates the tools and then fills the toolbar from a table. A new tool has to be added in four
// places: its creation here, the button table, the list in toolAt, and the count of 35 in the
// destructor, or it gets no button or is never deleted.
void PictolApp::initTools()
{
    DrawHelper *h = drawHelper;
    straightLineTool = new StraightLineTool(h, doc, 0);
    bezierTool = new BezierTool(h, doc, bezierProp, bezierPO);
    // The tool and its panel need each other: the tool receives the panel in its constructor, so
    // the way back can only be set once both exist.
    bezierProp->setBezierTool(bezierTool);
    measureTool = new LineTool(h, doc, 0, 2, measurePO);
    circleTool = new RectTool(h, doc, 0, 3, circlePO);
    ellipseTool = new RectTool(h, doc, 0, 2, ellipsePO);
    rectangleTool = new RectTool(h, doc, 0, 0, rectPO);
    quadTool = new RectTool(h, doc, 0, 1, quadPO);
    brushTool = new BrushTool(h, 0, brushPO, doc);
    fillTool = new FillTool(h, doc, 0, fillPO);
    airbrushTool = new SprayTool(h, 0, 0, doc, sprayPO);
    // Airbrush and smudge are the same class told apart by the third argument, and they share
    // sprayPO, so both work with one set of panel values. In the same way selectTool, lassoTool,
    // writeTool and layerMoveTool share selectPO.
    smudgeTool = new SprayTool(h, 0, 1, doc, sprayPO);
    lineTool = new LineTool(h, doc, 0, 1, nullptr);
    ellipseArcTool = new ElipArcTool(h, doc, 0, nullptr);
    selectTool = new SelectTool(1, 0, doc, selectPO);
    magicWandTool = new MagicWandTool(h, doc, 1, magicWandPO);
    transformTool = new TransformTool(1, doc, 0, dialogResize);
    horizontalCutTool = new ShiftImageTool(h, 1, doc, 0, 0);
    verticalCutTool = new ShiftImageTool(h, 1, doc, 1, 0);
    lassoTool = new FreeHandSelect(1, doc, selectPO);
    flipVerticalTool = new SimpleTransformTool(2, 0, doc);
    flipHorizontalTool = new SimpleTransformTool(2, 1, doc);
    offsetHalfTool = new SimpleTransformTool(2, 3, doc);
    rotateTool = new SimpleTransformTool(2, 2, doc);
    writeTool = new WriteTool(this, 1, h, doc, view, penBrushUtil, selectPO);
    stitchTool = new StitchTool(h, doc, stitchPO, 0);
    zoomInTool = new ZoomTool(2, 0);
    zoomOutTool = new ZoomTool(2, 1);
    bSplineTool = new BSplineTool(h, doc, 0, nullptr);
    layerMoveTool = new LayerMoveTool(1, doc, selectPO);
    unselectTool = new UnselectTool(2, doc);
    cleanupTool = new CleanupTool(h, 0, doc, cleanupPO);
    insRemTool = new InsertRemovePixelsTool(1, h, doc, insRemDialog, 0);
    undoTool = new UnRedoTool(2, 0);
    redoTool = new UnRedoTool(2, 1);
    freeTransformTool = new FreeTransformTool(1, doc, freeTransformDlg, 0);

    // One row per button, in toolbar order: tool, message number of the tip, key text shown after
    // it, and the flag passed on to addTool. The key here is only text for the tip; this table
    // does not bind it.
    struct Button {
        ToolBase *tool;
        int tip;
        const char *key;
        bool marked;
    } const buttons[] = {
        {selectTool, 683, "M", true},          {lassoTool, 684, "L", false},
        {magicWandTool, 728, "W", false},      {unselectTool, 685, "Ctrl+D", false},
        {layerMoveTool, 686, "V", false},      {straightLineTool, 688, "I", true},
        {lineTool, 689, "N", true},            {ellipseArcTool, 690, "D", false},
        {bSplineTool, 691, "Shift+D", false},  {bezierTool, 792, "Shift+B", false},
        {circleTool, 693, "O", true},          {ellipseTool, 694, "Shift+O", true},
        {rectangleTool, 695, "Q", true},       {quadTool, 696, "Shift+Q", true},
        {brushTool, 692, "P", false},          {airbrushTool, 697, "J", false},
        {smudgeTool, 698, "Shift+J", false},   {cleanupTool, 699, "E", false},
        {horizontalCutTool, 700, "H", false},  {verticalCutTool, 701, "Shift+H", false},
        {rotateTool, 702, "Y", false},         {flipVerticalTool, 703, "Shift+F", false},
        {flipHorizontalTool, 704, "F", false}, {stitchTool, 707, "Shift+K", false},
        {writeTool, 708, "T", false},          {transformTool, 687, "Ctrl+T", false},
        {freeTransformTool, 736, "Shift+P", false}, {insRemTool, 680, "G", false},
        {measureTool, 769, "Shift+I", false},  {fillTool, 668, "K", false},
        {zoomInTool, 601, "+", false},         {zoomOutTool, 602, "-", false},
        {offsetHalfTool, 809, "Shift+E", false}, {undoTool, 26, "Ctrl+Z", false},
        {redoTool, 600, "Ctrl+Y", false},
    };
    for (const Button &b : buttons)
        drawToolBar->addTool(b.tool, messageText(b.tip) + QLatin1String("   ") + QLatin1String(b.key), b.marked);
    // Called once, after the last addTool, so the buttons are arranged with the full set known.
    drawToolBar->layoutButtons();
}

// Gives the tools by index so that the destructor can walk over them. The index is not a toolbar
// position: 0 is straightLineTool here, while the first button is selectTool. Any index outside
// the list yields null.
ToolBase *PictolApp::toolAt(int i) const
{
    ToolBase *const tools[] = {straightLineTool, bezierTool, measureTool, circleTool, ellipseTool, rectangleTool,
                               quadTool, brushTool, fillTool, airbrushTool, smudgeTool, lineTool,
                               ellipseArcTool, selectTool, magicWandTool, transformTool, horizontalCutTool,
                               verticalCutTool, lassoTool, flipVerticalTool, flipHorizontalTool, offsetHalfTool,
                               rotateTool, writeTool, stitchTool, zoomInTool, zoomOutTool, bSplineTool,
                               layerMoveTool, unselectTool, cleanupTool, insRemTool, undoTool, redoTool,
                               freeTransformTool};
    // The lower bound is tested first and the size is turned into an int, so a negative index is
    // not compared as a huge unsigned number.
    return i >= 0 && i < int(std::size(tools)) ? tools[i] : nullptr;
}

// Hands WorkProgress two callbacks, one to show a percentage and one to hide the bar, so that long
// work can report without knowing the window.
void PictolApp::initWorkProgress()
{
    workProgress = new QProgressBar(this);
    workProgress->setObjectName(QStringLiteral("workProgress"));
    workProgress->setRange(0, 100);
    workProgress->hide();
    // The callbacks can outlast the bar, which is a child widget. A QPointer turns null when its
    // object is deleted, so a late call does nothing. The window itself is captured as a plain
    // pointer, and the destructor therefore clears the display.
    QPointer<QProgressBar> bar = workProgress;
    WorkProgress::Display display;
    display.show = [this, bar](int percent) {
        if (!bar) return;
        bar->setValue(percent);
        // The bar is placed only on its first call after being hidden, not on every percentage.
        // isHidden is asked rather than isVisible, because a bar that was shown inside a window
        // not yet on screen still counts as not visible and would be placed again each time.
        if (bar->isHidden()) {
            // over the lower right corner of the picture's view
            const QRect area = view && view->isVisible() ? QRect(view->mapTo(this, QPoint(0, 0)), view->size()) : rect();
            // The width is a third of the area, held between 120 and 260 pixels: an area of 600
            // gives 200, one of 900 gives 260 and one of 300 gives 120. The 8 pixels on the next
            // line keep the bar clear of the edges.
            const QSize s(std::min(260, std::max(area.width() / 3, 120)), bar->sizeHint().height());
            bar->setGeometry(area.right() - s.width() - 8, area.bottom() - s.height() - 8, s.width(), s.height());
            bar->show();
            bar->raise();
        }
        // The work holds the event loop: the bar is painted at once.
        if (isVisible()) bar->repaint();
    };
    display.hide = [bar] {
        if (bar) bar->hide();
    };
    WorkProgress::setDisplay(display);
}

// Deletes the members by hand in a chosen order. A QObject child that is deleted first leaves its
// parent's list, so the widget destructor that runs afterwards does not delete it a second time;
// children not named here are left to that destructor.
PictolApp::~PictolApp()
{
    // The members go one by one below: the window's filter of every
    // event (which asks the print dialog) goes first.
    if (QCoreApplication *app = QCoreApplication::instance()) app->removeEventFilter(this);
    // Mend: the program's window pointer was left pointing at the deleted
    // window, and what ran after it (a timer late in the event queue, the
    // end of the program) reached a window that was gone.
    if (appWindow == this) {
        // The display callbacks hold this window, so they are dropped together with the global
        // pointer. Both are touched only while appWindow still means this window, so a newer
        // window would keep its own.
        WorkProgress::setDisplay({});
        appWindow = nullptr;
    }
    // 1
    delete unRedo;
    // From here on documentModified answers false, so a caption update or a question during the
    // remaining deletions cannot reach the deleted undo manager.
    unRedo = nullptr;
    // 2
    delete multiplePasteDlg;
    delete newFileDlg;
    delete gridPropDlg;
    delete drawingInRepeatDlg;
    delete histogramDlg;
    delete aboutBox;
    delete dialogContour;
    delete guessWeaveDlg;
    delete printDialog;
    // 3
    delete idleTool;
    // The bound must equal the length of the list in toolAt. Too small a number leaves tools
    // undeleted, a larger one only deletes null, which has no effect.
    for (int i = 0; i < 35; ++i) delete toolAt(i);
    for (PropObject *p : {sprayPO, stitchPO, cleanupPO, brushPO, fillPO, magicWandPO, measurePO, selectPO, rectPO,
                          circlePO, ellipsePO, quadPO, bezierPO})
        delete p;
    // 4
    delete doc;
    // doc and view are set to null straight after their deletion because window services such as
    // redrawLayers, antialiasView and repeatScreenSize test them and can still be called until the
    // last step.
    doc = nullptr;
    delete view;
    view = nullptr;
    delete fileDialog;
    delete draw;
    delete drawHelper;
    delete toolsCtrl;
    delete dialogResize;
    delete layerSelDlg;
    delete layerSelSimple;
    delete brushList;
    // 5
    for (auto &m : menus)
        if (m.second->parent() == nullptr) delete m.second;  // the recent submenus go with the File menu
    // Cleared at once, as the map and the three menu pointers now refer to menus that are deleted
    // or about to go with their parent.
    menus.clear();
    fileMenu = recentFilesMenu = recentLayersMenu = nullptr;
    delete menuBar;
    // 6
    freeScreenBuffer();
    PictolBrushList::destroyInstance();
    // The services are withdrawn last, so destructors run above can still call them.
    setWindowServices(nullptr);
}

// --- window services ---

QMessageBox *PictolApp::questionBox(int textMessage)
{
    auto *box = new QMessageBox(QMessageBox::Warning, messageText(9), messageText(textMessage),
                                QMessageBox::NoButton, this);
    // The order in which the buttons are added gives the answers their meaning: runQuestion
    // returns the position, and maySave takes 0 as save and 1 as go on without saving. Reordering
    // them here changes what a click does.
    for (int m : {1, 2, 5}) box->addButton(messageText(m), QMessageBox::ActionRole);
    box->setDefaultButton(qobject_cast<QPushButton *>(box->buttons().at(0)));
    box->setObjectName(textMessage == 504 ? "askSaveChanges" : "askRevert");
    return box;
}

namespace {

// Runs the box modally and takes it over: the box is deleted here. The answer is worked out before
// that, since the buttons belong to the box. If no button was clicked, indexOf finds nothing and
// the result is -1, which maySave treats as a refusal.
int runQuestion(QMessageBox *box)
{
    box->exec();
    const int answer = int(box->buttons().indexOf(box->clickedButton()));
    delete box;
    return answer < 0 ? -1 : answer;
}

}  // namespace

// What a Yes would write, when it is not simply the picture in place: a new
// file beside the source (an indexed picture read from a JPEG, a picture
// from a file pictol does not write), and that it replaces a file of that
// name; or that a 16-bit file is written with 8 bits. The save after a Yes
// asks nothing more, so this is all the user is told. A picture without a
// name is given one by the save dialog.
QString PictolApp::saveChangesNote() const
{
    const Layer *main = doc ? doc->mainLayer() : nullptr;
    if (!main || main->filePath().isEmpty()) return QString();
    const QString own = main->filePath();
    const int type = main->image().type();
    // When the file can be written in place there is only one thing to tell, the loss from 16 to 8
    // bits; otherwise the text is empty and the box shows no note.
    if (!saveNeedsNewFile(own, type)) return pngBitDepth(own) == 16 ? messageText(862).arg(own) : QString();
    QString target = own;
    // target starts as the picture's own path and is changed in place to the name a save would
    // use, so the note and the test for an existing file speak of the same path.
    fixSaveName(&target, type);
    const QString suffix = fileSuffix(own).toLower();
    const bool fromJpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
    QString note = messageText(fromJpeg ? 898 : 861).arg(target);
    if (QFileInfo::exists(target)) note += QLatin1Char('\n') + messageText(902).arg(target);
    return note;
}

// Starts from the general question and makes it specific: the text is replaced only if the main
// layer has a file path, so an unnamed picture keeps message 504.
int PictolApp::askSaveChanges()
{
    QMessageBox *box = questionBox(504);
    // The question names the picture it is about (message 900 with the
    // file's name, where 504 names none; asked for, as the user could not
    // tell which picture a Yes would write), and what a Yes writes.
    const Layer *main = doc ? doc->mainLayer() : nullptr;
    if (main && !main->filePath().isEmpty()) box->setText(messageText(900).arg(lastPathComponent(main->filePath())));
    box->setInformativeText(saveChangesNote());
    return runQuestion(box);
}
int PictolApp::askRevert() { return runQuestion(questionBox(759)); }

// Tells whether the picture differs from its saved state; the caption and maySave both depend on
// it. While Resize or Rotate is open with nothing applied, only the records below the dialog's own
// one count, so opening the dialog alone raises no question.
bool PictolApp::documentModified() const
{
    if (!unRedo) return false;
    // The Resize and Rotate dialogs record the layer as they open: while
    // nothing is applied, that record is no change of the picture (the
    // caption's mark and the questions both ask here).
    if (transformUndoDepth > 0 && transformTool && transformTool->setUpUnchanged())
        return unRedo->isModifiedBelow(transformUndoDepth);
    return unRedo->isModified();
}

int PictolApp::selectionTransparencyMode() const { return selectProp ? selectProp->transparencyMode() : 0; }
int PictolApp::selectionMergeMode() const { return selectProp ? selectProp->mergeMode() : 0; }

// Combines the two selection settings into one mode for a layer. With transparency 2 and merge 0,
// a marked layer gets 2 and any other 0. With transparency 2 and merge 3, every layer gets 2. With
// transparency 0 the merge mode is returned, marked or not.
int PictolApp::layerDrawMode(const Layer *layer) const
{
    const int t = selectionTransparencyMode();
    const int m = selectionMergeMode();
    if (t != 0) return selectionLayers.count(layer) || m != 0 ? t : 0;
    return m;
}

void PictolApp::markSelectionLayer(bool on, Layer *layer)
{
    // Leaves early if the layer already has the wanted state, which spares a redraw of all layers.
    // The set stores bare pointers and does not own the layers.
    if ((selectionLayers.count(layer) != 0) == on) return;
    if (on)
        selectionLayers.insert(layer);
    else
        selectionLayers.erase(layer);
    if (doc) doc->redrawLayers();
}

void PictolApp::redrawLayers()
{
    if (doc) doc->redrawLayers();
}

// Works out an offset that is subtracted from the layer's position. For the four edges a layer
// already lying on the edge is moved half its size beyond it, and the next call brings it back:
// with x 0 and w 40, dx is 20 and x becomes -20; then dx is -20 and x is 0 again.
void PictolApp::alignSelection(int mode)
{
    const Layer *l = doc ? doc->currentLayer() : nullptr;
    if (!l) return;
    const int x = l->rect().x(), y = l->rect().y(), w = l->rect().width(), h = l->rect().height();
    const int W = documentRect.width(), H = documentRect.height();
    int dx = 0, dy = 0;
    switch (mode) {
    case 0: dx = x == 0 ? w / 2 : x; break;
    case 1: dx = x + w == W ? x + w / 2 - W : x + w - W; break;
    case 2: dy = y == 0 ? h / 2 : y; break;
    case 3: dy = y + h == H ? y + h / 2 - H : y + h - H; break;
    // Centring: with W 100, w 40 and x 10, dx is 10 + (40 - 100) / 2 = -20, which puts the layer
    // at x 30.
    case 4: dx = x + (w - W) / 2; break;
    case 5: dy = y + (h - H) / 2; break;
    default: break;
    }
    // This must come before putUndo, or a layer already in place would gain an undo record and the
    // picture would show as changed.
    if (dx == 0 && dy == 0) return;
    // Recorded as a drag with the move tool records it: Undo takes the
    // move back and the picture shows as changed (mended: the panel's
    // moves were neither undoable nor marked, and Quit lost them without a
    // question).
    doc->putUndo(kChangePosition);
    moveCurrentLayerTo(doc, dx, dy, 2);
}

// The field counts from 1 while the rectangle counts from 0. With x 10 and an entry of 5, dx is 11
// - 5 = 6 and the layer ends at x 4. The main layer and layers of a nonzero kind are not moved,
// and an entry equal to the present position records nothing.
void PictolApp::setSelectionX(int value)
{
    const Layer *l = doc ? doc->currentLayer() : nullptr;
    if (!l || l == doc->mainLayer() || doc->currentLayerKind()) return;
    const int dx = (l->rect().x() + 1) - value;
    if (dx == 0) return;
    doc->putUndo(kChangePosition);  // as alignSelection: undoable, and marked changed
    moveCurrentLayerTo(doc, dx, 0, 2);
}

void PictolApp::setSelectionY(int value)
{
    const Layer *l = doc ? doc->currentLayer() : nullptr;
    if (!l || l == doc->mainLayer() || doc->currentLayerKind() || !doc->mainLayer()) return;
    const int mainHeight = doc->mainLayer()->rect().height();
    // The vertical field counts from the bottom edge, starting at 1. With a main height of 100, y
    // 20 and height 30, the present value is 100 - 50 + 1 = 51; an entry of 61 gives dy 10 and
    // moves the layer up to y 10.
    const int dy = value - (mainHeight - (l->rect().y() + l->rect().height()) + 1);
    if (dy == 0) return;
    doc->putUndo(kChangePosition);  // as alignSelection: undoable, and marked changed
    moveCurrentLayerTo(doc, 0, dy, 2);
}

bool PictolApp::antialiasView() const { return view && view->antialiasView(); }
QRgb PictolApp::foregroundColor() const { return penBrushUtil ? penBrushUtil->foregroundColor() : qRgb(0, 0, 0); }
QRgb PictolApp::backgroundColor() const
{
    return penBrushUtil ? penBrushUtil->backgroundColor() : qRgb(255, 255, 255);
}
bool PictolApp::isImageBrowserShown() const { return iconView && iconView->isVisible(); }

// Size on screen of the whole repeated picture: image size times repeat count times zoom, cut down
// to whole pixels. A width of 100 repeated 3 times at zoom 0.5 gives 150. Without a main layer or
// a view the size is 0 by 0.
QSize PictolApp::repeatScreenSize() const
{
    const Layer *l = doc ? doc->mainLayer() : nullptr;
    if (!l || !view) return QSize(0, 0);
    int rx = 1, ry = 1, sx = 0, sy = 0;
    l->getRepeat(&rx, &ry, &sx, &sy);
    const int w = l->image().width() * rx;
    const int h = l->image().height() * ry;
    return QSize(int(std::trunc(w * view->zoomXValue())), int(std::trunc(h * view->zoomYValue())));
}

bool PictolApp::rulerOn() const
{
    QAction *a = actionFor("showRuler(bool)");
    return a && a->isChecked();
}

bool PictolApp::penPreview() const
{
    QAction *a = actionFor("penPreview(bool)");
    return a && a->isChecked();
}

void PictolApp::setImagePath(QString path)
{
    // The window and the document each keep the directory, so this setter updates both.
    imagePath = path;
    if (doc) doc->setImageDirectory(path);
}

// --- file commands: the open path ---

QString PictolApp::setImageFilters() const
{
    return QStringLiteral(
        "All files (*);;Any image (*.png *.gif *.tif *.tiff *.jpg *.jpeg *.bmp *.pcx *.pdf *.svg *.ps *.eps);;"
        "PNG files (*.png);;JPEG files (*.jpg *.jpeg);;TIFF files (*.tiff *.tif);;GIF files (*.gif);;"
        "BMP files (*.bmp);;PCX files (*.pcx);;PDF files (*.pdf);;SVG files (*.svg);;PS files (*.ps *.eps);;");
}

// Decides whether the current picture may be given up. True means go on: nothing was changed, the
// user declined to save, or saveAnswered reported success. A save that fails or a dismissed
// question returns false, and callers must then leave the picture alone.
bool PictolApp::maySave()
{
    bool answer = true;
    if (documentModified()) {
        switch (askSaveChanges()) {
        case 0: answer = saveAnswered(); break;
        case 1: answer = true; break;
        default: answer = false; break;
        }
    }
    if (answer && draw) draw->resetGlobalMaxRefs();
    return answer;
}

bool PictolApp::maySaveIfOpen()
{
    // With no document or no layer there is nothing to lose, so this returns before maySave and
    // also skips its reset of the draw object.
    if (!doc || !doc->currentLayer()) return true;
    return maySave();
}

// Asks about unsaved changes before the file dialog appears, then sends vector files to the import
// and the rest to openRasterFile. An empty path means the dialog was cancelled, and the remembered
// directory stays as it was.
void PictolApp::slotFileOpen()
{
    if (!maySaveIfOpen()) return;
    lastOpenPath = QFileDialog::getOpenFileName(this, messageText(11), imagePath, setImageFilters());
    if (lastOpenPath.isEmpty()) return;
    QString file = lastOpenPath;
    if (isVectorFile(file))
        importDocSlot(file, false);
    else
        openRasterFile(file, true);  // asked above, before the dialog: not again
    imagePath = QFileInfo(file).absolutePath();
}

void PictolApp::loadDocSlot(QString &file) { openRasterFile(file, false); }

// Replaces the document with a raster file. If a picture already read is passed in, it is tried
// first, and the file is opened in the normal way only when there is none or it is not accepted.
// If both fail, the method returns before the saved mark and the directory are touched.
void PictolApp::openRasterFile(QString &file, bool asked, const PictolImage *read)
{
    // 1, 2
    if (dialogResize->isVisible()) dialogResize->close();
    drawToolBar->setCurrentTool(brushTool, true);
    // 3 (mended: after the Open command's question and a No, the same
    // question came again once the file was chosen)
    if (!asked && !maySaveIfOpen()) return;
    // 4
    const QByteArray local = file.toLocal8Bit();
    // The tiling and repeat grid settings belong to the layer that is about to be replaced, so
    // they are copied before the load and applied to the new picture at the end.
    bool tiled = false, showGrid = false;
    if (const Layer *l = doc->currentLayer()) {
        tiled = l->isTiled();
        showGrid = l->showRepeatGrid();
    }
    // 5 .. 8
    if (!(read && openDocumentRead(*doc, file, *read)) && !openDocument(*doc, file)) return;
    if (const Layer *l = doc->currentLayer()) dialogResize->setSystem(l->image().mulX(), l->image().mulY());
    // The loaded picture becomes the reference for documentModified, so a freshly opened file does
    // not count as changed.
    unRedo->setSaved();
    // dirname may write into the buffer it is given, so it works on a copy that must live until
    // the result is converted. "/a/b.png" leaves "/a".
    QByteArray copy = local;
    imagePath = QString::fromLocal8Bit(dirname(copy.data()));
    // 9
    if (showGrid && doc->mainLayer()) doc->mainLayer()->setShowRepeatGrid(true);
    if (tiled) setRepeatMode(true);
}

void PictolApp::slotFileQuit()
{
    if (!maySave()) return;
    // Qt's quit closes every window first, this one too: its close event
    // must not ask the question a second time.
    quitAnswered = true;
    QCoreApplication::quit();
}

// Accepts the close if slotFileQuit already had its answer or maySave allows it. Otherwise the
// event is ignored, which keeps the window open.
void PictolApp::closeEvent(QCloseEvent *e)
{
    if (quitAnswered || maySave()) {
        QWidget::closeEvent(e);
        e->accept();
    } else {
        e->ignore();
    }
}

// --- the caption ---

void PictolApp::updateCaption()
{
    captionBase = QStringLiteral("%1").arg(QLatin1String(kSoftwareName));
    // A width of 0 stands for no picture, and the caption is then the program name alone.
    // Otherwise it reads like "Pictolume 5.0.1442: cat.png  (640x480) 100%"; the final percent
    // sign is plain text, not a placeholder. The mark for a changed picture is added after either
    // form.
    if (documentRect.width() != 0) {
        const QString name =
            getFilenamePathInWindowTitle() ? captionName : lastPathComponent(captionName);
        captionBase += QStringLiteral(": %1  (%2x%3) %4%")
                           .arg(name)
                           .arg(documentRect.width())
                           .arg(documentRect.height())
                           .arg(zoomPercent);
    }
    if (documentModified()) captionBase += QLatin1Char(' ') + messageText(817);
    setWindowTitle(captionBase);
}

void PictolApp::setSizeCaption(QRect rect)
{
    // The stored rectangle serves more than the caption: alignSelection takes the picture's width
    // and height from it, so it has to follow each change of size.
    documentRect = rect;
    updateCaption();
}

void PictolApp::showDocCaption() { updateCaption(); }

void PictolApp::slotShowCaption(double zoomX, double)
{
    // Only the horizontal zoom is shown, and the fraction is cut off, not rounded: 0.125 gives 12.
    zoomPercent = int(zoomX * 100.0);
    updateCaption();
}

void PictolApp::documentChanged(bool changed)
{
    noteSlotCall("PictolApp::documentChanged");
    const Layer *main = doc ? doc->mainLayer() : nullptr;
    // Revert needs something to go back to, so the entry is enabled only for a changed picture
    // whose main layer has a file path. actionFor can give null, hence the test.
    if (QAction *a = actionFor("revertToSaved()")) a->setEnabled(changed && main && !main->filePath().isEmpty());
    updateCaption();
}

// --- view switches that the start-up state needs ---

void PictolApp::setKeepOriginalCmap(bool on)
{
    noteSlotCall("PictolApp::setKeepOriginalCmap");
    keepCmapFlag = on;
}

void PictolApp::setIntegerView(bool on)
{
    noteSlotCall("PictolApp::setIntegerView");
    if (dialogResize) dialogResize->setIntegerView(on);
    if (view) view->setIntegerView(on);
    integerViewFlag = on;
    // The repeat mode is set again to the value the layer already has, so that it is worked out
    // anew under the changed view setting.
    if (const Layer *l = doc ? doc->currentLayer() : nullptr) setRepeatMode(l->isTiled());
}

void PictolApp::setCrosshairView(bool on)
{
    noteSlotCall("PictolApp::setCrosshairView");
    crosshairFlag = on;
    if (doc && doc->currentLayer()) doc->refreshCurrentLayer();
}

void PictolApp::setAntialiasView(bool on)
{
    noteSlotCall("PictolApp::setAntialiasView");
    if (view) view->setAntialiasView(on);
}

void PictolApp::showRuler(bool on)
{
    noteSlotCall("PictolApp::showRuler");
    verticalRuler->setVisible(on);
    horizontalRuler->setVisible(on);
}

// --- the rulers: the view's size, scroll position, pointer and zoom ---

void PictolApp::rulerStyleChanged(Ruler::MetricStyle style)
{
    // layerSeen is false from the constructor on, so a style change before the first layer is
    // passed over; the main layer is tested as well because the resolution comes from its image.
    if (!layerSeen) return;
    const Layer *main = doc->mainLayer();
    if (!main) return;
    horizontalRuler->setStyle(style, main->image().dpiX() / 1000.0);
    verticalRuler->setStyle(style, main->image().dpiY() / 1000.0);
    rulerScales();
}

void PictolApp::slotAspectChanged(double, double)
{
    const Layer *main = doc->mainLayer();
    if (!main) return;
    verticalRuler->setResolution(main->image().dpiY() / 1000.0);
    horizontalRuler->setResolution(main->image().dpiX() / 1000.0);
    rulerScales();
}

// The view's effective zoom and the current layer's multiplication factors.
void PictolApp::rulerScales()
{
    // The zoom comes from the view and the factor from the current layer, which may differ from
    // the main layer that supplies the resolution. With no current layer the factor is 1.
    const Layer *current = doc->currentLayer();
    horizontalRuler->setScale(view->xScale(), current ? current->image().mulX() : 1, 1);
    verticalRuler->setScale(view->yScale(), current ? current->image().mulY() : 1, 0);
}

void PictolApp::viewSizeChanged(int w, int h)
{
    // The ranges are set before the guides are updated, so the guides are handled against the new
    // size.
    verticalRuler->setRange(0, h);
    horizontalRuler->setRange(0, w);
    horizontalRuler->updateGuides(false);
    verticalRuler->updateGuides(false);
}

void PictolApp::viewMoving(int x, int y)
{
    verticalRuler->setOffset(y);
    horizontalRuler->setOffset(x);
}

void PictolApp::mouseMoveSlot(QMouseEvent *e)
{
    if (!e) return;
    // The pointer position is fractional and is cut to whole pixels; y goes to the vertical ruler
    // and x to the horizontal one.
    verticalRuler->setValue(int(e->position().y()));
    horizontalRuler->setValue(int(e->position().x()));
}

void PictolApp::slotRemoveGuides()
{
    noteSlotCall("PictolApp::slotRemoveGuides");
    horizontalRuler->updateGuides(true);
    verticalRuler->updateGuides(true);
}

void PictolApp::showViewGrid(bool on)
{
    noteSlotCall("PictolApp::showViewGrid");
    if (view) view->showGrid(on);
    // The second grid's entry can be used only while the first grid is on. setEnabled leaves its
    // check mark alone, so the choice is still there when the first grid comes back.
    if (QAction *a = actionFor("showViewGrid2(bool)")) a->setEnabled(on);
}

void PictolApp::showViewGrid2(bool on)
{
    noteSlotCall("PictolApp::showViewGrid2");
    if (view) view->showGrid2(on);
}

// --- a new document ---

void PictolApp::newDocSlot()
{
    noteSlotCall("PictolApp::newDocSlot");
    // 1
    if (!toolsCtrl->currentTool()) drawToolBar->setCurrentTool(brushTool, true);
    // 2 .. 6
    newDocumentState();
    // 7
    for (int i = 0; i < drawToolBar->count(); ++i) {
        ToolBase *t = drawToolBar->tool(i);
        // Four buttons are left as they are, because their state depends on more than a document
        // being there: undo and redo, for example, follow the signals of the undo manager.
        if (t != unselectTool && t != layerMoveTool && t != undoTool && t != redoTool)
            drawToolBar->setToolEnabled(t, true);
    }
    // 8
    newDocumentGuides();
}
